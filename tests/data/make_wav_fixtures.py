#!/usr/bin/env python3
"""Writes the small WAV fixtures of the output and platform tests (run from any folder)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return cid + struct.pack("<I", len(payload)) + payload + pad


def fmt_chunk(tag, channels, rate, bits):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits))


def wav(tag, channels, rate, bits, data, extra=b"", data_size=None):
    size = len(data) if data_size is None else data_size
    body = b"WAVE" + fmt_chunk(tag, channels, rate, bits) + extra + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(folder, name, content):
    path = os.path.join(HERE, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


# 16-bit PCM, stereo: frames (-32768, 16384), (0, -16384), (32767, 1).
pcm16_stereo = struct.pack("<6h", -32768, 16384, 0, -16384, 32767, 1)
write("output", "pcm16_stereo.wav", wav(1, 2, 8000, 16, pcm16_stereo))
# 16-bit PCM, mono: 8192, -8192, 0, 4096.
write("output", "pcm16_mono.wav", wav(1, 1, 11025, 16, struct.pack("<4h", 8192, -8192, 0, 4096)))
# 32-bit float, mono: 0.5, -0.25, 1.0.
write("output", "float32_mono.wav", wav(3, 1, 44100, 32, struct.pack("<3f", 0.5, -0.25, 1.0)))
# 64-bit float, stereo: frames (0.1, -0.2), (0.3, 0.4).
write("output", "float64_stereo.wav", wav(3, 2, 20000, 64, struct.pack("<4d", 0.1, -0.2, 0.3, 0.4)))
# As written by other tools: a "fact" chunk of odd size 3 (with its pad byte) and a LIST/INFO of
# another size before the data, stereo 16-bit frames (16384, -16384), (-32768, 0).
extra = chunk(b"fact", b"\x01\x02\x03") + chunk(b"LIST", b"INFO" + chunk(b"ISFT", b"tool 1.0\0"))
write("output", "odd_chunk.wav",
      wav(1, 2, 48000, 16, struct.pack("<4h", 16384, -16384, -32768, 0), extra))
# The data chunk declares 4000 bytes but the file ends after 8.
write("output", "truncated.wav", wav(3, 2, 20000, 32, struct.pack("<2f", 0.5, 0.5), data_size=4000))

# User transmit signals: 100 stereo float frames at 20 kHz, (k / 100, -k / 200); and a mono file.
frames = b"".join(struct.pack("<2f", k / 100.0, -k / 200.0) for k in range(100))
write("platform", "user_signal_stereo.wav", wav(3, 2, 20000, 32, frames))
write("platform", "user_signal_mono.wav",
      wav(3, 1, 20000, 32, b"".join(struct.pack("<f", math.sin(k / 3.0)) for k in range(10))))
