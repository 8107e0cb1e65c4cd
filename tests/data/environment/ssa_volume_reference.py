#!/usr/bin/env python3
"""Independent reference values for the elastic volume-scattering tests of the small-slope bottom.

Evaluates the volume-scattering strength of an elastic sediment half-space with power-law
fluctuations of density and moduli in plain Python (cmath only), written separately from the C++
code, and prints the values the tests compare against. The mode-converting channels (P->S, S->P)
enter with a minus sign, and the shear coefficient of the S->S channel carries 2 a_t^2 on both
products. Run: python3 ssa_volume_reference.py
"""
import cmath
import math

# name: (compressional ratio, shear ratio, compressional loss, shear loss, density, w3, coefficients)
SEDIMENTS = {
    "Rough Rock": (2.3, 1.3, 0.00174, 0.085, 2.5, 0.0002, (1, 3, 4)),
    "Fine Sand": (1.1072, 0.002, 0.01602, 1.0, 1.451, 0.000359, (1, 0, 0)),
}


def volume(name, ti_deg, ts_deg, phi_deg, f, gamma3=3.0, mu=1.0, c=1500.0):
    nup, nut, dp, dt, rho, w3, v = SEDIMENTS[name]
    ap = nup / complex(1, dp)
    at = nut / complex(1, dt)
    k = 2 * math.pi * f / c
    ti, ts, ph = (math.radians(x) for x in (ti_deg, ts_deg, phi_deg))
    ci, si, cs, ss = math.cos(ti), math.sin(ti), math.cos(ts), math.sin(ts)
    cp, sp = math.cos(ph), math.sin(ph)

    def vert(a, cosine):
        return cmath.sqrt(1 / a**2 - cosine**2)

    Ppi, Pti, Pps, Pts = vert(ap, ci), vert(at, ci), vert(ap, cs), vert(at, cs)
    Ci, Cs = 2 * at**2 * ci**2 - 1, 2 * at**2 * cs**2 - 1
    Si, Ss = cmath.sqrt(1 - Ci**2), cmath.sqrt(1 - Cs**2)
    Zi = rho * si * (Si**2 / Pti + Ci**2 / Ppi)
    Zs = rho * ss * (Ss**2 / Pts + Cs**2 / Pps)
    Gi, Gs = (Zi - 1) / (Zi + 1), (Zs - 1) / (Zs + 1)
    Tpi, Tti = Ci * si / Ppi * (1 - Gi), Si * si / Pti * (1 - Gi)
    Tps, Tts = Cs * ss / Pps * (1 - Gs), Ss * ss / Pts * (1 - Gs)

    def dot(a, b):
        return sum(x * y for x, y in zip(a, b))

    dpi, dti, eti = (ci, 0, -Ppi), (ci, 0, -Pti), (Pti, 0, ci)
    dps, dts, ets = (cp * cs, sp * cs, Pps), (cp * cs, sp * cs, Pts), (-Pts * cp, -Pts * sp, cs)
    X = [Tpi * Tps, -Tti * Tps, -Tpi * Tts, Tti * Tts]
    Kz = [k * (Ppi + Pps), k * (Pti + Pps), k * (Ppi + Pts), k * (Pti + Pts)]
    H = [
        4 * at**2 * (dot(dpi, dps) ** 2 - 1 / ap**4),
        -4 * at**2 * dot(eti, dps) * dot(dti, dps),
        4 * at**2 * dot(dpi, ets) * dot(dpi, dts),
        -2 * at**2 * (dot(dti, dts) * dot(eti, ets) + dot(dti, ets) * dot(eti, dts)),
    ]
    R = [
        1 / ap**2 - dot(dpi, dps) + H[0] / 2,
        dot(eti, dps) + H[1] / 2,
        -dot(dpi, ets) + H[2] / 2,
        dot(eti, ets) + H[3] / 2,
    ]
    B = [2 / ap**2, 0, 0, 0]
    # The coefficient matrix is v v^T: the contraction is (v . t_a) conj(v . t_b).
    A = [X[a] * (v[0] * R[a] + v[1] * B[a] + v[2] * H[a]) for a in range(4)]
    eps = 0.001 * k
    kh2 = (k * (cp * cs - ci)) ** 2 + (k * sp * cs) ** 2
    total = 0.0
    for a in range(4):
        for b in range(4):
            dz = (Kz[a] + Kz[b].conjugate()) / 2
            spectrum = w3 / (mu**2 * kh2 + dz**2 + eps**2) ** (gamma3 / 2)
            total += (A[a] * A[b].conjugate() * spectrum / (Kz[a] - Kz[b].conjugate())).imag
    return -(math.pi / 2) * k**4 * rho**2 * total


if __name__ == "__main__":
    for geometry in [(30, 30, 180, 30000), (20, 50, 60, 30000), (45, 70, 120, 30000), (60, 20, 30, 30000)]:
        s = volume("Rough Rock", *geometry)
        db = 10 * math.log10(s) if s > 0 else float("nan")
        print("Rough Rock", geometry, repr(s), "%.3f dB" % db)
    for geometry in [(30, 30, 180, 30000), (45, 70, 120, 30000)]:
        print("Fine Sand", geometry, repr(volume("Fine Sand", *geometry)))
