#!/usr/bin/env python3
"""Deterministic sound content for the sample data and the sound tests.

    soundgen.py sample <basej3 dir>     the default sound "sound/feedback/hit.wav"
    soundgen.py tests <dir> [ffmpeg]    tones, every WAV chunk form the loader
                                        reads, broken headers, Ogg Vorbis files
                                        (mono, stereo, chained) and music pairs

Every WAV file is built here byte by byte from integer sample rules, so two
runs write the same bytes.  The Ogg files are encoded from generated WAV files
by ffmpeg's libvorbis encoder in bit-exact mode (fixed stream serial numbers,
no encoder tags), which is deterministic for one libvorbis build; without
ffmpeg they are left out.  "manifest.txt" lists every file with its SHA-256.
"""

import hashlib
import math
import os
import struct
import subprocess
import sys
import zipfile

# ---------------------------------------------------------------------------
# Samples


def tone(freq, rate, frames, amplitude=16000, phase=0.0):
    """A sine as a list of ints (rounded half away from zero)."""
    out = []
    for i in range(frames):
        v = amplitude * math.sin(2 * math.pi * freq * i / rate + phase)
        out.append(int(v + 0.5) if v >= 0 else -int(-v + 0.5))
    return out


def pcm(samples, bits):
    """Little-endian PCM bytes: 16-bit signed or 8-bit unsigned."""
    if bits == 16:
        return struct.pack("<%dh" % len(samples), *[max(-32768, min(32767, s)) for s in samples])
    return bytes(max(0, min(255, (s >> 8) + 128)) for s in samples)


def interleave(*channels):
    out = []
    for frame in zip(*channels):
        out.extend(frame)
    return out


# ---------------------------------------------------------------------------
# WAV files


def chunk(tag, payload, length=None):
    """A RIFF chunk; odd payloads get their pad byte.  length overrides the
    length field (for broken files)."""
    n = len(payload) if length is None else length
    pad = b"\0" if len(payload) & 1 else b""
    return tag + struct.pack("<i", n) + payload + pad


def fmt_payload(channels, rate, bits, extra=b""):
    align = channels * max(bits, 8) // 8
    return struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits) + extra


def wav(channels, rate, bits, data, before=(), after=(), fmt=None, data_length=None):
    """A WAV file: RIFF header, the chunks in `before`, "fmt ", "data" and the
    chunks in `after`."""
    body = b"WAVE"
    for c in before:
        body += c
    body += chunk(b"fmt ", fmt_payload(channels, rate, bits) if fmt is None else fmt)
    body += chunk(b"data", data, data_length)
    for c in after:
        body += c
    return b"RIFF" + struct.pack("<I", len(body)) + body


def hit_sound():
    """The default sound: a 0.12 s click of two falling tones, 22050 Hz mono."""
    rate, frames = 22050, 2646
    out = []
    for i in range(frames):
        decay = (frames - i) / frames
        v = 12000 * decay * decay * (math.sin(2 * math.pi * 660 * i / rate) +
                                     0.5 * math.sin(2 * math.pi * 1320 * i / rate))
        out.append(int(v + 0.5) if v >= 0 else -int(-v + 0.5))
    return wav(1, rate, 16, pcm(out, 16))


def test_wavs():
    """name -> bytes of every generated WAV test file."""
    files = {}
    one_second = 22050

    # Tones the recorded output is compared against.
    files["tone440.wav"] = wav(1, 22050, 16, pcm(tone(440, 22050, one_second), 16))
    files["tone1000.wav"] = wav(1, 22050, 16, pcm(tone(1000, 22050, one_second), 16))
    files["tone660_44k.wav"] = wav(1, 44100, 16, pcm(tone(660, 44100, 44100), 16))
    files["tone440_11k_8bit.wav"] = wav(1, 11025, 8, pcm(tone(440, 11025, 11025), 8))
    # Stereo: 440 Hz left, 880 Hz right; down-mixed it keeps its length.
    files["stereo_tone.wav"] = wav(2, 22050, 16, pcm(interleave(
        tone(440, 22050, one_second), tone(880, 22050, one_second)), 16))
    files["stereo_8bit.wav"] = wav(2, 22050, 8, pcm(interleave(
        tone(440, 22050, 2205), tone(440, 22050, 2205)), 8))
    # Loops and channel stealing: exact lengths in output samples.
    files["loop1000.wav"] = wav(1, 22050, 16, pcm(tone(441, 22050, 1000), 16))
    files["short_blip.wav"] = wav(1, 22050, 16, pcm(tone(2000, 22050, 2205), 16))
    files["len1024.wav"] = wav(1, 22050, 16, pcm([1000] * 1024, 16))
    files["len1025.wav"] = wav(1, 22050, 16, pcm([1000] * 1025, 16))
    files["ramp_44k.wav"] = wav(1, 44100, 16, pcm(list(range(0, 4000)), 16))
    files["ramp_11k.wav"] = wav(1, 11025, 16, pcm(list(range(0, 4000, 2)), 16))
    files["bytes_8bit.wav"] = wav(1, 22050, 8, bytes([128, 0, 255, 128]))
    files["empty_data.wav"] = wav(1, 22050, 16, b"")

    # Chunk forms: every one decodes to the same 100 samples.
    ramp = pcm([i * 100 - 5000 for i in range(100)], 16)
    files["form_plain.wav"] = wav(1, 22050, 16, ramp)
    files["form_fmt18.wav"] = wav(1, 22050, 16, ramp, fmt=fmt_payload(1, 22050, 16, b"\0\0"))
    files["form_fmt20.wav"] = wav(1, 22050, 16, ramp, fmt=fmt_payload(1, 22050, 16, b"\2\0ab"))
    files["form_odd_chunk.wav"] = wav(1, 22050, 16, ramp, before=[chunk(b"LIST", b"odd")])
    files["form_chunk_between.wav"] = wav(1, 22050, 16, ramp, before=[chunk(b"JUNK", b"1234")],
                                          after=[chunk(b"cue ", b"after-data")])
    fmt_then_fact = b"WAVE" + chunk(b"fmt ", fmt_payload(1, 22050, 16)) + \
        chunk(b"fact", struct.pack("<I", 100)) + chunk(b"LIST", b"x") + chunk(b"data", ramp)
    files["form_fact_list.wav"] = b"RIFF" + struct.pack("<I", len(fmt_then_fact)) + fmt_then_fact
    # The RIFF tags are not checked.
    files["form_bad_riff_tags.wav"] = b"RIFX\0\0\0\0WAVX" + wav(1, 22050, 16, ramp)[12:]

    # Broken headers: each must give the default sound, never a crash.
    files["bad_no_fmt.wav"] = b"RIFF\0\0\0\0WAVE" + chunk(b"data", ramp)
    files["bad_no_data.wav"] = b"RIFF\0\0\0\0WAVE" + chunk(b"fmt ", fmt_payload(1, 22050, 16))
    files["bad_4bit.wav"] = wav(1, 22050, 4, ramp)
    files["bad_24bit.wav"] = wav(1, 22050, 24, ramp)
    files["bad_0channels.wav"] = wav(0, 22050, 16, ramp)
    files["bad_3channels.wav"] = wav(3, 22050, 16, ramp)
    files["bad_data_past_end.wav"] = wav(1, 22050, 16, ramp, data_length=0x7ffffff0)
    files["bad_negative_chunk.wav"] = b"RIFF\0\0\0\0WAVE" + chunk(b"LIST", b"", -8) + \
        chunk(b"fmt ", fmt_payload(1, 22050, 16)) + chunk(b"data", ramp)
    files["bad_short_fmt.wav"] = b"RIFF\0\0\0\0WAVE" + chunk(b"fmt ", b"\1\0\1\0\x22\x56") + \
        chunk(b"data", ramp)
    files["bad_truncated.wav"] = b"RIFF\0\0"
    files["bad_zero_rate.wav"] = wav(1, 0, 16, ramp)

    # Music: a one second intro (330 Hz) and a loop (550 Hz), 22050 Hz stereo.
    files["music_intro.wav"] = wav(2, 22050, 16, pcm(interleave(
        tone(330, 22050, one_second), tone(330, 22050, one_second)), 16))
    files["music_loop.wav"] = wav(2, 22050, 16, pcm(interleave(
        tone(550, 22050, one_second), tone(550, 22050, one_second)), 16))
    # A steady quiet tone played beside a sound under test (see the tests).
    files["carrier3000.wav"] = wav(1, 22050, 16, pcm(tone(3000, 22050, 22050 * 5, 6000), 16))
    files["music_mono_11k.wav"] = wav(1, 11025, 16, pcm(tone(550, 11025, 11025), 16))
    return files


# ---------------------------------------------------------------------------
# Ogg Vorbis through ffmpeg


def encode_ogg(ffmpeg, wav_path, ogg_path, serial):
    cmd = [ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", wav_path,
           "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
           "-c:a", "libvorbis", "-q:a", "4", "-serial_offset", str(serial), "-f", "ogg", ogg_path]
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL)


def test_oggs(out_dir, ffmpeg):
    """Writes the Ogg files (from WAV files made for them) into out_dir."""
    sources = {
        "ogg_tone440": wav(1, 22050, 16, pcm(tone(440, 22050, 22050), 16)),
        "ogg_stereo": wav(2, 44100, 16, pcm(interleave(
            tone(440, 44100, 44100), tone(880, 44100, 44100)), 16)),
        "music_intro_ogg": wav(2, 22050, 16, pcm(interleave(
            tone(330, 22050, 22050), tone(330, 22050, 22050)), 16)),
        "music_loop_ogg": wav(2, 22050, 16, pcm(interleave(
            tone(550, 22050, 22050), tone(550, 22050, 22050)), 16)),
        "chain_b": wav(1, 22050, 16, pcm(tone(880, 22050, 11025), 16)),
    }
    tmp = os.path.join(out_dir, "ogg-src")
    os.makedirs(tmp, exist_ok=True)
    written = []
    for serial, (name, data) in enumerate(sorted(sources.items()), start=1):
        src = os.path.join(tmp, name + ".wav")
        with open(src, "wb") as f:
            f.write(data)
        target = os.path.join(out_dir, name + ".ogg")
        encode_ogg(ffmpeg, src, target, serial * 1000)
        written.append(name + ".ogg")
    # Two logical streams one after the other: a chained file.
    with open(os.path.join(out_dir, "ogg_chained.ogg"), "wb") as f:
        for part in ("ogg_tone440.ogg", "chain_b.ogg"):
            with open(os.path.join(out_dir, part), "rb") as p:
                f.write(p.read())
    written.append("ogg_chained.ogg")
    for name in os.listdir(tmp):
        os.remove(os.path.join(tmp, name))
    os.rmdir(tmp)
    return written


# ---------------------------------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_pak(out_dir, members):
    """A pk3 of (archive name, file in out_dir) pairs, deflated, with fixed
    dates, so that streams can be tested for reading from inside a pak."""
    path = os.path.join(out_dir, "sounds.pk3")
    with zipfile.ZipFile(path, "w") as z:
        for arcname, name in members:
            with open(os.path.join(out_dir, name), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(arcname, date_time=(2000, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return "sounds.pk3"


def write_manifest(out_dir, names):
    lines = []
    for name in sorted(names):
        with open(os.path.join(out_dir, name), "rb") as f:
            lines.append("%s %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))
    with open(os.path.join(out_dir, "manifest.txt"), "w") as f:
        f.writelines(lines)


def main(argv):
    if len(argv) >= 3 and argv[1] == "sample":
        write(os.path.join(argv[2], "sound", "feedback", "hit.wav"), hit_sound())
        return 0
    if len(argv) >= 3 and argv[1] == "tests":
        out_dir = argv[2]
        os.makedirs(out_dir, exist_ok=True)
        names = []
        for name, data in test_wavs().items():
            write(os.path.join(out_dir, name), data)
            names.append(name)
        write(os.path.join(out_dir, "hit.wav"), hit_sound())
        names.append("hit.wav")
        ffmpeg = argv[3] if len(argv) >= 4 else ""
        members = [("sound/pak/form_plain.wav", "form_plain.wav")]
        if ffmpeg and os.path.exists(ffmpeg):
            names += test_oggs(out_dir, ffmpeg)
            members.append(("sound/pak/ogg_tone440.ogg", "ogg_tone440.ogg"))
        names.append(write_pak(out_dir, members))
        write_manifest(out_dir, names)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
