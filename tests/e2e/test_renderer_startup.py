"""The renderer in the real engine: started by the client when the engine is
not dedicated, on Wine's opengl32 over Mesa in the virtual display, windowed.
The start-up banner and order, the range checks of its cvars, the GL
information with the driver's whole extension string, the built-in images
and their listing, the video mode table, a restart, and the shutdown."""

import re
import unittest

from harness import EngineDir, EXE, require

WINDOWED = ("set r_fullscreen 0", "set r_mode 3")
BANNER = "----- Initializing Renderer -----"
BANNER_END = "---------------------------------\n"


@require(EXE)
class RendererStartup(unittest.TestCase):
    def run_client(self, name, *commands, timeout=90):
        d = EngineDir(name)
        r = d.run(*(WINDOWED + commands + ("quit",)), dedicated=False, timeout=timeout)
        r.check_clean_exit()
        return r

    def test_start_up_order_information_and_shutdown(self):
        r = self.run_client("renderer-start", "set r_picmip 20", "set r_znear 2.5", "gfxinfo", "modelist")
        self.assertTrue(r.in_order(BANNER,
                                   "WARNING: cvar 'r_picmip' out of range (20.000000 > 16.000000)",
                                   "WARNING: cvar 'r_znear' must be integral (2.500000)",
                                   "...created window@",
                                   "\nGL_VENDOR: ",
                                   "GL_EXTENSIONS: ",
                                   "MODE: 3, 640 x 480 windowed hz:",
                                   "picmip: 16\n",
                                   BANNER_END,
                                   "--- Common Initialization Complete ---",
                                   "Mode  0: 320x240\n",
                                   "Mode 11: 856x480 (wide)\n",
                                   "RE_Shutdown( 1 )"), r.describe())
        self.assertEqual(r.count(BANNER), 1)
        # The driver's extension string (some 7.8 KB, more than one print
        # holds) comes out whole, both times gfxinfo ran.
        lines = [l for l in r.lines if l.startswith("GL_EXTENSIONS: ")]
        self.assertEqual(len(lines), 2)
        self.assertGreater(len(lines[0]), 4096)
        self.assertEqual(lines[0], lines[1])
        self.assertGreater(len(lines[0].split()), 100)
        self.assertIn("GL_MAX_TEXTURE_SIZE: ", r.log)
        self.assertNotIn("glGetError() =", r.log)

    def test_built_in_images_are_listed(self):
        r = self.run_client("renderer-images", "imagelist")
        start = r.index("      -w-- -h-- -mm- -type- -if-- wrap --name-------")
        self.assertGreaterEqual(start, 0, r.describe())
        listing = r.log[start:].splitlines()
        rows = [l for l in listing if re.match(r"^ *\d+: ", l)]
        names = [row.split()[-1] for row in rows]
        self.assertEqual(names[:5], ["_default", "_white", "_black", "_flat", "_identityLight"])
        self.assertEqual(names[5:37], ["_scratch"] * 32)
        self.assertEqual(names[37:44], ["_dlight", "_fog", "_noFalloff", "_attenuationXY", "_currentRender",
                                        "_currentRenderNearest", "_contrastRender"])
        self.assertEqual(rows[0], "   0:   16   16  yes   2D   RGBA rept   _default")
        self.assertEqual(rows[41], "  41: 1024  512  yes   2D   RGBA rept   _currentRender")
        self.assertEqual(rows[43], "  43: 1024  512  no    2D   RGBA rept   _contrastRender")
        self.assertIn(" %d total images" % len(rows), r.log)

    def test_video_restart_starts_again_on_a_new_window(self):
        r = self.run_client("renderer-restart", "vid_restart", "gfxinfo")
        self.assertEqual(r.count(BANNER), 2, r.describe())
        self.assertEqual(r.count("...created window@"), 2)
        self.assertTrue(r.in_order(BANNER, "RE_Shutdown( 1 )", BANNER, BANNER_END, "GL_VENDOR: ",
                                   "RE_Shutdown( 1 )"), r.describe())


if __name__ == "__main__":
    unittest.main()
