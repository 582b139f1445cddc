#!/usr/bin/env python3
"""Writes one PCM WAV/BWF file described by a JSON object, with the standard library only.

Usage: make_render_wav.py OUT.wav '{"channels": 4, ...}'

Keys (all optional): channels (4), rate (48000), bits (16/24/32, default 24), frames (4800),
signal ("noise" | "zero" | "impulse", default noise: deterministic, about -14 dBFS, repeating every `period`
frames, default 48000, so long files are quick to make; peak `amplitude`, default 0.2 of full scale; impulse: half scale on channel
`impulse_channel` (0) at frame 0, silence elsewhere), seed (1),
plane_wave (see below; replaces signal),
bext {"description", "originator", "history"} (no "bext" chunk when absent),
ixml (text of the iXML chunk; none when absent), cues ([[identifier, offset, label], ...]: "cue " chunk
and LIST/adtl "labl" chunks).

plane_wave {"encoding", "position", "azimuth", "elevation", "tones", "click"}: four channels holding one plane wave
of signal s(n) from (azimuth, elevation) in degrees (azimuth from the front towards the left, elevation upwards;
X front, Y left, Z up). s(n) is the sum of sin(2 pi f n / rate + phase) * gain over `tones` ([[f, gain, phase],
...]) plus `click` ([frame, value]: one sample). encoding:
  "fuma"    (s / sqrt 2, s x, s y, s z)
  "ambix"   (s, s y, s z, s x): ACN order, W unscaled
  "aformat" capsules (a, b, c, d) of a tetrahedral microphone held as `position` says ("upright",
            "upside down", "endfire", "endfire invert"), each an ideal cardioid s * sqrt(3) / 4 * (1 + d . u) for
            capsule direction d and source direction u; the gain makes a + b - c - d give s x for the upright
            microphone. Capsule directions (F front, L left, U up; B, R, D their opposites):
              upright        a FLU, b FRD, c BLD, d BRU
              upside down    a FRD, b FLU, c BRU, d BLD  (upright turned 180 degrees about the front axis)
              endfire        a FLD, b BRD, c BLU, d FRU  (upright with its top turned to the front)
              endfire invert a FRU, b BLU, c BRD, d FLD  (endfire turned 180 degrees about the front axis)
Samples are rounded to the nearest step of the bit depth.
"""

import json
import math
import random
import struct
import sys


def chunk(cid, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return cid + struct.pack("<I", len(payload)) + payload + pad


def fixed(text, size):
    raw = text.encode("utf-8")[:size]
    return raw + b"\0" * (size - len(raw))


def bext_chunk(b):
    payload = fixed(b.get("description", ""), 256) + fixed(b.get("originator", ""), 32) + fixed("", 32)
    payload += fixed("2024-05-01", 10) + fixed("12:34:56", 8) + struct.pack("<II", 0, 0) + struct.pack("<H", 1)
    payload += b"\0" * 64 + b"\0" * 10 + b"\0" * 180
    payload += b.get("history", "").encode("utf-8")
    return chunk(b"bext", payload)


def cue_chunks(cues):
    cue = struct.pack("<I", len(cues))
    labels = b"adtl"
    for ident, offset, label in cues:
        cue += struct.pack("<II4sIII", ident, offset, b"data", 0, 0, offset)
        labels += chunk(b"labl", struct.pack("<I", ident) + label.encode("utf-8") + b"\0")
    return chunk(b"cue ", cue) + chunk(b"LIST", labels)


CAPSULES = {
    "upright": ["FLU", "FRD", "BLD", "BRU"],
    "upside down": ["FRD", "FLU", "BRU", "BLD"],
    "endfire": ["FLD", "BRD", "BLU", "FRU"],
    "endfire invert": ["FRU", "BLU", "BRD", "FLD"],
}
AXIS_SIGNS = {"F": 1, "B": -1, "L": 1, "R": -1, "U": 1, "D": -1}


def plane_wave_channels(wave, rate, n):
    """The four channel values of frame n as floats."""
    s = sum(g * math.sin(2 * math.pi * f * n / rate + p) for f, g, p in wave.get("tones", []))
    click = wave.get("click")
    if click is not None and click[0] == n:
        s += click[1]
    a, e = math.radians(wave["azimuth"]), math.radians(wave["elevation"])
    u = (math.cos(a) * math.cos(e), math.sin(a) * math.cos(e), math.sin(e))
    encoding = wave["encoding"]
    if encoding == "fuma":
        return [s / math.sqrt(2), s * u[0], s * u[1], s * u[2]]
    if encoding == "ambix":
        return [s, s * u[1], s * u[2], s * u[0]]
    gains = []
    for name in CAPSULES[wave["position"]]:
        d = [AXIS_SIGNS[letter] / math.sqrt(3) for letter in name]
        gains.append(s * math.sqrt(3) / 4 * (1 + sum(di * ui for di, ui in zip(d, u))))
    return gains


def plane_wave_bytes(layout):
    bits = layout.get("bits", 24)
    rate = layout.get("rate", 48000)
    width = bits // 8
    full = 1 << (bits - 1)
    out = bytearray()
    for n in range(layout.get("frames", 4800)):
        for v in plane_wave_channels(layout["plane_wave"], rate, n):
            q = max(-full, min(full - 1, int(round(v * full))))
            out += struct.pack("<i", q)[:width]
    return bytes(out)


def sample_bytes(layout):
    if "plane_wave" in layout:
        return plane_wave_bytes(layout)
    channels = layout.get("channels", 4)
    bits = layout.get("bits", 24)
    frames = layout.get("frames", 4800)
    period = min(frames, layout.get("period", 48000))
    rng = random.Random(layout.get("seed", 1))
    width = bits // 8
    full = 1 << (bits - 1)
    amplitude = int((full - 1) * layout.get("amplitude", 0.2))
    if layout.get("signal", "noise") == "zero":
        return b"\0" * (frames * channels * width)
    if layout.get("signal") == "impulse":
        first = [0] * channels
        first[layout.get("impulse_channel", 0)] = full // 2
        head = b"".join(struct.pack("<i", v)[:width] for v in first)
        return head + b"\0" * ((frames - 1) * channels * width)
    values = [rng.randint(-amplitude, amplitude) for _ in range(period * channels)]
    one = b"".join(struct.pack("<i", v)[:width] if width != 2 else struct.pack("<h", v) for v in values)
    repeats, rest = divmod(frames, period)
    return one * repeats + one[: rest * channels * width]


def main():
    out, layout = sys.argv[1], json.loads(sys.argv[2])
    channels = layout.get("channels", 4)
    rate = layout.get("rate", 48000)
    bits = layout.get("bits", 24)
    align = channels * bits // 8
    body = b"WAVE" + chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))
    if "bext" in layout:
        body += bext_chunk(layout["bext"])
    if layout.get("ixml") is not None:
        body += chunk(b"iXML", layout["ixml"].encode("utf-8"))
    if layout.get("cues"):
        body += cue_chunks(layout["cues"])
    body += chunk(b"data", sample_bytes(layout))
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
