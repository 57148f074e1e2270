"""A RoQ movie made by an independent encoder (ffmpeg, at build time) plays
full screen in the real program: the `cinematic` command draws it over the
whole window, its sound reaches the audio server, it lasts its 60 frames at
30 a second, and at its end the client runs `nextmap`."""
import os
import shutil
import subprocess
import time
import unittest

import harness
import sound_capture as sc
from client_run import Client
from game_window import read_tga

MOVIE = os.path.join(harness.BUILD, "testmovies", "ffmpeg_moving.roq")


@harness.require(harness.EXE, MOVIE)
class ClientCinematicTest(unittest.TestCase):
    def test_an_encoder_movie_plays_full_screen_with_its_sound(self):
        with sc.AudioServer("cin") as audio:
            cl = Client("cl-cin", "set s_useOpenAL 0", timeout=300, start=False,
                        sets=[("developer", "1"), ("nextmap", "echo CINEMATIC OVER")])
            os.makedirs(cl.dir.file("basej3/video"), exist_ok=True)
            shutil.copy(MOVIE, cl.dir.file("basej3/video/moving.roq"))
            cl.running = cl.dir.start(*cl.commands, timeout=cl.timeout, dedicated=False,
                                      env=dict(audio.env, LP_NUM_THREADS="2"))
            with cl:
                self.assertTrue(cl.wait_log("ui: started", timeout=90), cl.log()[-3000:])
                self.assertIn("Sound initialization successful.", cl.log())
                start = len(cl.log())
                began = time.monotonic()
                cl.type("cinematic moving.roq; wait 12; screenshot")
                self.assertTrue(cl.wait_log("CINEMATIC OVER", start=start, timeout=60), cl.log()[start:][-3000:])
                elapsed = time.monotonic() - began
                log = cl.log()[start:]
                self.assertIn("Wrote screenshots/shot0000.tga", log)
                self.assertIn("finished cinematic", log)
                self.assertLess(log.index("Wrote screenshots/shot0000.tga"), log.index("finished cinematic"))
                self.assertNotIn("ERROR", log)
                # Sixty frames on the cinematic clock at 30 a second.
                self.assertGreater(elapsed, 1.9)
                cl.quit().check_clean_exit()

        # The movie covers the window: the picture is one of the movie's
        # frames (as ffmpeg decodes them) stretched over all of it.
        width, height, rows = read_tga(cl.dir.file("basej3/screenshots/shot0000.tga"))
        self.assertEqual((width, height), (640, 480))
        frames = subprocess.run(["ffmpeg", "-v", "fatal", "-i", MOVIE, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                capture_output=True, timeout=120).stdout
        mw, mh = 256, 128
        size = mw * mh * 3
        self.assertEqual(len(frames), 60 * size)
        samples = [(x, y) for y in range(4, 480, 8) for x in range(4, 640, 8)]
        best = None
        for n in range(60):
            frame = frames[n * size:(n + 1) * size]
            total = 0
            for x, y in samples:
                at = ((y * mh // 480) * mw + x * mw // 640) * 3
                r, g, b = rows[y][x]
                total += abs(r - frame[at]) + abs(g - frame[at + 1]) + abs(b - frame[at + 2])
            diff = total / (3.0 * len(samples))
            best = diff if best is None or diff < best else best
        self.assertLess(best, 16, "the window does not show a frame of the movie")

        # Its sound: the 440 Hz tone the movie carries.
        left, right = audio.channels()
        first, last = sc.loud_span(left)
        self.assertIsNotNone(first, "the movie's sound was not heard")
        self.assertAlmostEqual(sc.median_frequency(left, first, last), 440, delta=6)
        self.assertGreater((last - first) / sc.RATE, 1.5)


if __name__ == "__main__":
    unittest.main()
