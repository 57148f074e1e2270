"""The renderer's models end to end: the scene driver runs the real
renderer on the real GL window side under Wine with the generated model
content of the sample tree (tools/modelgen), and the screenshots are read
back.

The cube models/jxtest/lod.md3 has three levels of detail coloured red,
green and yellow; three cubes at growing distances show one level each,
and r_lodbias moves them all coarser.  The skeletal arm
(models/jxtest/arm.md5mesh) is seen from above while its elbow turns 0,
45 and 90 degrees, and is lit by a scene light on the GPU-program path.
The registry commands print their lists in their exact formats."""

import unittest

import harness
from scene_driver import DRIVER, FIXED, GLSL, SceneDir

BLUE = (0, 0, 255)      # what r_clear clears the frame to
RED, GREEN, YELLOW = (255, 0, 0), (0, 255, 0), (255, 255, 0)

REGISTER = [
    "start",
    "model lod models/jxtest/lod.md3",
    "model tagged models/jxtest/tagged.md3",
    "model arm models/jxtest/arm.md5mesh",
    "anim armanim models/jxtest/arm.md5anim",
    "skin green models/jxtest/lod_green.skin",
]

# Three cubes in a 640 x 480 view (90 x 73.74 degrees): at 100 units the
# projected size picks level 0, at 300 level 1, at 600 level 2.  Their
# screen centres: x = 128, 320 and 512 on the middle row.
CUBE_CENTRES = [(128, 240), (320, 240), (512, 240)]


def cubes(skin="0"):
    return ["modelentity lod 100 60 0 0 0 0 %s" % skin,
            "modelentity lod 300 0 0 0 0 0 %s" % skin,
            "modelentity lod 600 -360 0 0 0 0 %s" % skin]


def shot(name, *entities):
    return ["begin", *entities, "scene 0 0 640 480 90 73.74 0 3", "cmd screenshot %s" % name, "end"]


# The arm seen from 40 units above its middle (the eye looks down, screen
# up is +x, screen left is +y): the bar runs up the screen from the root,
# and the turning elbow takes its outer half to the left.
def arm(name, fraction, light=False):
    lines = ["begin", "skelentity arm armanim 0 1 %s 0 0 0 1024" % fraction]
    if light:
        lines.append("dlight 10 0 10 40 40 40 1 1 1")
    return lines + ["scene 0 0 640 480 90 73.74 0 3 10 0 40 90 0 0", "cmd screenshot %s" % name, "end"]


ARM_POINTS = {
    "straight": (311, 170),     # the outer half, straight on
    "diagonal": (283, 213),     # the outer half, at 45 degrees
    "across": (250, 246),       # the outer half, turned 90 degrees
    "root": (311, 300),         # the inner half, which does not move
}
ARM_SHOWS = {
    "0": {"straight", "root"},
    "0.5": {"diagonal", "root"},
    "1": {"across", "root"},
}


@harness.require(DRIVER)
class ModelsOnScreen(unittest.TestCase):
    def test_levels_of_detail_by_distance_bias_and_skin(self):
        d = SceneDir("models-lod")
        r = d.run(*FIXED, *REGISTER,
                  *shot("lods", *cubes()),
                  "set r_lodbias 1", *shot("bias1", *cubes()),
                  "set r_lodbias 2", *shot("bias2", *cubes()),
                  "set r_lodbias 0", *shot("skinned", *cubes("green")),
                  "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        self.assertNotIn("DROP", r.output)
        expected = {
            "lods": [RED, GREEN, YELLOW],
            "bias1": [GREEN, YELLOW, YELLOW],
            "bias2": [YELLOW, YELLOW, YELLOW],
            "skinned": [GREEN, GREEN, GREEN],
        }
        for name, colours in expected.items():
            picture = d.screenshot("screenshots/%s.tga" % name)
            for (x, y), colour in zip(CUBE_CENTRES, colours):
                # A few pixels around each centre, all of the level's colour.
                self.assertEqual(picture.region(x - 3, y - 3, x + 4, y + 4), {colour}, (name, x, y))
            # Between the cubes, the cleared frame.
            for x, y in [(10, 10), (224, 240), (416, 240), (320, 100)]:
                self.assertEqual(picture.pixel(x, y), BLUE, (name, x, y))

    def test_a_skeletal_arm_bends_with_its_animation_and_is_lit(self):
        for mode, name in ((FIXED, "fixed"), (GLSL, "glsl")):
            d = SceneDir("models-arm-" + name)
            lines = []
            for fraction in ARM_SHOWS:
                lines += arm("arm" + fraction, fraction)
            lines += arm("lit", "0", light=True)
            r = d.run(*mode, *REGISTER, *lines, "shutdown")
            self.assertEqual(r.returncode, 0, r.output[-3000:])
            self.assertEqual(r.output.count("pose 1\n"), 4)
            for fraction, shows in ARM_SHOWS.items():
                picture = d.screenshot("screenshots/arm%s.tga" % fraction)
                for point, (x, y) in ARM_POINTS.items():
                    drawn = picture.pixel(x, y) != BLUE
                    self.assertEqual(drawn, point in shows, (name, fraction, point))
            # The dim ambient colour of the arm's shader; a light brightens
            # it on the GPU-program path only.
            dark = d.screenshot("screenshots/arm0.tga").pixel(311, 170)
            lit = d.screenshot("screenshots/lit.tga").pixel(311, 170)
            self.assertEqual(dark, (63, 63, 63))
            if mode is GLSL:
                self.assertGreater(min(lit), 100, lit)
            else:
                self.assertEqual(lit, dark)


@harness.require(DRIVER)
class ModelRegistries(unittest.TestCase):
    def test_lists_tags_bounds_poses_and_fonts(self):
        d = SceneDir("models-lists")
        r = d.run(*FIXED, *REGISTER,
                  "model missing models/nothing/here.md3",
                  "tag tagged 2 4 0.5 tag_head", "tag tagged 40 41 0 tag_weapon", "tag tagged 0 1 0 tag_nothing",
                  "bounds lod", "bounds arm", "bindpose arm", "bindpose lod",
                  "font 0", "font 16", "font 13",
                  "cmd modellist", "cmd animationlist", "cmd skinlist",
                  "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        self.assertEqual(r.after("model lod models/jxtest/lod.md3"), "model lod = 1\n")
        self.assertEqual(r.after("model missing models/nothing/here.md3"), "model missing = 0\n")
        self.assertEqual(r.after("tag tagged 2 4 0.5 tag_head"),
                         "tag 1 origin 3 0 13 axis 0.891007 0.45399 0 / -0.45399 0.891007 0 / 0 0 1\n")
        self.assertEqual(r.after("tag tagged 40 41 0 tag_weapon"), "tag 1 origin 0 4 0 axis 1 0 0 / 0 1 0 / 0 0 1\n")
        self.assertEqual(r.after("tag tagged 0 1 0 tag_nothing"), "tag 0 origin 0 0 0 axis 1 0 0 / 0 1 0 / 0 0 1\n")
        self.assertEqual(r.after("bounds lod"), "bounds -16 -16 -16 to 16 16 16\n")
        self.assertEqual(r.after("bounds arm"), "bounds 0 0 0 to 0 0 0\n")
        self.assertEqual(r.after("bindpose arm"), "bindpose 1 bones 2 (0 0 0) (10 0 0)\n")
        self.assertEqual(r.after("bindpose lod"), "bindpose 0 bones 0\n")
        # Glyph 65 with its shader registered, glyph 255 with the file's value.
        self.assertRegex(r.after("font 0"), r"^font 'fonts/fontImage_12.dat' scale 0.25 glyph 65 'fonts/jxfont' "
                                            r"[1-9][0-9]* glyph 255 23130\n$")
        self.assertIn("'fonts/fontImage_16.dat' scale 0.333333", r.after("font 16"))
        self.assertEqual(r.after("font 13"),
                         "RE_RegisterFont: FreeType code not available\n"
                         "font '' scale 0 glyph 65 '' 0 glyph 255 0\n")
        self.assertEqual(r.after("cmd modellist"),
                         "    3348 : (3) models/jxtest/lod.md3\n"
                         "   27692 : (1) models/jxtest/tagged.md3\n"
                         "      16 : (1) models/jxtest/arm.md5mesh\n"
                         "       0 : (1) models/nothing/here.md3\n"
                         "   31056 : Total models\n")
        self.assertEqual(r.after("cmd animationlist"),
                         "<default animation>\nmodels/jxtest/arm.md5anim\n       2 : Total animations\n")
        self.assertEqual(r.after("cmd skinlist"),
                         "------------------\n"
                         "  0:<default skin>\n"
                         "        = <default>\n"
                         "  1:models/jxtest/lod_green.skin\n"
                         "       box = models/jxtest/lod1\n"
                         "------------------\n")


if __name__ == "__main__":
    unittest.main()
