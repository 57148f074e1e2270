"""The engine as a local game: `+map` runs a server and its client in one
process over the loopback queues, with the sample modules in each of their
forms; their probe commands show the client's dispatchers from outside."""
import re
import time
import unittest

from client_run import Client
from harness import EXE, require


@require(EXE)
class LocalGameTest(unittest.TestCase):
    def test_each_module_form_joins_the_local_server(self):
        forms = {0: "Loading dll file %s.", 1: "Loading vm file vm/%s.jvm", 2: "Loading vm file vm/%s.jvm"}
        for vm, loaded in forms.items():
            with self.subTest(vm=vm):
                with Client("cl-local-%d" % vm, "map jx_rooms", vm=vm) as cl:
                    self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-3000:])
                    log = cl.log()
                    self.assertIn(loaded % "cgame", log)
                    self.assertIn(loaded % "ui", log)
                    self.assertIn("ui: started, in game 1", log)
                    # The module draws from the player's eye once a snapshot
                    # came: cg_where reads the snapshot it drew.
                    # (The first frames may come before the first snapshot,
                    # and the module starts with the snapshot number it was
                    # given, before its first frame.)
                    for _ in range(20):
                        out = cl.command("cg_where", "cg_where: origin")
                        m = re.search(r"cg_where: origin (\S+) (\S+) (\S+) .* snapshot (\d+) commands (\d+) "
                                      r"frames (\d+)", out)
                        self.assertIsNotNone(m, out)
                        if int(m.group(4)) > 0 and int(m.group(6)) > 0:
                            break
                        time.sleep(0.5)
                    self.assertGreater(int(m.group(4)), 0)
                    self.assertGreater(int(m.group(6)), 0)
                    # The interface sees the active connection to localhost.
                    cl.command("ui_probe state", "ui_probe state: 8 localhost")
                    cl.command("cg_probe snapshot", "cg_probe snapshot: ok 1")
                    result = cl.quit()
                    result.check_clean_exit()
                    self.assertIn("cgame: shutdown", result.log)
                    self.assertIn("ui: shutdown", result.log)
                    self.assertNotIn("ERROR", result.log)

    def test_bytecode_dispatchers_refuse_pointers_outside_the_modules(self):
        cases = [
            ("cg_probe outside snapshot", "CL_DispatchCGameCall: call 52: argument 2 is outside the module's memory"),
            ("cg_probe overlong argv", "CL_DispatchCGameCall: call 8: argument 2 is outside the module's memory"),
            ("cg_probe trap 96", "Bad cgame system trap: 96"),
            ("ui_probe outside state", "CL_DispatchUICall: call 44: argument 1 is outside the module's memory"),
            ("ui_probe trap 30", "Bad UI system trap: 30"),
        ]
        with Client("cl-local-faults", "map jx_rooms", vm=1) as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-3000:])
            for i, (line, error) in enumerate(cases):
                with self.subTest(line=line):
                    start = len(cl.log())
                    cl.type(line)
                    self.assertTrue(cl.wait_log("ERROR: " + error, start=start), cl.log()[-3000:])
                    # A drop error ends the local game; a new one starts.
                    if line.startswith("cg_probe") or i < len(cases) - 1:
                        start = len(cl.log())
                        cl.type("map jx_rooms")
                        self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", start=start),
                                        cl.log()[-3000:])
            # The native forms cannot check: the probe says so.
            result = cl.quit()
            result.check_clean_exit()

    def test_native_modules_only_report_that_they_cannot_be_checked(self):
        with Client("cl-local-native", "map jx_rooms", vm=0) as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-3000:])
            cl.command("cg_probe outside snapshot", "cg_probe outside: needs the bytecode form")
            cl.command("ui_probe outside state", "ui_probe outside: needs the bytecode form")
            cl.quit().check_clean_exit()

    def test_gpu_program_that_does_not_compile_is_dropped_once_and_the_game_goes_on(self):
        for smp in (0, 1):
            with self.subTest(r_smp=smp):
                with Client("cl-local-badglsl-%d" % smp, "map jx_rooms", sets=[("r_smp", smp)]) as cl:
                    self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-3000:])
                    good = cl.dir.read("basej3/glsl/generic_single_vp.glsl")
                    cl.dir.write("basej3/glsl/generic_single_vp.glsl", "this is not a program;\n")
                    start = len(cl.log())
                    cl.type("vid_restart")
                    self.assertTrue(cl.wait_log("vid_restart tries again", start=start), cl.log()[-3000:])
                    # The client is up without a renderer: a new game runs,
                    # and no further start is tried.
                    cl.type("map jx_rooms")
                    self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", start=start),
                                    cl.log()[-3000:])
                    cl.command("cg_where", "cg_where: origin")
                    log = cl.log()[start:]
                    self.assertEqual(log.count("ERROR: Couldn't compile"), 1, log[-3000:])
                    self.assertEqual(log.count("RB_InitGPUShaders"), 1, log[-3000:])
                    # Mended, the program compiles at the next restart.
                    cl.dir.write("basej3/glsl/generic_single_vp.glsl", good)
                    start = len(cl.log())
                    cl.type("vid_restart")
                    self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", start=start),
                                    cl.log()[-3000:])
                    self.assertNotIn("ERROR", cl.log()[start:])
                    cl.quit().check_clean_exit()


if __name__ == "__main__":
    unittest.main()
