"""The audio library's platform output, heard at a real audio server.

Starts a PulseAudio server of its own (private runtime folder and socket, a
pipe sink that records what it plays), runs the unit test that plays a
400 Hz tone placed to the right through the "Generic Software" device, and
checks the recording: the tone at its frequency, in the right channel only.
The path runs the library's mixer thread, WinMM's wave output, Wine's audio
driver and the server, as the engine's sound does.
"""

import array
import math
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("JEXAL_BUILD") or os.path.join(SOURCE, "build")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
TEST_EXE = os.path.join(BUILD, "tests", "test_openal.exe")
RATE = 44100


class AudioServer:
    """A private PulseAudio server whose only sink records into memory."""

    def __init__(self):
        # Under the system's temporary folder: a socket path must be short.
        self.dir = tempfile.mkdtemp(prefix="jexal-pulse-")
        self.runtime = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.runtime)
        os.makedirs(self.home)
        self.socket = os.path.join(self.runtime, "native")
        self.fifo = os.path.join(self.runtime, "sink.fifo")
        self.data = bytearray()
        self.lock = threading.Lock()
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.home)
        # No session bus for it to look for (it would try to launch one on
        # the display).
        for name in ("PULSE_SERVER", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        self.log = open(os.path.join(self.dir, "server.log"), "w")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket,
             "-L", "module-pipe-sink file=%s format=s16le rate=%d channels=2 sink_name=recorder use_system_clock_for_timing=yes" % (self.fifo, RATE)],
            env=env, stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        deadline = time.time() + 30
        while not (os.path.exists(self.socket) and os.path.exists(self.fifo)):
            if self.proc.poll() is not None or time.time() > deadline:
                raise AssertionError("audio server did not start: %s" % self.read_log())
            time.sleep(0.05)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        with open(self.fifo, "rb") as f:
            while True:
                chunk = f.read(4096)
                if not chunk:
                    return
                with self.lock:
                    self.data += chunk

    def read_log(self):
        self.log.flush()
        with open(os.path.join(self.dir, "server.log")) as f:
            return f.read()

    def recording(self):
        with self.lock:
            raw = bytes(self.data[: len(self.data) // 4 * 4])
        samples = array.array("h")
        samples.frombytes(raw)
        return samples

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def rising_crossings(samples, channel, begin, end):
    out = []
    for i in range(begin + 1, end):
        a, b = samples[2 * (i - 1) + channel], samples[2 * i + channel]
        if a < 0 <= b:
            out.append(i - 1 + (-a) / (b - a))
    return out


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else 0


# A loaded machine may make the server or Wine's driver run dry for a
# moment; the measures below look at the tone period by period, so that a
# dropout between periods does not change them.
def period_frequency(samples, channel, begin, end):
    c = rising_crossings(samples, channel, begin, end)
    return RATE / median([b - a for a, b in zip(c, c[1:])]) if len(c) > 1 else 0.0


def period_peak(samples, channel, begin, end):
    c = rising_crossings(samples, channel, begin, end)
    peaks = [max(abs(samples[2 * i + channel]) for i in range(int(a) + 1, int(b) + 1)) for a, b in zip(c, c[1:])]
    return median(peaks) / 32768.0


class PlatformOutput(unittest.TestCase):
    def test_tone_to_the_right_reaches_the_server(self):
        if not os.path.exists(TEST_EXE):
            self.fail("not built: %s" % TEST_EXE)
        server = AudioServer()
        try:
            env = dict(os.environ, PULSE_SERVER="unix:" + server.socket, JEXAL_AL_TEST_PLATFORM="1")
            run = subprocess.run(
                ["sh", WINE_RUN, TEST_EXE, "--gtest_filter=AlPlatform.*"],
                cwd=os.path.dirname(TEST_EXE), env=env, stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            output = run.stdout.decode("utf-8", "replace")
            self.assertEqual(run.returncode, 0, output)
            self.assertIn("[  PASSED  ] 1 test", output)
            # The sink plays out in real time: wait until its output is quiet
            # again after the tone.
            time.sleep(0.5)
            samples = server.recording()
        finally:
            server.stop()

        frames = len(samples) // 2
        loud = [i for i in range(frames) if abs(samples[2 * i + 1]) > 1000]
        self.assertTrue(loud, "nothing loud reached the sink (%d frames recorded)" % frames)
        begin, end = loud[0], loud[-1] + 1
        # At least a second of the tone (1.5 s were mixed).
        self.assertGreater(end - begin, RATE)
        # The middle of the tone, away from its edges.
        mid_begin, mid_end = begin + RATE // 10, end - RATE // 10
        # Amplitude 0.5 in the right channel only.
        self.assertAlmostEqual(period_peak(samples, 1, mid_begin, mid_end), 0.5, delta=0.01)
        self.assertLess(max(abs(samples[2 * i]) for i in range(frames)), 100)
        self.assertAlmostEqual(period_frequency(samples, 1, mid_begin, mid_end), 400.0, delta=1.0)


if __name__ == "__main__":
    unittest.main()
