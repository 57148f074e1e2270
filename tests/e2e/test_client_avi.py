"""AVI capture of demo playback in the real program, read by an independent
tool: `video` and `stopvideo` while a demo plays write files that ffprobe
reads (motion-JPEG and raw video, PCM sound from the software mixer) and
that ffmpeg decodes without an error; a tone played during the capture is in
the file's sound at its frequency."""
import array
import json
import os
import re
import shutil
import subprocess
import unittest

import harness
import sound_capture as sc
from client_run import Client

TESTSOUNDS = os.path.join(harness.BUILD, "testsounds")


def ffprobe(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-count_frames", "-of", "json", path],
                       capture_output=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError("ffprobe failed on %s: %s" % (path, r.stderr.decode(errors="replace")))
    return json.loads(r.stdout)["streams"]


def decode_errors(path):
    """What ffmpeg says while decoding every stream of the file (nothing when
    it decodes cleanly)."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"], capture_output=True, timeout=300)
    return (r.stderr.decode(errors="replace") + ("" if r.returncode == 0 else " exit %d" % r.returncode)).strip()


def audio_samples(path):
    """The left channel of the file's sound, as ffmpeg decodes it."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vn", "-f", "s16le", "-acodec", "pcm_s16le", "-"],
                       capture_output=True, timeout=120)
    a = array.array("h")
    a.frombytes(r.stdout[: len(r.stdout) // 4 * 4])
    return list(a[0::2])


@harness.require(harness.EXE)
class ClientAviTest(unittest.TestCase):
    def test_video_of_a_demo_is_read_and_decoded_by_ffmpeg(self):
        for tool in ("ffprobe", "ffmpeg"):
            self.assertIsNotNone(shutil.which(tool), "missing tool: " + tool)
        with sc.AudioServer("avi") as audio:
            cl = Client("cl-avi", "set s_useOpenAL 0", "map jx_rooms", timeout=400, start=False)
            target = cl.dir.file("basej3/sound/test")
            os.makedirs(target, exist_ok=True)
            for f in os.listdir(TESTSOUNDS):
                if f.endswith(".wav"):
                    shutil.copy(os.path.join(TESTSOUNDS, f), target)
            cl.running = cl.dir.start(*cl.commands, timeout=cl.timeout, dedicated=False,
                                      env=dict(audio.env, LP_NUM_THREADS="2"))
            with cl:
                self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=90), cl.log()[-4000:])
                cl.command("cg_where", "cg_where: origin")
                self.assertIn("Sound initialization successful.", cl.log())
                cl.command("record capture", "recording to demos/capture.dm_68.")
                cl.type("+forward")
                cl.command("wait 100; cg_where", "cg_where: origin")
                cl.type("-forward")
                cl.command("stoprecord", "Stopped demo.")

                # Motion JPEG with sound; the end of the demo ends the capture.
                cl.command("demo capture", "Demo file: demos/capture.dm_68")
                start = len(cl.log())
                cl.type("video; play sound/test/tone440")
                self.assertTrue(cl.wait_log("frames to videos/video0000.avi\n", start=start, timeout=120),
                                cl.log()[start:][-3000:])
                m = re.search(r"Wrote (\d+):(\d+) frames to videos/video0000.avi\n", cl.log()[start:])
                mjpeg_frames, audio_chunks = int(m.group(1)), int(m.group(2))
                self.assertGreater(mjpeg_frames, 20)
                self.assertGreater(audio_chunks, 10)

                # Raw frames, ended by stopvideo in the middle of the demo.
                cl.command("cl_aviMotionJpeg 0; demo capture", "Demo file: demos/capture.dm_68")
                start = len(cl.log())
                cl.type("video raw; wait 30; stopvideo")
                self.assertTrue(cl.wait_log("frames to videos/raw.avi\n", start=start, timeout=120),
                                cl.log()[start:][-3000:])
                m = re.search(r"Wrote (\d+):(\d+) frames to videos/raw.avi\n", cl.log()[start:])
                raw_frames = int(m.group(1))
                self.assertGreater(raw_frames, 5)
                self.assertNotIn("ERROR", cl.log())
                cl.quit().check_clean_exit()

        mjpeg = cl.dir.file("basej3/videos/video0000.avi")
        raw = cl.dir.file("basej3/videos/raw.avi")
        # The index side files went into the capture files.
        self.assertFalse(os.path.exists(mjpeg + ".index.dat"))
        self.assertFalse(os.path.exists(raw + ".index.dat"))

        streams = ffprobe(mjpeg)
        video = [s for s in streams if s["codec_type"] == "video"]
        sound = [s for s in streams if s["codec_type"] == "audio"]
        self.assertEqual(len(video), 1)
        self.assertEqual(len(sound), 1)
        self.assertEqual(video[0]["codec_name"], "mjpeg")
        self.assertEqual((video[0]["width"], video[0]["height"]), (640, 480))
        self.assertEqual(video[0]["r_frame_rate"], "25/1")
        self.assertEqual(int(video[0]["nb_read_frames"]), mjpeg_frames)
        self.assertEqual(sound[0]["codec_name"], "pcm_s16le")
        self.assertEqual(int(sound[0]["channels"]), 2)
        rate = int(sound[0]["sample_rate"])
        self.assertIn(rate, (22050, 44100, 48000))
        self.assertEqual(decode_errors(mjpeg), "")

        # One video frame's worth of sound per chunk: the sound lasts as long
        # as the pictures (within a chunk), and the tone is in it.
        left = audio_samples(mjpeg)
        self.assertAlmostEqual(len(left) / rate, mjpeg_frames / 25.0, delta=0.1)
        first, last = sc.loud_span(left)
        self.assertIsNotNone(first, "the tone is not in the capture's sound")
        self.assertAlmostEqual(sc.median_frequency(left, first, last, rate=rate), 440, delta=4)

        streams = ffprobe(raw)
        video = [s for s in streams if s["codec_type"] == "video"]
        self.assertEqual(video[0]["codec_name"], "rawvideo")
        self.assertEqual((video[0]["width"], video[0]["height"]), (640, 480))
        self.assertEqual(int(video[0]["nb_read_frames"]), raw_frames)
        self.assertEqual(decode_errors(raw), "")
        # 24-bit frames: the movi list holds each frame whole.
        size = os.path.getsize(raw)
        self.assertGreater(size, raw_frames * 640 * 480 * 3)


if __name__ == "__main__":
    unittest.main()
