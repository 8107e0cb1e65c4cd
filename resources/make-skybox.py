#!/usr/bin/env python3
"""Draws the world viewer's sky: resources/Skybox/{right,left,top,bottom,front,back}.jpg.

A calm day sky of this project's own making: deep blue at the zenith paling to a hazy horizon, the
soft glow of a sun standing 30 degrees high, a few thin clouds, and below the horizon a calm sea
darkening towards the nadir. Every pixel is computed from the direction it shows on the cube
(OpenGL's cube-map convention, y up), so the six faces meet without seams.

Only the Python standard library is used: the script carries its own baseline JPEG encoder (4:4:4,
the example Huffman tables of the JPEG standard), so the pictures can be drawn again on any machine:
python3 resources/make-skybox.py (about a minute).
"""
import math
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "Skybox"
SIZE = 512
QUALITY = 85

# The faces in the viewer's upload order (+X, -X, +Y, -Y, +Z, -Z) with the direction of the texel at
# face coordinates (sc, tc) in [-1, 1]; row 0 of a picture is tc = -1.
FACES = [
    ("right", lambda sc, tc: (1.0, -tc, -sc)),
    ("left", lambda sc, tc: (-1.0, -tc, sc)),
    ("top", lambda sc, tc: (sc, 1.0, tc)),
    ("bottom", lambda sc, tc: (sc, -1.0, -tc)),
    ("front", lambda sc, tc: (sc, -tc, 1.0)),
    ("back", lambda sc, tc: (-sc, -tc, -1.0)),
]

ZENITH = (62.0, 118.0, 196.0)
HORIZON = (196.0, 218.0, 236.0)
SEA_HORIZON = (150.0, 178.0, 198.0)
SEA_DEEP = (18.0, 52.0, 84.0)
SUN_TINT = (255.0, 246.0, 222.0)
CLOUD = (246.0, 248.0, 252.0)
SUN_ELEVATION = math.radians(30.0)
SUN_AZIMUTH = math.radians(40.0)
SUN = (math.cos(SUN_ELEVATION) * math.cos(SUN_AZIMUTH), math.sin(SUN_ELEVATION),
       math.cos(SUN_ELEVATION) * math.sin(SUN_AZIMUTH))


def mix(a, b, w):
    return tuple(x + (y - x) * w for x, y in zip(a, b))


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3.0 - 2.0 * t)


def lattice(ix, iy, iz):
    """A fixed pseudo-random value in [0, 1) for each integer lattice point."""
    h = (ix * 374761393 + iy * 668265263 + iz * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def value_noise(x, y, z):
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - ix, y - iy, z - iz
    fx, fy, fz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)

    def edge(j, k):
        a = lattice(ix, iy + j, iz + k)
        return a + (lattice(ix + 1, iy + j, iz + k) - a) * fx

    y0 = edge(0, 0) + (edge(1, 0) - edge(0, 0)) * fy
    y1 = edge(0, 1) + (edge(1, 1) - edge(0, 1)) * fy
    return y0 + (y1 - y0) * fz


def clouds(d):
    """Cloud cover in [0, 1] for a direction above the horizon: noise on the direction itself, with
    the layer stretched along the horizon so that the clouds lie in flat streaks."""
    x, y, z = d[0] * 2.2, d[1] * 5.0, d[2] * 2.2
    total, amp, norm = 0.0, 1.0, 0.0
    for octave in range(4):
        total += amp * value_noise(x + 17.3 * octave, y, z - 9.1 * octave)
        norm += amp
        amp *= 0.5
        x, y, z = x * 2.03, y * 2.03, z * 2.03
    return smoothstep(0.56, 0.78, total / norm)


def sky(d):
    x, y, z = d
    n = math.sqrt(x * x + y * y + z * z)
    d = (x / n, y / n, z / n)
    elevation = math.asin(max(-1.0, min(1.0, d[1])))
    e = elevation / (math.pi / 2)
    if e >= 0.0:
        c = mix(HORIZON, ZENITH, e ** 0.55)
        cos_sun = d[0] * SUN[0] + d[1] * SUN[1] + d[2] * SUN[2]
        angle = math.acos(max(-1.0, min(1.0, cos_sun)))
        glow = 0.75 * math.exp(-(angle / 0.12) ** 2) + 0.25 * math.exp(-(angle / 0.6) ** 2)
        c = mix(c, SUN_TINT, min(1.0, glow))
        cover = clouds(d) * smoothstep(0.0, 0.12, e)
        c = mix(c, mix(CLOUD, c, 0.25 * e), cover * 0.85)
    else:
        c = mix(SEA_HORIZON, SEA_DEEP, (-e) ** 0.45)
    # The sea's haze meets the sky's horizon over a degree.
    w = smoothstep(-0.012, 0.012, e)
    if 0.0 < w < 1.0:
        c = mix(mix(SEA_HORIZON, SEA_DEEP, abs(e) ** 0.45), mix(HORIZON, ZENITH, abs(e) ** 0.55), w)
    return tuple(min(255, max(0, int(round(v)))) for v in c)


def draw_face(direction):
    pixels = []
    for row in range(SIZE):
        tc = 2.0 * (row + 0.5) / SIZE - 1.0
        pixels.append([sky(direction(2.0 * (col + 0.5) / SIZE - 1.0, tc)) for col in range(SIZE)])
    return pixels


# --- Baseline JPEG ---------------------------------------------------------------------------------

LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69,
          56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104,
          113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99,
            99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA])
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], [
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
    0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
    0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA])


def zigzag():
    """Natural (row-major) index of each coefficient in zig-zag order."""
    order = sorted(((r + c, r if (r + c) % 2 else c, r * 8 + c) for r in range(8) for c in range(8)))
    return [k for _, _, k in order]


ZIGZAG = zigzag()
DCT = [[(math.sqrt(0.5) if u == 0 else 1.0) * 0.5 * math.cos((2 * x + 1) * u * math.pi / 16)
        for x in range(8)] for u in range(8)]


def scaled(table):
    s = 5000 // QUALITY if QUALITY < 50 else 200 - 2 * QUALITY
    return [min(255, max(1, (q * s + 50) // 100)) for q in table]


def huffman_codes(spec):
    """Canonical codes {symbol: (code, length)} of a (counts, symbols) table."""
    counts, symbols = spec
    assert sum(counts) == len(symbols) == len(set(symbols))
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            self.n -= 8
            byte = (self.acc >> self.n) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def encode_block(block, quant, dc_codes, ac_codes, previous, bits):
    """Transforms, quantises and writes one 8x8 block (values centred on 0); returns its DC."""
    rows = [[sum(DCT[u][x] * block[y * 8 + x] for x in range(8)) for u in range(8)] for y in range(8)]
    coeff = [sum(DCT[v][y] * rows[y][u] for y in range(8)) for v in range(8) for u in range(8)]
    q = [int(round(coeff[k] / quant[k])) for k in ZIGZAG]
    diff = q[0] - previous
    size = abs(diff).bit_length()
    bits.put(*dc_codes[size])
    if size:
        bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
    last = max((k for k in range(1, 64) if q[k]), default=0)
    run = 0
    for k in range(1, last + 1):
        if q[k] == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*ac_codes[0xF0])
            run -= 16
        size = abs(q[k]).bit_length()
        bits.put(*ac_codes[(run << 4) | size])
        bits.put(q[k] if q[k] > 0 else q[k] + (1 << size) - 1, size)
        run = 0
    if last < 63:
        bits.put(*ac_codes[0x00])
    return q[0]


def segment(marker, payload):
    return struct.pack(">HH", marker, len(payload) + 2) + payload


def jpeg(pixels):
    height, width = len(pixels), len(pixels[0])
    assert width % 8 == 0 and height % 8 == 0
    lq, cq = scaled(LUMA_Q), scaled(CHROMA_Q)
    planes = [[], [], []]
    for row in pixels:
        for plane in planes:
            plane.append([])
        for r, g, b in row:
            planes[0][-1].append(0.299 * r + 0.587 * g + 0.114 * b - 128.0)
            planes[1][-1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
            planes[2][-1].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    tables = [(lq, huffman_codes(DC_LUMA), huffman_codes(AC_LUMA)),
              (cq, huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA)),
              (cq, huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA))]
    bits = BitWriter()
    dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [planes[c][by + y][bx + x] for y in range(8) for x in range(8)]
                quant, dc_codes, ac_codes = tables[c]
                dc[c] = encode_block(block, quant, dc_codes, ac_codes, dc[c], bits)
    bits.flush()

    out = bytearray(b"\xff\xd8")
    out += segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for ident, table in ((0, lq), (1, cq)):
        out += segment(0xFFDB, bytes([ident]) + bytes(table[k] for k in ZIGZAG))
    out += segment(0xFFC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for kind, spec in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        out += segment(0xFFC4, bytes([kind]) + bytes(spec[0]) + bytes(spec[1]))
    out += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.out
    out += b"\xff\xd9"
    return bytes(out)


def main():
    OUT.mkdir(exist_ok=True)
    for name, direction in FACES:
        data = jpeg(draw_face(direction))
        (OUT / (name + ".jpg")).write_bytes(data)
        print(f"{name}.jpg: {len(data)} bytes")


if __name__ == "__main__":
    main()
