"""The renderer's frame end to end: the scene driver runs the real renderer
on the real GL window side under Wine and the screenshots it takes are
read back.  On the fixed-function path (windowed 640 x 480, no hardware
gamma) the pixels are exact; with the render thread (r_smp 1) every
screenshot is the same file byte for byte."""

import math
import os
import subprocess
import unittest

from harness import require
from scene_driver import DRIVER, FIXED, SceneDir

BLUE = (0, 0, 255)      # what r_clear clears the frame to

FLAT = "{\n\t{\n\t\tmap $white\n\t\trgbGen vertex\n\t}\n}"


def quad(x, half, color):
    """A polygon facing the eye (which looks along +x) at distance x, half
    a side wide, in one vertex colour; wound clockwise on the screen."""
    corners = [(half, -half), (half, half), (-half, half), (-half, -half)]
    words = []
    for y, z in corners:
        words += [x, y, z, 0, 0] + list(color) + [255]
    return " ".join(str(w) for w in words)


FRAMES = [
    # The cleared background.
    "begin", "cmd screenshot clear", "end",
    # A stretched 2D picture in a set colour.
    "begin", "color 1 0.5 0.25 1", "pic 100 50 200 100 0 0 1 1 pic", "color none",
    "cmd screenshot pic", "end",
    # The hyperspace view (grey of the scene time) doubled by the light
    # scale, in the top left quarter.
    "begin", "scene 0 0 320 240 90 73.74 100 5", "cmd screenshot hyper", "end",
    # The same without the light scale.
    "begin", "scene 0 0 640 480 90 73.74 100 7", "cmd screenshot hypernoscale", "end",
    # Flat-colour polygons, doubled too; the nearer one in front.
    "begin", "poly flat " + quad(100, 10, (60, 120, 30)), "poly flat " + quad(50, 2, (100, 20, 70)),
    "scene 0 0 640 480 90 73.74 0 1", "cmd screenshot poly", "end",
    "begin", "end",
]
SHOTS = ["clear", "pic", "hyper", "hypernoscale", "poly"]


@require(DRIVER)
class FixedFunctionScreenshots(unittest.TestCase):
    def run_frames(self, name, smp):
        d = SceneDir(name)
        d.shader("frametest/flat", FLAT)
        r = d.run(*FIXED, "set r_smp %d" % smp, "start", "shader flat frametest/flat",
                  "nomipshader pic frametest/flat", *FRAMES, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        for shot in SHOTS:
            self.assertIn("Wrote screenshots/%s.tga" % shot, r.output)
        return d, r

    def test_exact_pixels(self):
        d, r = self.run_frames("fixed", 0)
        clear = d.screenshot("screenshots/clear.tga")
        self.assertEqual((clear.width, clear.height), (640, 480))
        self.assertEqual(clear.region(0, 0, 640, 480), {BLUE})

        pic = d.screenshot("screenshots/pic.tga")
        self.assertEqual(pic.region(100, 50, 300, 150), {(255, 127, 63)})
        for x, y in [(99, 100), (300, 100), (200, 49), (200, 150), (0, 0), (639, 479)]:
            self.assertEqual(pic.pixel(x, y), BLUE, (x, y))

        hyper = d.screenshot("screenshots/hyper.tga")
        self.assertEqual(hyper.region(0, 0, 320, 240), {(200, 200, 200)})
        self.assertEqual(hyper.region(320, 0, 640, 480) | hyper.region(0, 240, 320, 480), {BLUE})
        self.assertEqual(d.screenshot("screenshots/hypernoscale.tga").region(0, 0, 640, 480),
                         {(100, 100, 100)})

        poly = d.screenshot("screenshots/poly.tga")
        # 10 units at distance 100 with a 90-degree field: 32 pixels.
        self.assertEqual(poly.region(289, 209, 300, 220), {(120, 240, 60)})
        self.assertEqual(poly.region(315, 235, 325, 245), {(200, 40, 140)})
        for x, y in [(320 + 34, 240), (320 - 34, 240), (320, 240 - 34), (320, 240 + 34), (5, 5)]:
            self.assertEqual(poly.pixel(x, y), BLUE, (x, y))

    def test_render_thread_writes_the_same_files(self):
        one, r1 = self.run_frames("smp0", 0)
        two, r2 = self.run_frames("smp1", 1)
        self.assertIn("...succeeded.", r2.output)
        for shot in SHOTS:
            a = one.screenshot("screenshots/%s.tga" % shot).data
            b = two.screenshot("screenshots/%s.tga" % shot).data
            self.assertEqual(a, b, shot)

    def test_light_scale_of_three(self):
        d = SceneDir("lightscale")
        r = d.run(*FIXED, "set r_lightScale 3", "start",
                  "begin", "scene 0 0 640 480 90 73.74 60 5", "cmd screenshot three", "end", "shutdown")
        self.assertIn("Wrote screenshots/three.tga", r.output)
        # A white quad doubles, one of 0.75 multiplies by 1.5.
        (grey,) = d.screenshot("screenshots/three.tga").region(0, 0, 640, 480)
        for channel in grey:
            self.assertLessEqual(abs(channel - 180), 1, grey)


@require(DRIVER)
class ScreenshotCommands(unittest.TestCase):
    def test_names_counters_and_refusals(self):
        d = SceneDir("shots")
        lines = [*FIXED, "start", "begin",
                 "cmd screenshot", "cmd screenshot", "cmd screenshot silent", "cmd screenshot mine",
                 "cmd screenshot two words", "cmd screenshotJPEG", "cmd screenshotJPEG jpegname",
                 "cmd screenshot ../escape", "cmd screenshot c:evil", "cmd screenshot back\\slash",
                 "cmd screenshot /absolute", "cmd screenshot levelshot",
                 "end", "begin", "end", "shutdown"]
        r = d.run(*lines)
        out = r.output
        for name in ["shot0000.tga", "shot0001.tga", "shot0002.tga", "mine.tga", "shot0003.tga",
                     "shot0000.jpg", "jpegname.jpg"]:
            self.assertTrue(d.exists("screenshots/" + name), name)
        for name in ["shot0000.tga", "shot0001.tga", "mine.tga", "shot0003.tga", "shot0000.jpg",
                     "jpegname.jpg"]:
            self.assertEqual(out.count("Wrote screenshots/%s\n" % name), 1, name)
        self.assertNotIn("Wrote screenshots/shot0002.tga", out)   # silent
        # Each queued shot carries its own name: all four pictures are the
        # same frame.
        first = d.screenshot("screenshots/shot0000.tga").data
        for name in ["shot0001.tga", "shot0002.tga", "mine.tga", "shot0003.tga"]:
            self.assertEqual(d.screenshot("screenshots/" + name).data, first, name)
        for bad in ["../escape", "c:evil", "back\\slash", "/absolute"]:
            self.assertIn("refusing file name %s" % bad, r.after("cmd screenshot " + bad))
        self.assertFalse(os.path.exists(d.file("escape.tga")))
        self.assertIn("R_WriteLevelshot: no world loaded", r.after("cmd screenshot levelshot"))
        self.assertFalse(d.exists("levelshots"))
        # An independent decoder reads the JPEG as a blue 640 x 480 picture.
        probe = subprocess.run(
            ["ffmpeg", "-v", "error", "-i", d.file("basej3/screenshots/shot0000.jpg"), "-f", "rawvideo",
             "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(len(probe.stdout), 640 * 480 * 3)
        r0, g0, b0 = probe.stdout[0:3]
        self.assertLess(r0 + g0, 16)
        self.assertGreater(b0, 240)

    def test_write_failures_and_discarded_frames_are_reported(self):
        d = SceneDir("shotfail")
        os.makedirs(d.file("basej3/screenshots/blocked.tga"))
        r = d.run(*FIXED, "start", "begin", "cmd screenshot blocked", "end",
                  "set r_skipBackEnd 1", "begin", "cmd screenshot skipped", "end",
                  "set r_skipBackEnd 0", "begin", "end", "shutdown")
        self.assertIn("couldn't write screenshots/blocked.tga", r.output)
        self.assertNotIn("Wrote screenshots/blocked.tga", r.output)
        self.assertIn("screenshots/skipped.tga was not written", r.output)
        self.assertFalse(d.exists("screenshots/skipped.tga"))

    def test_render_thread_prints_once_the_file_exists(self):
        d = SceneDir("shotsmp")
        r = d.run(*FIXED, "set r_smp 1", "start", "begin", "cmd screenshot threaded", "end",
                  "begin", "end", "begin", "end", "shutdown")
        self.assertEqual(r.output.count("Wrote screenshots/threaded.tga\n"), 1)
        self.assertEqual(d.screenshot("screenshots/threaded.tga").region(0, 0, 640, 480), {BLUE})


def fnv1a(data):
    h = 2166136261
    for byte in data:
        h = ((h ^ byte) * 16777619) & 0xffffffff
    return h


@require(DRIVER)
class VideoFrames(unittest.TestCase):
    def test_frames_reach_the_writer(self):
        for smp in (0, 1):
            d = SceneDir("video%d" % smp)
            r = d.run(*FIXED, "set r_smp %d" % smp, "start", "begin", "video 64 48 0", "end",
                      "begin", "video 64 48 1", "end", "begin", "end", "shutdown")
            raw = "video frame 0: %d bytes, hash %08x" % (64 * 48 * 3, fnv1a(b"\xff\x00\x00" * 64 * 48))
            self.assertIn(raw, r.output, smp)
            lines = [line for line in r.output.splitlines() if line.startswith("video frame 1: ")]
            self.assertEqual(len(lines), 1, r.output[-2000:])
            self.assertGreater(int(lines[0].split()[3]), 100)


@require(DRIVER)
class SceneFaults(unittest.TestCase):
    def test_scene_errors_and_refusals(self):
        d = SceneDir("faults")
        d.shader("frametest/flat", FLAT)
        r = d.run(*FIXED, "start", "shader flat frametest/flat", "begin",
                  "entity 9 0 100 0 0 10 flat", "light 0 0 0 10 1 1 1", "poly flat 0 0 0 0 0 1 1 1 1 0 1 0 0 0 1 1 1 1",
                  "poly 0 " + quad(100, 10, (1, 2, 3)), "scene 0 0 640 480 90 73.74 0 0", "end",
                  "begin", "cmd screenshot after", "end", "begin", "end", "shutdown")
        self.assertIn("DROP: RE_AddRefEntityToScene: bad reType 9", r.output)
        self.assertIn("RE_AddPolyToScene: polygon with 2 vertexes refused", r.output)
        self.assertIn("RE_AddPolyToScene: NULL poly shader", r.output)
        self.assertIn("DROP: R_RenderScene: NULL worldmodel", r.output)
        self.assertIn("Wrote screenshots/after.tga", r.output)

    def test_back_end_drop_reaches_the_main_thread(self):
        # A polygon of 1200 corners overflows the tesselation buffer in the
        # back end.  With the render thread the error is raised on the main
        # thread at the next hand-off; either way the frames after it draw.
        big = " ".join("100 %f %f 0 0 10 20 30 255" % (10 * math.cos(a / 191.0), 10 * math.sin(a / 191.0))
                       for a in range(1200))
        for smp in (0, 1):
            d = SceneDir("backdrop%d" % smp)
            d.shader("frametest/flat", FLAT)
            r = d.run(*FIXED, "set r_smp %d" % smp, "set r_maxpolyverts 5000", "start",
                      "shader flat frametest/flat", "begin", "poly flat " + big,
                      "scene 0 0 640 480 90 73.74 0 1", "end", "begin", "end", "begin", "end",
                      "begin", "cmd screenshot recovered", "end", "begin", "end", "shutdown")
            self.assertEqual(r.returncode, 0, r.output[-3000:])
            self.assertEqual(r.output.count("DROP: RB_CheckOverflow: verts > MAX (1200 > 1000)"), 1, smp)
            if smp:
                # Raised by the hand-off of the next list, not in the line
                # whose list failed.
                self.assertNotIn("DROP:", r.after("end"))
            self.assertEqual(d.screenshot("screenshots/recovered.tga").region(0, 0, 640, 480), {BLUE})


if __name__ == "__main__":
    unittest.main()
