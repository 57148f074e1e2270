"""End to end: sound scenes as the client game module drives them, played by
tests/soundscene (the real front end, mixer or OpenAL back end, and platform
output under Wine) and heard through a test's own audio server (mixer) or
read from the wave file of the project's OpenAL32.dll.

    pan     a tone to the right is louder on the right, one to the left on
            the left
    loop    a loop renewed every frame plays without a break, and (mixer)
            follows absolute sample time across a pause
    steal   120 long sounds on 120 entities: the mixer's 96 channels go to the
            newest, taking the oldest first; OpenAL drops what finds no
            weaker source
    raw     raw samples fed as time passes play without a gap
    music   music runs from its intro into its loop without a gap

The scene player reports its longest frame: when a busy machine held one
back long enough for the device to replay what its ring held, the checks
that depend on the mixer keeping ahead (lengths, gaps, phase) are left out.
"""

import math
import os
import subprocess
import unittest

import harness
import sound_capture as sc
from test_sound import OPENAL_DLL, check_intro_then_loop, sound_dir

SCENE = os.path.join(harness.BUILD, "tests", "soundscene", "soundscene.exe")


def run_scene(test, name, scene, backend, env):
    d = sound_dir(name)
    run_env = dict(os.environ)
    run_env.update(env)
    r = subprocess.run(["sh", harness.WINE_RUN, SCENE, d.path, scene, backend],
                       cwd=d.path, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                       env=run_env)
    out = r.stdout.decode("latin-1")
    test.assertEqual(r.returncode, 0, out + r.stderr.decode("latin-1"))
    return d, out


def mixer_scene(test, scene):
    with sc.AudioServer("scene-" + scene) as audio:
        d, out = run_scene(test, "scene-" + scene, scene, "mixer", audio.env)
    test.assertIn("backend: base", out)
    left, right = audio.channels()
    return out, sc.RATE, left, right


def openal_scene(test, scene):
    wave = os.path.join(harness.RUNS, "scene-al-%s-%d.wav" % (scene, os.getpid()))
    d, out = run_scene(test, "scene-al-" + scene, scene, OPENAL_DLL, {"JEXAL_AL_WAVEFILE": wave})
    test.assertIn("backend: OpenAL", out)
    rate, left, right = sc.read_wave(wave)
    os.remove(wave)
    return out, rate, left, right


def longest_frame(out):
    """The longest frame of the scene in seconds (its last report line)."""
    line = next(l for l in out.splitlines() if l.startswith("longest frame:"))
    return int(line.split()[2]) / 1000


# A frame longer than the mixer's paint-ahead (about 0.11 s at this frame
# rate, s_mixahead 0.2 s at the most) lets the device pass the end of what
# was painted: it replays what its ring held.  Timing checks need every
# frame well within it.
STEADY_FRAMES = 0.08


def segments(left, right, rate, threshold=300, pause=0.2):
    """The loud stretches of the recording, split at silences of `pause` s."""
    both = [max(abs(a), abs(b)) for a, b in zip(left, right)]
    window = 64
    spans = []
    for start in range(0, len(both) - window + 1, window):
        if max(both[start:start + window]) >= threshold:
            if spans and start - spans[-1][1] < pause * rate:
                spans[-1][1] = start + window
            else:
                spans.append([start, start + window])
    return spans


@harness.require(SCENE, OPENAL_DLL)
class SceneTest(unittest.TestCase):

    def check_pan(self, out, rate, left, right):
        spans = segments(left, right, rate)
        self.assertEqual(len(spans), 2, "two tones, one after the other\n" + out)
        (a0, a1), (b0, b1) = spans
        self.assertAlmostEqual(sc.median_frequency(right, a0, a1, rate), 440, delta=4)
        self.assertGreater(sc.rms(right, a0, a1), 3 * sc.rms(left, a0, a1),
                           "the tone on the right is louder on the right")
        self.assertAlmostEqual(sc.median_frequency(left, b0, b1, rate), 1000, delta=10)
        self.assertGreater(sc.rms(left, b0, b1), 3 * sc.rms(right, b0, b1),
                           "the tone on the left is louder on the left")

    def test_pan_mixer(self):
        self.check_pan(*mixer_scene(self, "pan"))

    def test_pan_openal(self):
        self.check_pan(*openal_scene(self, "pan"))

    def loop_episodes(self, out, rate, left):
        rows = sc.window_levels(left, 0, len(left), [441, 3000], rate=rate)
        on = [a for a, lv in rows if lv[441] > 500]
        self.assertTrue(on, "the loop was not heard\n" + out)
        episodes = [[on[0], on[0] + 441]]
        for a in on[1:]:
            if a - episodes[-1][1] > 0.2 * rate:
                episodes.append([a, a + 441])
            else:
                episodes[-1][1] = a + 441
        self.assertEqual(len(episodes), 2, "on, off, on again: %r" % episodes)
        steady = longest_frame(out) < STEADY_FRAMES
        for start, end in episodes:
            length = (end - start) / rate
            self.assertGreater(length, 0.88)
            if steady:
                self.assertLess(length, 1.12)
            gaps, dropouts, windows = sc.gaps_against_carrier(left, start + 441, end - 441, [441],
                                                              3000, rate=rate)
            if steady:
                self.assertEqual(gaps, 0, "the renewed loop broke off")
            self.assertLessEqual(dropouts, windows // 2, "too few windows the platform played")
        if steady:
            self.assertAlmostEqual((episodes[1][0] - episodes[0][1]) / rate, 0.5, delta=0.12)
        return episodes

    def test_loop_mixer(self):
        out, rate, left, right = mixer_scene(self, "loop")
        episodes = self.loop_episodes(out, rate, left)
        # The loop is 1000 samples, 20 periods of 441 Hz (50 samples each),
        # painted at (sample time modulo its length): after the pause it
        # comes back in the phase it would have had, had it played on.  A
        # dropout of the platform's audio between the two would shift the
        # recording itself, and so would a frame held back long enough for
        # the device to replay its ring: then only each episode's own
        # steadiness counts.
        (a0, a1), (b0, b1) = episodes
        _, dropouts, _ = sc.gaps_against_carrier(left, a0, b1, [441], 3000, rate=rate)
        if dropouts == 0 and longest_frame(out) < STEADY_FRAMES:
            def phase(start, end):
                # The mean crossing position within a period, on the circle.
                crossings = [i for i in range(start + 1, end) if left[i - 1] < 0 <= left[i]]
                x = sum(math.cos(2 * math.pi * c / 50) for c in crossings)
                y = sum(math.sin(2 * math.pi * c / 50) for c in crossings)
                return math.atan2(y, x) * 50 / (2 * math.pi)
            shift = abs(phase(a0 + 441, a1 - 441) - phase(b0 + 441, b1 - 441)) % 50
            self.assertLessEqual(min(shift, 50 - shift), 3, "the loop did not keep absolute time")

    def test_loop_openal(self):
        out, rate, left, right = openal_scene(self, "loop")
        self.loop_episodes(out, rate, left)

    def owners(self, out):
        line = next(l for l in out.splitlines() if l.startswith("channels:"))
        return [int(x) for x in line.split()[1:]]

    def test_steal_mixer(self):
        out, rate, left, right = mixer_scene(self, "steal")
        owners = self.owners(out)
        self.assertEqual(len(owners), 96, out)
        self.assertNotIn("dropping sound", out)
        # Started ten a frame: the 24 taken were among the first three
        # frames' (oldest first), and the newest all play.
        self.assertTrue(set(range(31, 121)) <= set(owners), owners)
        self.assertTrue(min(owners) >= 11, owners)
        self.assertIsNotNone(sc.loud_span(left)[0])

    def test_steal_openal(self):
        out, rate, left, right = openal_scene(self, "steal")
        # Effects take no source from effects: the first 96 keep theirs.
        self.assertEqual(self.owners(out), list(range(1, 97)), out)
        self.assertIn("Allocated 96 sources.", out)

    def check_raw(self, out, rate, left):
        rows = sc.window_levels(left, 0, len(left), [600, 3000], rate=rate)
        on = [a for a, lv in rows if lv[600] > 500]
        self.assertTrue(on, "the raw samples were not heard\n" + out)
        start, end = on[0], on[-1] + 441
        self.assertGreater((end - start) / rate, 1.85)
        if longest_frame(out) < STEADY_FRAMES:
            self.assertLess((end - start) / rate, 2.15)
        self.assertAlmostEqual(sc.median_frequency(left, start, end, rate), 600, delta=6)
        gaps, dropouts, windows = sc.gaps_against_carrier(left, start + 441, end - 441, [600], 3000,
                                                          rate=rate)
        if longest_frame(out) < STEADY_FRAMES:
            self.assertEqual(gaps, 0, "the raw stream broke off")
        self.assertLessEqual(dropouts, windows // 2, "too few windows the platform played")

    def test_raw_mixer(self):
        out, rate, left, right = mixer_scene(self, "raw")
        self.check_raw(out, rate, left)

    def test_raw_openal(self):
        out, rate, left, right = openal_scene(self, "raw")
        self.check_raw(out, rate, left)


    def check_music(self, out, rate, left):
        steady = longest_frame(out) < STEADY_FRAMES
        check_intro_then_loop(self, left, rate, out, allow_gaps=not steady or
                              "Restarted OpenAL music" in out)

    def test_music_mixer(self):
        out, rate, left, right = mixer_scene(self, "music")
        self.check_music(out, rate, left)

    def test_music_openal(self):
        out, rate, left, right = openal_scene(self, "music")
        self.check_music(out, rate, left)


if __name__ == "__main__":
    unittest.main()
