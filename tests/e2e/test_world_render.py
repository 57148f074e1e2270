"""The renderer's world end to end: the scene driver runs the real renderer
on the real GL window side under Wine on the generated reference rooms
(maps/jx_refroom.bsp, tools/mapgen/maps/jx_refroom.txt), and what it prints
and the screenshots it takes are checked: the world load's counts against
an independent reading of the file, the lightmapped room to the byte on the
fixed-function path, visibility by cluster and area, per-light passes and
stencil shadows, sky, flares, mirrors and portals, patches and their
stitched seams, mark fragments, fog and the model-less entity kinds.

Room a is x -512..0, y -256..256; b x 16..512 beside it; c north of b, d
north of a, e south of a; floors at z 0, ceilings at 256.  A view looks
along +x turned by (pitch, yaw): yaw 90 looks north (+y), pitch 90 down.
"""

import os
import sys
import unittest

import harness
from scene_driver import DRIVER, FIXED, GLSL, SceneDir
from world_reference import REFROOM_SHADERS, WorldReference

sys.path.insert(0, os.path.join(harness.SOURCE, "tools", "mapgen"))
import mapgen  # noqa: E402

MAP = "maps/jx_refroom.bsp"
MAP_FILE = os.path.join(harness.SAMPLE, "basej3", MAP)
CLEAR = (0, 0, 255)     # what the frame is cleared to where nothing draws
WALL = (128, 128, 128)


def scene(x, y, z, pitch=0, yaw=0, time=0, flags=0, fov=(90, 73.74), w=640, h=480):
    return "scene 0 0 %d %d %g %g %d %d %g %g %g %g %g 0" % (w, h, fov[0], fov[1], time, flags, x, y, z, pitch,
                                                             yaw)


def frame(*lines, shot=None):
    out = ["begin", *lines]
    if shot:
        out.append("cmd screenshot " + shot)
    return out + ["end"]


def portal_entity(origin, camera, angles=(0, 0, 0), frame=0, old_frame=0, skin=0):
    """A portal entity (type 7): origin by the surface, previous origin the
    camera (equal for a mirror), frame/old frame/skin its rotation."""
    o, c = origin, camera
    return "refentity 7 0 %g %g %g %g %g %g 0 0 255 255 255 255 %d %d %d 0 0 %g %g %g" % (
        o[0], o[1], o[2], c[0], c[1], c[2], frame, old_frame, skin, angles[0], angles[1], angles[2])


def brightness(rgb):
    return sum(rgb)


@harness.require(DRIVER)
class WorldLoadPrints(unittest.TestCase):
    def test_counts_match_an_independent_reading_of_the_file(self):
        ref = WorldReference(MAP_FILE, REFROOM_SHADERS)
        d = SceneDir("world-load")
        r = d.run(*FIXED, "start", "world " + MAP, "entitytokens", "world " + MAP, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        load = r.after("world " + MAP)
        self.assertIn("%d lights parsed\n" % ref.lights, load)
        self.assertIn("stitched 2 LoD cracks\n", load)
        self.assertIn("...loaded %d faces, %d meshes, %d trisurfs, %d flares\n"
                      % (ref.faces, ref.meshes, ref.trisurfs, ref.flares), load)
        self.assertIn("...precaching %d lights\n" % ref.lights, load)
        self.assertIn("%d interactions precached\n" % ref.interactions, load)
        self.assertIn("%d planar surface triangles culled\n" % ref.planar_culled, load)
        self.assertIn("%d abitrary surface triangles culled\n" % ref.other_culled, load)
        self.assertEqual((ref.lights, ref.meshes, ref.trisurfs, ref.flares), (3, 2, 1, 1))
        self.assertGreater(ref.other_culled, 0)
        tokens = [line[6:] for line in r.after("entitytokens").splitlines() if line.startswith("token ")]
        self.assertEqual(tokens[:5], ["{", "classname", "worldspawn", "message", "Reference rooms"])
        classes = [tokens[i + 1] for i in range(len(tokens) - 1) if tokens[i] == "classname"]
        self.assertEqual(classes.count("light"), 3)
        # The second load is refused until the renderer restarts.
        self.assertEqual(r.output.count("> world " + MAP), 2)
        self.assertIn("DROP: ERROR: attempted to redundantly load world map", r.output)


@harness.require(DRIVER)
class LightmappedRoom(unittest.TestCase):
    def test_floor_is_texture_times_lightmap(self):
        # The floor's picture is (255, 128, 0), its lightmap (128, 255, 128):
        # the product is exact on the fixed-function path, then the light
        # scale doubles it (and saturates).
        d = SceneDir("world-lightmap")
        down = scene(-256, 0, 128, pitch=90)
        r = d.run(*FIXED, "set r_lightScale 1", "start", "world " + MAP, *frame(down, shot="lm1"),
                  "set r_lightScale 2", *frame(down, shot="lm2"), "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        self.assertEqual(d.screenshot("screenshots/lm1.tga").region(0, 0, 640, 480), {(128, 128, 0)})
        self.assertEqual(d.screenshot("screenshots/lm2.tga").region(0, 0, 640, 480), {(255, 255, 0)})

    def test_light_grid_samples(self):
        # At a grid point the sample is that point: the ambient bytes (40)
        # one bit up, times r_ambientScale 0.6; the directed light of the
        # nearest light entity; the direction towards it.
        d = SceneDir("world-grid")
        r = d.run(*FIXED, "start", "lightgrid 0 0 0", "world " + MAP, "lightgrid -256 0 128", "shutdown")
        self.assertIn("lightgrid none", r.after("lightgrid 0 0 0"))
        words = r.after("lightgrid -256 0 128").split()
        self.assertEqual(words[0], "lightgrid", r.output[-2000:])
        ambient = [float(v) for v in words[2:5]]
        directed = [float(v) for v in words[6:9]]
        direction = [float(v) for v in words[10:13]]
        for v in ambient:
            self.assertAlmostEqual(v, 80 * 0.6, places=3)
        # Light 1 at (-256, 0, 200) with radius 300, 72 units above.
        expected = min(255, int((1 - 72 / 300) * 200)) * 2
        for v in directed:
            self.assertAlmostEqual(v, min(expected, 255), delta=1)
        self.assertGreater(direction[2], 0.99)


@harness.require(DRIVER)
class Visibility(unittest.TestCase):
    def leafs(self, output):
        for line in output.splitlines():
            if "leafs" in line and "shaders/surfs" in line:
                return int(line.split()[2])
        raise AssertionError("no r_speeds line in:\n" + output)

    def test_leaf_counts_follow_clusters_areas_and_cvars(self):
        ref = WorldReference(MAP_FILE, REFROOM_SHADERS)
        a, c = (-256, 0, 100), (256, 500, 100)
        d = SceneDir("world-vis")
        lines = [*FIXED, "set r_nocull 1", "set r_speeds 1", "start", "world " + MAP]
        lines += frame(scene(*a)) + frame(scene(*c))
        lines += ["areamask 1"] + frame(scene(*a)) + ["areamask"] + frame(scene(*a))
        # r_novis takes effect when the marks are next made: on a new cluster.
        lines += ["set r_novis 1"] + frame(scene(*c)) + ["set r_novis 0"]
        lines += frame(scene(*a)) + ["set r_lockpvs 1"] + frame(scene(*c)) + ["set r_lockpvs 0"]
        lines += ["set r_showCluster 1"] + frame(scene(*c)) + frame(scene(*c)) + frame(scene(*a))
        lines += ["shutdown"]
        r = d.run(*lines)
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        frames = r.output.split("> begin\n")[1:]
        counts = [self.leafs(f) for f in frames[:8]]
        self.assertEqual(counts, [
            ref.visible_leafs(a), ref.visible_leafs(c), ref.visible_leafs(a, hidden_areas=(1,)),
            ref.visible_leafs(a), ref.visible_leafs(c, novis=True), ref.visible_leafs(a),
            ref.visible_leafs(a),   # locked: still room a's leafs
            ref.visible_leafs(c)])
        self.assertNotEqual(counts[0], counts[1])
        self.assertLess(counts[2], counts[0])
        shown = [f.count("cluster:") for f in frames[7:10]]
        self.assertEqual(shown, [1, 0, 1])
        self.assertIn("cluster:2  area:1\n", frames[7])
        self.assertIn("cluster:0  area:0\n", frames[9])


# Room b seen from above: the light stands west of the pillar (x 200..232,
# y -16..16, 96 high), so the pillar's shadow runs east along y = 0.
SHADOW_LIGHT = "dlight 100 0 60 400 400 400 1 1 1"
ABOVE_B = scene(300, 0, 250, pitch=90)
BEHIND = (320, 291)     # the floor at (260, 0): in the shadow
BESIDE = (397, 291)     # the floor at (260, -60): lit


@harness.require(DRIVER)
class LightsAndShadows(unittest.TestCase):
    def shots(self, name, extra=(), latched=()):
        d = SceneDir(name)
        lines = [*GLSL, "set r_lightScale 1", *latched, "start", "world " + MAP]
        lines += ["set cg_shadows 3", *extra] + frame(SHADOW_LIGHT, ABOVE_B, shot="shadow")
        # The eye inside the volume, behind the pillar, looking down.
        lines += frame(SHADOW_LIGHT, scene(260, 0, 40, pitch=90), shot="inside")
        lines += ["set cg_shadows 1"] + frame(SHADOW_LIGHT, ABOVE_B, shot="plain")
        lines += ["shutdown"]
        r = d.run(*lines)
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        return d

    def test_per_light_falloff_and_stencil_shadows(self):
        d = self.shots("world-shadow")
        plain = d.screenshot("screenshots/plain.tga")
        # Brighter towards the light, fading to the dim ambient far away.
        near, far = plain.pixel(150, 450), plain.pixel(20, 20)
        self.assertGreater(brightness(near), brightness(far) + 60, (near, far))
        # Without shadows the floor behind the pillar is lit like beside it.
        self.assertLess(abs(brightness(plain.pixel(*BEHIND)) - brightness(plain.pixel(*BESIDE))), 30)
        shadow = d.screenshot("screenshots/shadow.tga")
        behind, beside = shadow.pixel(*BEHIND), shadow.pixel(*BESIDE)
        self.assertLess(brightness(behind) + 60, brightness(beside), (behind, beside))
        self.assertEqual(shadow.pixel(*BESIDE), plain.pixel(*BESIDE))
        # From inside the volume the floor under the eye is dark, the floor
        # beside the shadow lit.
        inside = d.screenshot("screenshots/inside.tga")
        self.assertLess(brightness(inside.pixel(320, 240)) + 60, brightness(inside.pixel(560, 240)))

    def test_same_picture_without_two_sided_stencil_or_wrap(self):
        base = self.shots("world-stencil")
        for cvar in ("r_ext_stencil_two_side", "r_ext_stencil_wrap"):
            other = self.shots("world-" + cvar, latched=("set %s 0" % cvar,))
            for shot in ("shadow", "inside"):
                self.assertEqual(base.screenshot("screenshots/%s.tga" % shot).data,
                                 other.screenshot("screenshots/%s.tga" % shot).data, (cvar, shot))

    def test_shadow_volumes_shown(self):
        d = self.shots("world-showvolumes", extra=("set r_showShadowVolumes 1",))
        shown = d.screenshot("screenshots/shadow.tga")
        plain = d.screenshot("screenshots/plain.tga")
        # Nothing goes into the stencil buffer: the floor behind the pillar
        # is lit, and the translucent volume tints the picture.
        self.assertGreater(brightness(shown.pixel(*BEHIND)), brightness(plain.pixel(*BEHIND)) - 10)
        self.assertNotEqual(shown.data, plain.data)

    def test_static_map_lights(self):
        # Light 2 of the map stands over room b; it lights the floor only
        # with r_dynamiclight 2, through its precached list.
        d = SceneDir("world-static")
        lines = [*GLSL, "set r_lightScale 1", "start", "world " + MAP, "set r_speeds 4"]
        lines += frame(ABOVE_B, shot="dyn1") + ["set r_dynamiclight 2"] + frame(ABOVE_B, shot="dyn2")
        r = d.run(*lines, "shutdown")
        frames = r.output.split("> begin\n")[1:]
        self.assertIn("slights:0 interactions:0 ", frames[0])
        self.assertNotIn("slights:0 ", frames[1])
        one, two = d.screenshot("screenshots/dyn1.tga"), d.screenshot("screenshots/dyn2.tga")
        self.assertGreater(brightness(two.pixel(320, 240)), brightness(one.pixel(320, 240)) + 30)


@harness.require(DRIVER)
class Sky(unittest.TestCase):
    def test_box_clouds_sun_and_their_cvars(self):
        up = scene(256, 500, 128, pitch=-90)
        north = scene(256, 300, 64, pitch=-60, yaw=90)
        d = SceneDir("world-sky")
        lines = [*FIXED, "set r_lightScale 1", "start", "world " + MAP]
        lines += frame(up, shot="up") + frame(north, shot="north")
        lines += ["set r_drawSun 0"] + frame(up, shot="nosun") + ["set r_drawSun 1"]
        lines += ["set r_fastsky 1"] + frame(up, shot="fast")
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        up, nosun = d.screenshot("screenshots/up.tga"), d.screenshot("screenshots/nosun.tga")
        # The top of the box is cyan; the cloud layer adds white, more in
        # some places than in others.
        colours = up.region(0, 0, 640, 480)
        self.assertTrue(all(g == 255 and b == 255 for _, g, b in colours), sorted(colours)[:5])
        self.assertGreater(len({rr for rr, _, _ in colours}), 20)
        # The sun: 31 degrees off the vertical, towards +x and a little +y.
        sun = [(x, y) for x in range(0, 640, 4) for y in range(0, 480, 4) if up.pixel(x, y) == (255, 255, 255)]
        self.assertTrue(sun)
        for x, y in sun:
            self.assertNotEqual(nosun.pixel(x, y), (255, 255, 255))
        # Looking north: the box's back face (green) across the room, its
        # left and right faces (blue, red) beside it; walls below.
        north = d.screenshot("screenshots/north.tga")
        self.assertGreater(north.pixel(320, 400)[1], 200)
        self.assertLess(north.pixel(320, 400)[0] + 40, north.pixel(320, 400)[1])
        self.assertGreater(north.pixel(10, 200)[2], north.pixel(10, 200)[0])
        self.assertGreater(north.pixel(630, 200)[0], north.pixel(630, 200)[2])
        self.assertEqual(north.pixel(5, 475), WALL)
        # Fast sky draws nothing there: the view's clear colour shows.
        self.assertEqual(d.screenshot("screenshots/fast.tga").pixel(320, 240), CLEAR)


FLARE_VIEW = scene(256, 300, 100, yaw=90)
FLARE_PIXEL = (320, 219)    # the flare at (256, 760, 128) seen from room c


@harness.require(DRIVER)
class Flares(unittest.TestCase):
    def test_visible_at_once_fading_out_and_hidden_behind_a_wall(self):
        # A dark polygon in front of the flare hides it from the depth test.
        cover = "poly cover " + " ".join(
            "%d %d %d 0 0 255 255 255 255" % (x, 700, z) for x, z in ((200, 60), (200, 200), (312, 200), (312, 60)))
        d = SceneDir("world-flare")
        d.shader("worldtest/cover", "{\n\t{\n\t\tmap $white\n\t\trgbGen const ( 0 0 0.4 )\n\t}\n}")
        lines = [*FIXED, "set r_lightScale 1", "start", "world " + MAP, "shader cover worldtest/cover"]
        lines += frame(scene(256, 300, 100, yaw=90, time=1000), shot="seen")
        # Hidden from time 2000: its light fades out in a seventh of a second.
        for t in (2000, 2071, 2150):
            lines += frame(cover, scene(256, 300, 100, yaw=90, time=t), shot="fade%d" % t)
        lines += ["set r_flares 0"] + frame(scene(256, 300, 100, yaw=90, time=3000), shot="off")
        lines += frame(cover, scene(256, 300, 100, yaw=90, time=3100), shot="coveroff")
        # From room b the flare lies behind the wall between b and c.
        lines += ["set r_flares 1"] + frame(scene(100, -100, 128, yaw=79.7, time=4000), shot="behind")
        lines += ["set r_flares 0"] + frame(scene(100, -100, 128, yaw=79.7, time=4000), shot="behindoff")
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        seen = d.screenshot("screenshots/seen.tga").pixel(*FLARE_PIXEL)
        off = d.screenshot("screenshots/off.tga").pixel(*FLARE_PIXEL)
        self.assertEqual(off, WALL)
        self.assertGreater(brightness(seen), brightness(WALL) + 200, seen)
        fades = [brightness(d.screenshot("screenshots/fade%d.tga" % t).pixel(*FLARE_PIXEL)) for t in (2000, 2071, 2150)]
        self.assertGreater(fades[0], fades[1] + 50, fades)
        self.assertGreater(fades[1], fades[2] + 50, fades)
        self.assertEqual(d.screenshot("screenshots/fade2150.tga").pixel(*FLARE_PIXEL),
                         d.screenshot("screenshots/coveroff.tga").pixel(*FLARE_PIXEL))
        self.assertTrue(d.screenshot("screenshots/behind.tga").data == d.screenshot("screenshots/behindoff.tga").data)


@harness.require(DRIVER)
class MirrorAndPortal(unittest.TestCase):
    MIRROR = portal_entity((-256, 756, 100), (-256, 756, 100))
    MIRROR_VIEW = scene(-256, 300, 100, yaw=90)
    REFLECTED = (242, 258)      # the marker's green face, seen in the mirror

    def test_mirror_shows_the_marker_the_right_way_round(self):
        d = SceneDir("world-mirror")
        lines = [*FIXED, "set r_lightScale 1", "set developer 1", "start", "world " + MAP]
        lines += frame(self.MIRROR, self.MIRROR_VIEW, shot="mirror") + frame(self.MIRROR_VIEW, shot="plain")
        lines += ["set r_noportals 1"] + frame(self.MIRROR, self.MIRROR_VIEW, shot="noportals")
        lines += ["set r_noportals 0", "set r_fastsky 1"] + frame(self.MIRROR, self.MIRROR_VIEW, shot="fastsky")
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        mirror = d.screenshot("screenshots/mirror.tga")
        x, y = self.REFLECTED
        # The side of the marker that faces the mirror (green), with its
        # side towards the eye (red) to its right, as a mirror shows them.
        self.assertEqual(mirror.pixel(x, y), (0, 255, 0))
        self.assertEqual(mirror.pixel(x + 12, y), (255, 0, 0))
        for shot in ("plain", "noportals", "fastsky"):
            self.assertNotEqual(d.screenshot("screenshots/%s.tga" % shot).pixel(x, y), (0, 255, 0), shot)
        # The mirror view sees the mirror again: one level only.
        self.assertIn("WARNING: recursive mirror/portal found", r.after(self.MIRROR_VIEW))

    def test_portal_camera_turns_with_scene_time(self):
        view = scene(-256, 520, 100)
        # The camera in room b at (400, 0, 64) looking west (entity axes as
        # a client game builds them), turning 90 degrees a second.
        turning = portal_entity((-12, 520, 100), (400, 0, 64), angles=(0, 180, 180), frame=90, old_frame=1)
        still = portal_entity((-12, 520, 100), (400, 0, 64), angles=(0, 180, 180))
        far = portal_entity((-77, 520, 100), (400, 0, 64), angles=(0, 180, 180))
        d = SceneDir("world-portal")
        lines = [*FIXED, "set r_lightScale 1", "start", "world " + MAP]
        for t in (0, 1000, 4000):
            lines += frame(turning, scene(-256, 520, 100, time=t), shot="turn%d" % t)
            lines += frame(still, scene(-256, 520, 100, time=t), shot="still%d" % t)
        lines += frame(far, view, shot="far") + frame(view, shot="none")
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        shot = lambda name: d.screenshot("screenshots/%s.tga" % name)
        # The camera sees room b's dim floor below its horizon, the pillar
        # in the middle and room a's olive floor through the doorway.
        still0 = shot("still0")
        self.assertEqual(still0.pixel(250, 300), (63, 63, 63))
        self.assertTrue(shot("turn0").data == still0.data)
        self.assertTrue(shot("still1000").data == still0.data)
        turned = shot("turn1000")
        self.assertTrue(turned.data != still0.data)
        floor_above = lambda p: sum(1 for x in range(170, 290, 4) for y in range(170, 260, 4)
                                    if p.pixel(x, y) == (63, 63, 63))
        self.assertEqual(floor_above(still0), 0)
        self.assertGreater(floor_above(turned), 20)
        # A whole turn later the camera looks as at the start.
        full = shot("turn4000")
        differing = sum(1 for x in range(0, 640, 2) for y in range(0, 480, 2) if full.pixel(x, y) != still0.pixel(x, y))
        self.assertLess(differing, 200)
        # A portal entity 65 units from the plane is not found.
        self.assertTrue(shot("far").data == shot("none").data)
        self.assertNotEqual(shot("none").pixel(250, 300), (63, 63, 63))


@harness.require(DRIVER)
class Patches(unittest.TestCase):
    def test_seam_shows_no_background_at_any_level_of_detail(self):
        # Under the two patches' common edge, looking up: a crack would
        # show the dark ceiling of room e.
        under = scene(-256, -512, 64, pitch=-90)
        aside = scene(-450, -600, 145, yaw=15)
        d = SceneDir("world-patches")
        lines = [*FIXED, "set r_lightScale 1", "start", "world " + MAP]
        errors = ("250", "10", "1", "0.1", "-1")
        for e in errors:
            lines += ["set r_lodCurveError " + e] + frame(under, shot="under" + e) + frame(aside, shot="aside" + e)
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        for e in errors:
            under = d.screenshot("screenshots/under%s.tga" % e)
            self.assertEqual(under.region(0, 0, 640, 480), {(255, 255, 255)}, e)
        # The level of detail changes what is drawn.
        self.assertTrue(d.screenshot("screenshots/aside250.tga").data != d.screenshot("screenshots/aside-1.tga").data)


@harness.require(DRIVER)
class MarksFogAndEntities(unittest.TestCase):
    def fragments(self, output):
        lines = output.splitlines()
        count = int([l for l in lines if l.startswith("fragments ")][0].split()[1])
        frags = []
        for l in lines:
            if l.startswith("fragment "):
                pts = l.split(":", 1)[1].replace("(", "").replace(")", "").split()
                frags.append([tuple(float(v) for v in pts[i:i + 3]) for i in range(0, len(pts), 3)])
        self.assertEqual(len(frags), count)
        return frags

    def test_marks_on_a_floor_and_a_patch(self):
        # The polygons wind clockwise seen along the projection.
        floor = "marks 4 -300 -660 8 -200 -660 8 -200 -740 8 -300 -740 8 0 0 -24 200 20"
        # From just under the patches (a mark reaches 20 units ahead).
        up = "marks 4 -276 -492 125 -276 -532 125 -236 -532 125 -236 -492 125 0 0 64 400 40"
        one = "marks 4 -300 -660 8 -200 -660 8 -200 -740 8 -300 -740 8 0 0 -24 200 1"
        d = SceneDir("world-marks")
        r = d.run(*FIXED, "start", floor, "world " + MAP, floor, up, one, "shutdown")
        self.assertEqual(self.fragments(r.after(floor)), [])    # no world yet
        frags = self.fragments(r.output.split("> world " + MAP)[1].split("> " + up)[0])
        self.assertTrue(frags)
        for f in frags:
            self.assertGreaterEqual(len(f), 3)
            for x, y, z in f:
                self.assertAlmostEqual(z, 0, places=3)
                self.assertTrue(-300.5 <= x <= -199.5 and -740.5 <= y <= -659.5, (x, y))
        patch = self.fragments(r.after(up))
        self.assertTrue(patch)
        for f in patch:
            for x, y, z in f:
                self.assertTrue(128 <= z <= 152, z)
        self.assertEqual(len(self.fragments(r.after(one))), 1)

    def test_fogged_floor(self):
        d = SceneDir("world-fog")
        r = d.run(*FIXED, "set r_lightScale 1", "start", "world " + MAP,
                  *frame(scene(256, 300, 150, pitch=30, yaw=45), shot="fog"), "shutdown")
        fog = d.screenshot("screenshots/fog.tga")
        inside, outside = fog.pixel(200, 220), fog.pixel(500, 400)
        self.assertEqual(outside, WALL)
        self.assertGreater(inside[2], inside[0] + 10, inside)

    def test_entities_without_a_model(self):
        flat = "{\n\t{\n\t\tmap $white\n\t\trgbGen vertex\n\t}\n}"
        d = SceneDir("world-entities")
        d.shader("worldtest/flat", flat)
        view = scene(-400, 0, 100)
        kinds = {
            "sprite": "refentity 2 0 -200 0 100 0 0 0 16 flat 200 50 100 255 0 0 0 0",
            "rotated": "refentity 2 0 -200 0 100 0 0 0 16 flat 200 50 100 255 0 0 0 45",
            "beam": "refentity 3 0 -200 -60 60 -200 60 140 0 flat 255 255 255 255 0 0 0 0",
            "rail": "refentity 4 0 -200 -60 100 -200 60 100 0 flat 40 200 80 255 0 0 0 0",
            "rings": "refentity 5 0 -200 -100 100 -200 100 100 0 flat 40 200 80 255 0 0 0 0",
            "bolt": "refentity 6 0 -200 -60 100 -200 60 100 0 flat 40 200 80 255 0 0 0 0",
        }
        lines = [*FIXED, "set r_lightScale 1", "start", "world " + MAP, "shader flat worldtest/flat"]
        lines += frame(view, shot="none")
        for name, line in kinds.items():
            lines += frame(line, view, shot=name)
        r = d.run(*lines, "shutdown")
        self.assertEqual(r.returncode, 0, r.output[-3000:])
        none = d.screenshot("screenshots/none.tga")
        # A sprite of radius 16 at distance 200: 26 pixels either way.
        sprite = d.screenshot("screenshots/sprite.tga")
        self.assertEqual(sprite.region(300, 220, 340, 260), {(200, 50, 100)})
        self.assertEqual(sprite.pixel(320 - 30, 240), none.pixel(320 - 30, 240))
        # Turned 45 degrees the corners move in.
        rotated = d.screenshot("screenshots/rotated.tga")
        self.assertEqual(rotated.pixel(320, 240 - 34), (200, 50, 100))
        self.assertNotEqual(sprite.pixel(320 - 24, 240 - 24), rotated.pixel(320 - 24, 240 - 24))
        for name in ("beam", "rail", "rings", "bolt"):
            pic = d.screenshot("screenshots/%s.tga" % name)
            changed = sum(1 for x in range(200, 440, 2) for y in range(140, 340, 2) if pic.pixel(x, y) != none.pixel(x, y))
            self.assertGreater(changed, 10, name)
        # The beam adds pure red to what lies behind it.
        beam = d.screenshot("screenshots/beam.tga")
        diffs = {tuple(a - b for a, b in zip(beam.pixel(x, y), none.pixel(x, y)))
                 for x in range(200, 440, 2) for y in range(140, 340, 2) if beam.pixel(x, y) != none.pixel(x, y)}
        self.assertTrue(all(dr > 0 and dg == 0 and db == 0 for dr, dg, db in diffs), diffs)


if __name__ == "__main__":
    unittest.main()
