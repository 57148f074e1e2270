"""The renderer's frame in the real engine: a local game on the sample map,
its frames drawn through the command queue with and without the render
thread, video restarts that give the hunk back, screenshots and the
levelshot written by the console commands, and the r_speeds reports."""

import re
import unittest

from harness import EXE, EngineDir, require

WINDOWED = ("set r_fullscreen 0", "set r_mode 3")
# The command buffer runs twice a frame in a listen engine at com_maxfps 85:
# some three seconds for the local game to come up, on a busy machine too.
IN_GAME = ("map jx_rooms", "wait 510")
RESTARTS_CFG = "meminfo\n" + "vid_restart\nwait 6\n" * 50 + "meminfo\n"


def hunk_in_use(log):
    return [int(m) for m in re.findall(r"^ *(\d+) total hunk in use$", log, re.M)]


def zone_blocks(log):
    """The zone lines of every meminfo print, in order."""
    return [line for line in log.splitlines() if "bytes in" in line and "zone blocks" in line]


@require(EXE)
class EngineFrames(unittest.TestCase):
    def run_game(self, name, *commands, timeout=120, files=()):
        d = EngineDir(name)
        for path, text in files:
            d.write(path, text)
        r = d.run(*WINDOWED, *commands, "quit", dedicated=False, timeout=timeout)
        r.check_clean_exit()
        self.assertNotIn("ERROR", r.log)
        return d, r

    def test_render_thread_fits_the_default_hunk_and_restarts_give_it_back(self):
        for smp in (1, 0):
            d, r = self.run_game("restarts-smp%d" % smp, "set r_smp %d" % smp, *IN_GAME, "exec restarts.cfg",
                                 "wait 20", timeout=300, files=[("basej3/restarts.cfg", RESTARTS_CFG)])
            # Started by the client, again for the game, then once a restart.
            self.assertEqual(r.count("----- Initializing Renderer -----"), 52, r.describe())
            if smp:
                self.assertEqual(r.count("Trying SMP acceleration..."), 52)
                self.assertTrue(r.in_order("Trying SMP acceleration...", "...succeeded.", "total hunk in use"))
            else:
                self.assertNotIn("Trying SMP acceleration...", r.log)
            self.assertIn("100663296 bytes total hunk", r.log)     # the default com_hunkMegs, 96
            used = hunk_in_use(r.log)
            self.assertEqual(len(used), 2, r.describe())
            self.assertEqual(used[0], used[1], "fifty restarts changed the hunk in use")
            zones = zone_blocks(r.log)
            self.assertEqual(len(zones), 2)
            self.assertEqual(zones[0], zones[1], "fifty restarts left zone blocks behind")
            # The frame buffers and the level leave most of the hunk free.
            self.assertLess(used[0], 48 * 1024 * 1024, used[0])
            self.assertEqual(r.count("cgame: loaded maps/jx_rooms.bsp"), 51, "the game goes on")

    def test_screenshot_commands_write_their_files(self):
        d, r = self.run_game("engine-shots", "screenshot levelshot", *IN_GAME, "screenshot", "screenshotJPEG",
                             "screenshot silent", "screenshot levelshot", "screenshot named", "wait 20")
        self.assertIn("R_WriteLevelshot: no world loaded", r.log)     # before the map
        for name in ("screenshots/shot0000.tga", "screenshots/shot0000.jpg", "levelshots/jx_rooms.tga",
                     "screenshots/named.tga"):
            self.assertEqual(r.count("Wrote %s\n" % name), 1, name)
        self.assertNotIn("Wrote screenshots/shot0001.tga", r.log)
        shot = d.read("basej3/screenshots/shot0000.tga", binary=True)
        self.assertEqual(shot[:18], bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 2, 224, 1, 24, 0]))
        self.assertEqual(len(shot), 18 + 640 * 480 * 3)
        self.assertEqual(len(d.read("basej3/screenshots/shot0001.tga", binary=True)), len(shot))
        level = d.read("basej3/levelshots/jx_rooms.tga", binary=True)
        self.assertEqual(len(level), 49170)
        self.assertEqual(level[12:17], bytes([128, 0, 128, 0, 24]))
        self.assertEqual(d.read("basej3/screenshots/shot0000.jpg", binary=True)[:2], b"\xff\xd8")

    def test_speeds_reports(self):
        # A development map allows the cheat-protected r_speeds.
        d, r = self.run_game("engine-speeds", "devmap jx_rooms", "wait 510", "set r_speeds 1", "wait 10",
                             "set r_speeds 6", "wait 10", "set r_speeds 7", "wait 10", "set r_speeds 0")
        self.assertRegex(r.log, r"\n\d+/\d+ shaders/surfs \d+ leafs \d+ verts \d+/\d+ tris \d+\.\d\d mtex "
                                r"\d+\.\d\d dc\n")
        self.assertIn("fog srf:0 batches:0\n", r.log)
        self.assertRegex(r.log, r"\nflare adds:\d+ tests:\d+ renders:\d+\n")


if __name__ == "__main__":
    unittest.main()
