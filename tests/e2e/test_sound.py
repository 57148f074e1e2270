"""End to end: the engine's sound under Wine, heard through an audio server
of each test's own (sound_capture.AudioServer) or, for OpenAL, the wave file
the project's OpenAL32.dll writes.

The sounds play in a local game (the sample map with the sample game
modules): at the main menu the client stops every sound each frame.  The
mixer paints into Wine's DirectSound buffer, Wine plays it into the
PulseAudio pipe sink, and the recording is compared with what was played: a
tone's frequency and length, music that runs from its intro into its loop
without a gap.  The console commands, sound restarts and the memory they
leave, paging of sounds with a small sample memory, the run without an audio
server and the fall-backs from a missing or incomplete OpenAL library are
read from the console log.
"""

import os
import shutil
import unittest

import harness
import sound_capture as sc

TESTSOUNDS = os.path.join(harness.BUILD, "testsounds")
OPENAL_DLL = os.path.join(harness.BUILD, "OpenAL32.dll")
STANDIN_DIR = os.path.join(harness.BUILD, "tests", "sounddll")


def sound_dir(name):
    """An engine directory with the generated test sounds in sound/test."""
    d = harness.EngineDir(name)
    target = d.file("basej3/sound/test")
    os.makedirs(target, exist_ok=True)
    for f in os.listdir(TESTSOUNDS):
        if f.endswith((".wav", ".ogg")):
            shutil.copy(os.path.join(TESTSOUNDS, f), target)
    return d


def wait(seconds):
    """A wait command lasting about that long: the command buffer runs twice a
    frame in a listen engine, at com_maxfps 85."""
    return "wait %d" % int(seconds * 85 * 2)


# Fifty sound restarts in a game, with a sound playing before each, between
# two memory reports.  Each restart sends the server a reliable command (the
# video restart it ends with): a few frames between restarts let the server
# acknowledge them, as frames would between restarts typed by hand.
RESTART = "play sound/test/tone440\nsnd_restart\nwait 6\n"
RESTARTS_CFG = RESTART + "meminfo\n" + RESTART * 50 + "meminfo\n"

# The start of a local game, after which sounds play.
IN_GAME = ("map jx_rooms", wait(1.0))


def meminfo_blocks(log):
    """The zone lines of every meminfo print, in order."""
    return [line for line in log.splitlines() if "bytes in" in line and "zone blocks" in line]


def check_intro_then_loop(test, samples, rate, run, allow_gaps=False):
    """Music of a 330 Hz intro and a 550 Hz loop, played beside the 3 kHz
    carrier: the intro lasts about its second, the loop follows at once and
    goes on, and (unless gaps are allowed) the music never pauses while the
    carrier plays.  run is a RunResult or the text a program printed."""
    rows = sc.window_levels(samples, 0, len(samples), [330, 550, 3000], rate=rate)
    music = [(a, lv) for a, lv in rows if max(lv[330], lv[550]) > 300]
    test.assertTrue(music, "no music was heard\n" + (run if isinstance(run, str) else run.describe()))
    start = music[0][0]
    junction = next((a for a, lv in music if lv[550] > lv[330]), None)
    test.assertIsNotNone(junction, "the loop never came")
    # Raw samples land at the sound time and painting runs a little ahead of
    # it, so the intro's first moments may go unheard.  A frame held back on
    # a busy machine lets the device replay what its ring held (0.74 s of
    # mixer output), which may lengthen the intro or bring a piece of it
    # back: the intro may last longer, and a few windows may be off.
    test.assertGreater((junction - start) / rate, 0.8)
    test.assertLess((junction - start) / rate, 1.4)
    end = music[-1][0]
    test.assertGreater((end - junction) / rate, 1.8, "the loop did not go on past its end")
    intro = [lv[330] > 3 * lv[550] for a, lv in music if start + 441 < a < junction - 441]
    loop = [lv[550] > 3 * lv[330] for a, lv in music if junction + 441 < a < end - 882]
    test.assertGreaterEqual(sum(intro), 0.9 * len(intro), "the intro is its 330 Hz tone")
    test.assertGreaterEqual(sum(loop), 0.9 * len(loop), "the loop is its 550 Hz tone")
    gaps, dropouts, windows = sc.gaps_against_carrier(samples, start + 441, end - 441, [330, 550],
                                                      3000, rate=rate)
    if not allow_gaps:
        test.assertEqual(gaps, 0, "the music paused while the carrier played")
    # Only windows the platform played whole can tell: most must be.
    test.assertLessEqual(dropouts, windows // 2, "the platform's audio dropped out too often")


class MixerOutputTest(unittest.TestCase):
    """What the software mixer plays reaches the audio server."""

    def play(self, name, *commands, seconds=1.8):
        d = sound_dir(name)
        with sc.AudioServer(name) as audio:
            r = d.run("set s_useOpenAL 0", *IN_GAME, *commands, wait(seconds), "quit",
                      dedicated=False, timeout=90, env=audio.env)
        r.check_clean_exit()
        self.assertIn("Initializing DirectSound", r.log)
        self.assertIn("Sound initialization successful.", r.log)
        left, right = audio.channels()
        return r, left, right

    def test_a_played_tone_has_its_frequency_and_length(self):
        for sound, freq in (("sound/test/tone440", 440), ("sound/test/ogg_tone440.ogg", 440),
                            ("sound/test/tone660_44k.wav", 660)):
            with self.subTest(sound=sound):
                r, left, right = self.play("tone", "play " + sound)
                first, last = sc.loud_span(left)
                self.assertIsNotNone(first, "nothing was heard\n" + r.describe())
                self.assertAlmostEqual(sc.median_frequency(left, first, last), freq, delta=4)
                # A frame held back may let the device replay a little more.
                self.assertGreater((last - first) / sc.RATE, 0.92)
                self.assertLess((last - first) / sc.RATE, 1.3)
                # A local sound plays on both sides alike.
                self.assertAlmostEqual(sc.rms(right, first, last) / sc.rms(left, first, last),
                                       1.0, delta=0.05)
                # s_volume 0.8 of the tone's 16000: about 16000 x 0.8 x 127/256.
                self.assertAlmostEqual(max(left[first:last]), 16000 * 0.8 * 127 / 256, delta=400)

    def test_music_runs_from_its_intro_into_its_loop(self):
        # Whether it pauses depends on frames keeping up with the device,
        # which the scene test (test_sound_scenes) watches; here the game's
        # frames are not measured.
        r, left, right = self.play("music", "play sound/test/carrier3000",
                                   "music sound/test/music_intro.wav sound/test/music_loop.wav",
                                   seconds=3.8)
        check_intro_then_loop(self, left, sc.RATE, r, allow_gaps=True)

    def test_console_commands(self):
        d = sound_dir("commands")
        d.write("basej3/cmds.cfg", "\n".join([
            "s_info", "s_list", "play sound/test/tone440", "wait 10", "s_stop", "s_list",
            "music", "music sound/test/music_loop.wav", "wait 10", "s_info", "s_stop", "s_info",
            "s_backend", ""]))
        with sc.AudioServer("commands") as audio:
            r = d.run("set s_useOpenAL 0", *IN_GAME, "exec cmds.cfg", "wait 60", "quit",
                      dedicated=False,
                      timeout=90, env=audio.env)
        r.check_clean_exit()
        self.assertTrue(r.in_order(
            "----- Sound Info -----", "    1 stereo", "32768 samples", "   16 samplebits",
            "    1 submission_chunk", "22050 speed", " dma buffer", "No background file.",
            "----------------------"), r.describe())
        self.assertIn("[16bit] : sound/feedback/hit.wav[resident ]", r.log)
        self.assertIn("22050[16bit] : sound/test/tone440.wav[resident ]", r.log)
        self.assertIn("Total resident: ", r.log)
        self.assertIn(" bytes free sound buffer memory, ", r.log)
        self.assertIn("music <musicfile> [loopfile]", r.log)
        self.assertIn("Background file: sound/test/music_loop.wav", r.log)
        self.assertIn('"s_backend" is:"base', r.log)
        # s_stop cut the tone short: well under its one second.
        left, _ = audio.channels()
        first, last = sc.loud_span(left)
        self.assertIsNotNone(first)
        self.assertLess(last - first, int(0.6 * sc.RATE))

    def test_fifty_sound_restarts_leave_the_memory_unchanged(self):
        d = sound_dir("restarts")
        d.write("basej3/restarts.cfg", RESTARTS_CFG + "s_list\n")
        with sc.AudioServer("restarts") as audio:
            r = d.run("set s_useOpenAL 0", *IN_GAME, "exec restarts.cfg", "wait 20", "quit",
                      dedicated=False, timeout=240, env=audio.env)
        r.check_clean_exit()
        self.assertEqual(r.count("Sound initialization successful."), 52)
        self.assertNotIn("ERROR", r.log)
        self.assertEqual(r.count("cgame: loaded maps/jx_rooms.bsp"), 52, "the game goes on")
        zones = meminfo_blocks(r.log)
        self.assertEqual(len(zones), 2, r.describe())
        self.assertEqual(zones[0], zones[1])
        # The restarts found the sounds they kept: one entry each.
        self.assertEqual(r.count("sound/test/tone440.wav[resident ]"), 1)

    def test_a_small_sample_memory_pages_sounds_out_and_back(self):
        d = sound_dir("paging")
        tone = os.path.join(TESTSOUNDS, "tone440.wav")
        os.makedirs(d.file("basej3/sound/page"))
        lines = []
        for i in range(80):
            shutil.copy(tone, d.file("basej3/sound/page/t%d.wav" % i))
            lines += ["play sound/page/t%d" % i, "wait 2"]
        lines += ["s_list", "wait 5", "play sound/page/t0", "wait 5", "s_list"]
        d.write("basej3/paging.cfg", "\n".join(lines) + "\n")
        with sc.AudioServer("paging") as audio:
            r = d.run("set s_useOpenAL 0", "set com_soundMegs 1", "set developer 1", *IN_GAME,
                      "exec paging.cfg", "wait 20", "quit", dedicated=False, timeout=120,
                      env=audio.env)
        r.check_clean_exit()
        self.assertIn("S_FreeOldestSound: freeing sound sound/page/t0.wav", r.log)
        listings = r.log.split("Total resident:")
        self.assertEqual(len(listings), 3, r.describe())
        self.assertIn("sound/page/t0.wav[paged out]", listings[0])
        self.assertIn("sound/page/t79.wav[resident ]", listings[0])
        self.assertIn("sound/page/t0.wav[resident ]", listings[1])
        left, _ = audio.channels()
        self.assertIsNotNone(sc.loud_span(left)[0])

    def test_without_an_audio_server_the_engine_runs_silent(self):
        d = sound_dir("silent")
        missing = d.file("no-audio-server")
        r = d.run("set s_useOpenAL 0", "play sound/test/tone440", "s_info", "wait 20", "quit",
                  dedicated=False, timeout=60, env={"PULSE_SERVER": "unix:" + missing})
        r.check_clean_exit()
        self.assertTrue(r.in_order("Initializing DirectSound", "failed",
                                   "Sound initialization failed."), r.describe())
        self.assertNotIn("Sound Info", r.log)


@harness.require(OPENAL_DLL)
class OpenALOutputTest(unittest.TestCase):
    """The same scenes through the project's OpenAL32.dll."""

    def run_openal(self, name, *commands, seconds=1.8, env=None):
        d = sound_dir(name)
        shutil.copy(OPENAL_DLL, d.file("OpenAL32.dll"))
        wave = d.file("openal-out.wav")
        run_env = {"JEXAL_AL_WAVEFILE": wave}
        run_env.update(env or {})
        r = d.run("set s_useOpenAL 1", *IN_GAME, *commands, wait(seconds), "quit",
                  dedicated=False,
                  timeout=90, env=run_env)
        r.check_clean_exit()
        self.assertIn("OpenAL info:", r.log)
        return d, r, wave

    def test_a_played_tone_and_the_backend_lines(self):
        d, r, wave = self.run_openal("al-tone", "play sound/test/tone440", "s_backend")
        self.assertIn('"s_backend" is:"OpenAL', r.log)
        self.assertTrue(r.in_order("Loading \"OpenAL32.dll\"...", "Allocated 96 sources.",
                                   "OpenAL info:", "  Vendor:     ", "  Version:    ",
                                   "  Renderer:   ", "  Extensions: ",
                                   "Sound initialization successful."), r.describe())
        rate, left, right = sc.read_wave(wave)
        first, last = sc.loud_span(left)
        self.assertIsNotNone(first, "nothing in the wave file\n" + r.describe())
        self.assertAlmostEqual(sc.median_frequency(left, first, last, rate), 440, delta=4)
        self.assertGreater((last - first) / rate, 0.92)
        self.assertLess((last - first) / rate, 1.3)
        self.assertAlmostEqual(sc.rms(right, first, last) / sc.rms(left, first, last), 1.0,
                               delta=0.05)

    def test_music_intro_then_loop_without_a_gap(self):
        d, r, wave = self.run_openal(
            "al-music", "set developer 1", "play sound/test/carrier3000",
            "music sound/test/music_intro.wav sound/test/music_loop.wav", seconds=3.8)
        rate, left, _ = sc.read_wave(wave)
        # A frame late enough to drain the music's four buffers restarts it
        # (and says so): only then may the music pause.
        starved = "Restarted OpenAL music" in r.log
        check_intro_then_loop(self, left, rate, r, allow_gaps=starved)

    def test_fifty_restarts_leave_the_memory_unchanged(self):
        d = sound_dir("al-restarts")
        shutil.copy(OPENAL_DLL, d.file("OpenAL32.dll"))
        d.write("basej3/restarts.cfg", RESTARTS_CFG)
        r = d.run("set s_useOpenAL 1", *IN_GAME, "exec restarts.cfg", "wait 20", "quit",
                  dedicated=False, timeout=240, env={"JEXAL_AL_WAVEFILE": d.file("out.wav")})
        r.check_clean_exit()
        self.assertEqual(r.count("OpenAL info:"), 52)
        self.assertNotIn("ERROR", r.log)
        self.assertEqual(r.count("cgame: loaded maps/jx_rooms.bsp"), 52, "the game goes on")
        zones = meminfo_blocks(r.log)
        self.assertEqual(len(zones), 2, r.describe())
        self.assertEqual(zones[0], zones[1])

    def test_through_the_platform_audio_output(self):
        d = sound_dir("al-winmm")
        shutil.copy(OPENAL_DLL, d.file("OpenAL32.dll"))
        with sc.AudioServer("al-winmm") as audio:
            r = d.run("set s_useOpenAL 1", *IN_GAME, "play sound/test/tone440", wait(1.8), "quit",
                      dedicated=False, timeout=90, env=audio.env)
        r.check_clean_exit()
        self.assertIn("Generic Software", r.log)
        left, _ = audio.channels()
        first, last = sc.loud_span(left)
        self.assertIsNotNone(first, r.describe())
        self.assertAlmostEqual(sc.median_frequency(left, first, last), 440, delta=4)


class OpenALFallbackTest(unittest.TestCase):
    """A missing library, or one lacking a symbol, leaves the mixer."""

    def test_fallbacks(self):
        cases = [
            ("missing", "no_such_openal.dll",
             ['Loading "no_such_openal.dll"...', 'Failed to load library: "no_such_openal.dll".']),
            ("partial", "al_partial.dll",
             ['Loading "al_partial.dll"...', " Can't load symbol alcGetIntegerv",
              " One or more symbols not found", 'Failed to load library: "al_partial.dll".']),
            ("nodevice", "al_nodevice.dll", ["Failed to open OpenAL device."]),
        ]
        for name, driver, lines in cases:
            with self.subTest(driver=driver):
                d = sound_dir("al-" + name)
                for f in ("al_partial.dll", "al_nodevice.dll"):
                    shutil.copy(os.path.join(STANDIN_DIR, f), d.file(f))
                with sc.AudioServer("al-" + name) as audio:
                    r = d.run("set s_useOpenAL 1", "set s_alDriver " + driver, "s_backend",
                              "wait 5", "quit", dedicated=False, timeout=60, env=audio.env)
                r.check_clean_exit()
                self.assertTrue(r.in_order(*lines, "Initializing DirectSound",
                                           "Sound initialization successful."), r.describe())
                self.assertIn('"s_backend" is:"base', r.log)


if __name__ == "__main__":
    unittest.main()
