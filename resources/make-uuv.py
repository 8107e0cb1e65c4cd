#!/usr/bin/env python3
"""Writes resources/UUV.stl: the world viewer's sonar vehicle, this project's own mesh.

A torpedo-shaped body of revolution about the x axis, nose at +x, 1.5 m long with a radius of
0.15 m, with four tail fins and a propeller shroud; metres, binary STL. The model's up axis is z.

Run from the repository root: python3 resources/make-uuv.py
"""
import math
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "UUV.stl"
LENGTH = 1.5
RADIUS = 0.15
SEGMENTS = 32


def profile():
    """(x, r) from the nose tip to the tail, x from +L/2 to -L/2."""
    pts = []
    nose = 0.3
    for k in range(9):
        t = k / 8
        x = LENGTH / 2 - nose * (1 - t)
        r = RADIUS * math.sqrt(max(0.0, 1 - (1 - t) ** 2))
        pts.append((x, r))
    tail_start = -LENGTH / 2 + 0.35
    pts.append((tail_start, RADIUS))
    for k in range(1, 7):
        t = k / 6
        pts.append((tail_start - 0.35 * t, RADIUS * (1 - 0.75 * t)))
    pts.append((-LENGTH / 2, 0.0))
    return pts


def ring(x, r, phi):
    return (x, r * math.sin(phi), r * math.cos(phi))


def normal(a, b, c):
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(c * c for c in n))
    return tuple(c / length for c in n) if length > 0 else (0.0, 0.0, 0.0)


def body(tris):
    pts = profile()
    for (x0, r0), (x1, r1) in zip(pts, pts[1:]):
        for j in range(SEGMENTS):
            p0 = 2 * math.pi * j / SEGMENTS
            p1 = 2 * math.pi * (j + 1) / SEGMENTS
            a, b, c, d = ring(x0, r0, p0), ring(x1, r1, p0), ring(x1, r1, p1), ring(x0, r0, p1)
            # Outward winding for a profile running towards -x.
            if r0 > 0 or r1 > 0:
                if r0 > 0:
                    tris.append((a, c, b))
                if r1 > 0:
                    tris.append((a, d, c))


def box(tris, centre, size):
    cx, cy, cz = centre
    hx, hy, hz = (s / 2 for s in size)
    v = [(cx + sx * hx, cy + sy * hy, cz + sz * hz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    for a, b, c, d in faces:
        tris.append((v[a], v[b], v[c]))
        tris.append((v[a], v[c], v[d]))


def fins(tris):
    x = -LENGTH / 2 + 0.2
    span = 0.12
    for dy, dz in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        centre = (x, dy * (RADIUS * 0.8 + span / 2), dz * (RADIUS * 0.8 + span / 2))
        size = (0.16, span if dy else 0.01, span if dz else 0.01)
        box(tris, centre, size)


def main():
    tris = []
    body(tris)
    fins(tris)
    with open(OUT, "wb") as f:
        f.write(b"TALVORIN vehicle model".ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for a, b, c in tris:
            f.write(struct.pack("<3f", *normal(a, b, c)))
            for p in (a, b, c):
                f.write(struct.pack("<3f", *p))
            f.write(struct.pack("<H", 0))
    print(f"{OUT}: {len(tris)} triangles")


if __name__ == "__main__":
    main()
