"""What the engine plays, recorded and measured.

AudioServer starts a PulseAudio instance of the test's own (through
scripts/wine-env.sh's audio_server_start) whose one sink is a pipe sink: what
Wine's audio output plays into it is copied to a file as signed 16-bit
stereo at 22050 Hz.  A Wine program reaches it through the environment in
`server.env` (PULSE_SERVER).  Each test has its own server, so parallel tests
never hear each other.

    with AudioServer("tone") as audio:
        r = d.run(..., env=audio.env)
    left, right = audio.channels()

The measurements work on plain lists of samples: the span where a signal is
present, its frequency from zero crossings, its RMS level, the longest run of
silence inside it, and the level of given frequencies window by window.

Wine's audio path can drop a few milliseconds now and then when the machine
is busy (the audio server then writes silence for everything, and what
follows comes that much later).  Tests that
look for gaps in one sound therefore play a second, steady "carrier" tone
with it: a window where the carrier stays but the sound goes is the engine's
gap; one where both go is the platform's (and tells nothing of the sound).
"""

import array
import math
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(HERE, "..", ".."))
WINE_ENV = os.path.join(SOURCE, "scripts", "wine-env.sh")
RATE = 22050


class AudioServer:
    def __init__(self, name):
        # A short path: the server's socket path must stay below 108 bytes.
        self.dir = tempfile.mkdtemp(prefix="jexal-%s-" % name[:16], dir="/tmp")
        self.raw = os.path.join(self.dir, "output.raw")
        self.env = {"PULSE_SERVER": "unix:%s/native" % self.dir}

    def __enter__(self):
        # The server stops by itself should this process die first.
        env = dict(os.environ, JEXAL_AUDIO_OWNER=str(os.getpid()))
        subprocess.run(["sh", "-c", '. "$1"; audio_server_start "$2" "$3"', "sh",
                        WINE_ENV, self.dir, self.raw],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, env=env)
        if not os.path.exists(os.path.join(self.dir, "native")):
            raise AssertionError("audio server did not start (see %s/server.log)" % self.dir)
        return self

    def stop(self):
        subprocess.run(["sh", "-c", '. "$1"; audio_server_stop "$2"', "sh", WINE_ENV, self.dir],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def __exit__(self, *exc):
        self.stop()
        self.samples = self.read_samples()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def read_samples(self):
        if not os.path.exists(self.raw):
            return array.array("h")
        a = array.array("h")
        with open(self.raw, "rb") as f:
            data = f.read()
        a.frombytes(data[: len(data) // 4 * 4])
        return a

    def channels(self):
        """(left, right) as lists of samples."""
        s = self.samples
        return list(s[0::2]), list(s[1::2])


def read_wave(path):
    """(rate, left, right) of a 16-bit PCM wave file (mono gives left = right)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, rate, channels, frames = 12, 0, 1, b""
    while pos + 8 <= len(data):
        tag, length = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + length]
        if tag == b"fmt ":
            channels, rate = struct.unpack("<HI", body[2:8])
        elif tag == b"data":
            frames = body
        pos += 8 + length + (length & 1)
    a = array.array("h")
    a.frombytes(frames[: len(frames) // 2 * 2])
    if channels == 2:
        return rate, list(a[0::2]), list(a[1::2])
    return rate, list(a), list(a)


def loud_span(samples, threshold=300, window=64):
    """(first, last) sample index of the region where the signal is present:
    from the first window whose peak passes the threshold to the last one."""
    first = last = None
    for start in range(0, len(samples) - window + 1, window):
        peak = max(abs(v) for v in samples[start:start + window])
        if peak >= threshold:
            if first is None:
                first = start
            last = start + window
    return first, last


def frequency(samples, start, end, rate=RATE):
    """Rising zero crossings per second over [start, end)."""
    crossings = []
    for i in range(max(start, 1), end):
        if samples[i - 1] < 0 <= samples[i]:
            crossings.append(i)
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def crossing_intervals(samples, start, end):
    """The distances between successive rising zero crossings."""
    last, out = None, []
    for i in range(max(start, 1), end):
        if samples[i - 1] < 0 <= samples[i]:
            if last is not None:
                out.append(i - last)
            last = i
    return out


def rms(samples, start, end):
    n = max(end - start, 1)
    return math.sqrt(sum(v * v for v in samples[start:end]) / n)


def longest_silence(samples, start, end, threshold=100):
    """The longest run of samples inside [start, end) below the threshold."""
    best = run = 0
    for v in samples[start:end]:
        if abs(v) < threshold:
            run += 1
            best = max(best, run)
        else:
            run = 0
    return best


def level(samples, start, n, freq, rate=RATE):
    """The amplitude of one frequency over n samples (Goertzel)."""
    w = 2 * math.pi * freq / rate
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in samples[start:start + n]:
        s1, s2 = v + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / n


def window_levels(samples, start, end, freqs, window=441, rate=RATE):
    """For each window of [start, end): (window start, {freq: level})."""
    out = []
    for a in range(start, end - window + 1, window):
        out.append((a, {f: level(samples, a, window, f, rate) for f in freqs}))
    return out


def platform_faults(samples, start, end, run=16, repeat=64, lags=range(215, 227)):
    """(first, length) of every stretch inside [start, end) that the platform
    played instead of the engine's output, of two kinds:
    - at least `run` samples of exact zero: when Wine's output runs dry the
      audio server puts in digital silence, a period (110 samples) at a time,
      and the recording runs late by that much from there on;
    - at least `repeat` samples that are an exact copy of those one device
      period (10 ms, 220.5 samples) before: now and then Wine plays a period
      again in place of the next one.
    Nothing the mixer paints while the carrier plays does either: the
    carrier (147 samples to 20 of its periods) and the test tones never
    repeat exactly at such a lag."""
    out, first = [], None
    for i in range(start, end):
        if samples[i] == 0:
            if first is None:
                first = i
        else:
            if first is not None and i - first >= run:
                out.append((first, i - first))
            first = None
    if first is not None and end - first >= run:
        out.append((first, end - first))
    for lag in lags:
        first, peak = None, 0
        for i in range(max(start, lag), end + 1):
            if i < end and samples[i] == samples[i - lag]:
                if first is None:
                    first, peak = i, 0
                peak = max(peak, abs(samples[i]))
            else:
                # Silence repeats too: only a copy of sound counts.
                if first is not None and i - first >= repeat and peak >= 300:
                    out.append((first, i - first))
                first = None
    return sorted(out)


def gaps_against_carrier(samples, start, end, freqs, carrier, rate=RATE, window=441):
    """(gaps, dropouts, windows): windows where the sound (the strongest of
    freqs) falls below half its typical level while the carrier keeps at
    least 80% of its own, and windows where the carrier drops as well or
    where the platform played something else (platform_faults: a short
    stretch, split between two windows, can leave both levels high)."""
    rows = window_levels(samples, start, end, list(freqs) + [carrier], window=window, rate=rate)
    if not rows:
        return 0, 0, 0
    faults = platform_faults(samples, start, end)
    sound = [max(r[f] for f in freqs) for _, r in rows]
    carry = [r[carrier] for _, r in rows]
    typical_sound = sorted(sound)[len(sound) // 2]
    typical_carrier = sorted(carry)[len(carry) // 2]
    gaps = dropouts = 0
    for (a, _), s, c in zip(rows, sound, carry):
        faulty = any(first < a + window and first + length > a for first, length in faults)
        if faulty or c < 0.8 * typical_carrier:
            dropouts += 1
        elif s < 0.5 * typical_sound:
            gaps += 1
    return gaps, dropouts, len(rows)


def median_frequency(samples, start, end, rate=RATE):
    """rate / the median distance between rising zero crossings: a dropout
    or two in the span leaves it unchanged."""
    iv = sorted(crossing_intervals(samples, start, end))
    if not iv:
        return 0.0
    mid = len(iv) // 2
    median = iv[mid] if len(iv) % 2 else (iv[mid - 1] + iv[mid]) / 2
    # Crossings fall on whole samples: average the intervals near the median.
    near = [v for v in iv if abs(v - median) <= 1]
    return rate / (sum(near) / len(near))
