"""The client on harder networks and servers: a pure server forces the
bytecode modules, and two minutes of play with lost and duplicated packets
end without a drop error."""
import io
import os
import re
import time
import unittest
import zipfile

from client_run import Client
from harness import EXE, require
from server_run import Server


def pure_pak(base):
    """A pak of what a pure server's clients must take from paks (a pure
    file system reads no loose file of these kinds): the modules' bytecode,
    the GPU programs, the map.  The same bytes every time (fixed dates)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for rel in ["vm/cgame.jvm", "vm/ui.jvm", "vm/jbgame.jvm", "maps/jx_rooms.bsp"] + \
                sorted("glsl/" + f for f in os.listdir(os.path.join(base, "glsl"))):
            info = zipfile.ZipInfo(rel, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(base, rel), "rb") as f:
                z.writestr(info, f.read())
    return out.getvalue()


@require(EXE)
class ClientNetworkTest(unittest.TestCase):
    def test_pure_server_forces_the_bytecode_modules(self):
        srv = Server("cl-pure-server", "set sv_pure 1", module="sample", start=False)
        cl = Client("cl-pure", "connect 127.0.0.1:%d" % srv.port, vm=0, start=False)
        pak = pure_pak(srv.dir.file("basej3"))
        srv.dir.write("basej3/zz_pure.pk3", pak)
        cl.dir.write("basej3/zz_pure.pk3", pak)
        with srv, cl:
            srv.start()
            cl.start()
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-4000:])
            log = cl.log()
            # Before the connection the interface is the native library...
            self.assertIn("Loading dll file ui.", log)
            connected = log.index("on the pure list")
            # ...and afterwards both modules are compiled bytecode.
            self.assertIn("Loading vm file vm/ui.jvm", log[connected:])
            self.assertIn("Loading vm file vm/cgame.jvm", log[connected:])
            self.assertIn("VM file cgame compiled", log[connected:])
            self.assertNotIn("Loading dll file cgame.", log)
            # The server validated the client's paks and let it in.
            self.assertTrue(srv.wait_log("UnnamedPlayer entered the game"), srv.log()[-3000:])
            self.assertNotIn("Unpure client", srv.log())
            cl.command("cg_where", "cg_where: origin")
            cl.quit().check_clean_exit()

    def test_two_minutes_of_loss_and_duplication_end_without_a_drop(self):
        # Cheats allowed (devmap) so that both ends keep the drop simulation;
        # every client packet carries the commands of the three before it.
        with Server("cl-loss-server", "set com_dropsim 0.08", "devmap jx_rooms", map=None,
                    module="sample", timeout=400, start=False) as srv:
            srv.map = "jx_rooms"
            srv.start()
            with Client("cl-loss", "connect 127.0.0.1:%d" % srv.port, timeout=400,
                        sets=[("com_dropsim", "0.08"), ("cl_packetdup", "3"), ("cl_timeout", "20")]) as cl:
                self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=90), cl.log()[-4000:])
                cl.type("+forward")
                start = time.monotonic()
                snapshots = []
                while time.monotonic() - start < 120:
                    time.sleep(20)
                    cl.type("+back" if len(snapshots) % 2 else "-back")
                    out = cl.command("cg_where", "cg_where: origin")
                    snapshots.append(int(re.search(r"snapshot (\d+)", out.split("cg_where:")[-1]).group(1)))
                cl.type("-forward")
                log = cl.log()
                self.assertNotIn("ERROR:", log)
                self.assertNotIn("timed out", log)
                self.assertNotIn("Server disconnected", log)
                # Snapshots kept arriving through the whole run.
                self.assertEqual(snapshots, sorted(snapshots), snapshots)
                self.assertGreater(snapshots[-1] - snapshots[0], 500, snapshots)
                # (The remote console's packets are lost now and then too.)
                status = ""
                for _ in range(10):
                    status = srv.rcon("gm_status")
                    if "UnnamedPlayer" in status:
                        break
                self.assertIn("UnnamedPlayer", status)
                cl.quit().check_clean_exit()
            self.assertNotIn("ERROR:", srv.log())


if __name__ == "__main__":
    unittest.main()
