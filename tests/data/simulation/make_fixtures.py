#!/usr/bin/env python3
"""Writes the expected ray and eigenray files of the whole-program runs from closed forms.

Ray file (ray_run.cfg): a fan of -10, 0 and 10 degrees from 20 m depth in 40 m of isovelocity water
(1500 m/s) between mirror boundaries, ranges 0 to 200 m in 50 m steps. A straight ray of angle t from
depth z0 lies at depth z0 + r tan t; reflected at a flat boundary its unfolded path length to range r is
r / cos t. The ray writer prints the point where a ray meets a boundary in place of the grid range it was
heading for, then continues from there to the next grid range with the vertical direction reversed.
Columns: range, depth, surface bounces, bottom bounces, slowness, slowness cos t, slowness sin t, time,
path length; numbers in C's %g form.

Eigenray file (eigenray_run.cfg): the one direct path from (0, 0, 10) to (100, 0, 20) in 1500 m/s water
without absorption: length sqrt(100^2 + 10^2), time length / 1500, amplitude 1 / length, launch and
arrival angle atan2(10, 100).
"""
import math

C = 1500.0
S = 1.0 / C


def g(x):
    return "%g" % x


def ray_lines():
    lines = []
    z0, depth = 20.0, 40.0
    for deg in (-10.0, 0.0, 10.0):
        t = math.radians(deg)
        tan, cos, sin = math.tan(t), math.cos(t), math.sin(t)
        # Range where the ray meets its boundary (only the tilted rays do, before 200 m).
        hit = None if deg == 0 else (z0 if deg < 0 else depth - z0) / abs(tan)
        points = [(r, z0 + r * tan, 0, 0, sin) for r in (0.0, 50.0, 100.0)]
        if hit is None:
            points += [(r, z0, 0, 0, sin) for r in (150.0, 200.0)]
        else:
            boundary = 0.0 if deg < 0 else depth
            srf, btm = (1, 0) if deg < 0 else (0, 1)
            points.append((hit, boundary, srf, btm, sin))
            points.append((200.0, boundary - (200.0 - hit) * tan, srf, btm, -sin))
        for r, z, ns, nb, s in points:
            length = r / cos
            lines.append(" ".join([g(r), g(z), str(ns), str(nb), g(S), g(S * cos), g(S * s),
                                   g(length / C), g(length)]))
    return lines


def eigenray_lines():
    r, dz = 100.0, 10.0
    length = math.hypot(r, dz)
    angle = math.atan2(dz, r)
    return ["0 0 100 20 % f % f % f % f 0 0 % e % f % f % f 0 0 10"
            % (length, length / C, angle, angle, 1.0 / length, 0.0, 0.0, 0.0)]


with open("ray_run_expected.txt", "w") as f:
    f.write("\n".join(ray_lines()) + "\n")
with open("eigenray_run_expected.txt", "w") as f:
    f.write("\n".join(eigenray_lines()) + "\n")
