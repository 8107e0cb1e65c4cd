#!/usr/bin/env python3
"""Draws TALVORIN's logo images (PNG, RGBA) into resources/embedded/logos.

The artwork is the program's own: a transducer dot sending three sonar arcs across a
round dark-blue badge; the viewer logos draw the same badge as the lenses of a pair of
glasses or of a monocle. Only the Python standard library is used (zlib writes the PNG
data), so the images can be drawn again on any machine: python3 resources/make-logos.py
"""
import math
import os
import struct
import zlib

NAVY = (11, 37, 69)
BLUE = (30, 144, 255)
WHITE = (245, 245, 245)
RIM = (120, 160, 200)


def png_bytes(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def badge(u, v):
    """Colour and coverage of the badge at (u, v) in [-1, 1]^2, or None outside it."""
    r = math.hypot(u, v)
    if r > 1.0:
        return None
    if r > 0.9:
        return RIM
    # Transducer dot on the left, arcs opening to the right.
    dx, dy = u + 0.55, v
    d = math.hypot(dx, dy)
    if d < 0.14:
        return WHITE
    angle = math.atan2(dy, dx)
    if abs(angle) < 0.75:
        for radius in (0.42, 0.72, 1.02):
            if abs(d - radius) < 0.07:
                return BLUE
    return NAVY


def render(width, height, shade, samples=4):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = x + (sx + 0.5) / samples
                    py = y + (sy + 0.5) / samples
                    colour = shade(px / width, py / height)
                    if colour is not None:
                        cover += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / cover)) for c in acc) + (int(round(255 * cover / samples**2)),))
        rows.append(row)
    return png_bytes(width, height, rows)


def logo(fx, fy):
    return badge(2 * fx - 1, 2 * fy - 1)


def glasses(fx, fy):
    # Two badges (lenses) joined by a bridge; the image is twice as wide as high.
    for cx in (0.25, 0.75):
        u, v = (fx - cx) * 4.4, (fy - 0.5) * 2.2
        colour = badge(u, v)
        if colour is not None:
            return colour
    if abs(fy - 0.42) < 0.04 and 0.45 < fx < 0.55:
        return RIM
    return None


def monocle(fx, fy):
    # One lens with a chain hanging from its lower right.
    colour = badge((fx - 0.42) * 2.4, (fy - 0.42) * 2.4)
    if colour is not None:
        return colour
    t = fx - 0.72
    if 0 <= t <= 0.26 and abs(fy - (0.72 + 0.9 * t * t * 4)) < 0.025:
        return RIM
    return None


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "embedded", "logos")
    os.makedirs(out, exist_ok=True)
    images = {
        "TALVORIN-Small.png": (64, 64, logo),
        "TALVORIN-Large.png": (256, 256, logo),
        "TALVORIN 16x16.png": (16, 16, logo),
        "TALVORIN 32x32.png": (32, 32, logo),
        "TALVORIN-Viewer-Glasses.png": (128, 64, glasses),
        "TALVORIN-Viewer-Monocle.png": (64, 64, monocle),
    }
    for name, (w, h, shade) in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(render(w, h, shade))


if __name__ == "__main__":
    main()
