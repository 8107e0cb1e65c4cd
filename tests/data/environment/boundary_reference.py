#!/usr/bin/env python3
"""Independent reference values for the boundary-model tests.

Evaluates the TR 9407 sea-floor and sea-surface formulas and the bistatic surface model in plain
Python (math/cmath only), written separately from the C++ code, and prints the values the tests
compare against. Run: python3 boundary_reference.py
"""
import cmath
import math

PI = math.pi

SEDIMENTS = {
    # name: (density, speed ratio, loss, volume parameter, spectral exponent, spectral strength)
    "Rough Rock": (2.5, 2.5, 0.01374, 0.002, 3.25, 2.0693e-09),
    "Fine Sand": (1.451, 1.1072, 0.01602, 0.002, 3.25, 2.715e-11),
    "Sandy Silt": (1.169, 0.9999, 0.01261, 0.002, 3.25, 5.18e-12),
    "Clay": (1.145, 0.98, 0.00148, 0.001, 3.25, 5.18e-12),
}


class TR9407Bottom:
    h0 = 0.01

    def __init__(self, name):
        self.rho, self.nu, self.delta, self.sigma2, self.gamma, self.w2 = SEDIMENTS[name]
        self.alpha = self.gamma / 2 - 1
        kappa = complex(1 / self.nu, self.delta / self.nu)
        self.kappa2 = kappa * kappa
        a = self.alpha
        self.ch2 = (2 * PI * self.w2 * math.gamma(2 - a) * 2 ** (-2 * a)
                    / (self.h0 ** self.gamma * a * (1 - a) * math.gamma(1 + a)))
        self.a_alpha = (8 * a * a * math.gamma(0.5 + 1 / (2 * a))
                        / (math.gamma(1 / (2 * a)) * math.gamma(0.5) * math.gamma(1 / a))) ** (2 * a)

    def qc(self, k):
        return 2 ** (1 - 2 * self.alpha) * self.ch2 * k ** (2 * (1 - self.alpha))

    def P(self, t):
        return cmath.sqrt(self.kappa2 - math.cos(t) ** 2)

    def R(self, t):
        z = self.rho * math.sin(abs(t)) / self.P(t)
        return (z - 1) / (z + 1)

    def Y(self, t):
        num = self.rho ** 2 + (self.rho - 1) ** 2 * math.cos(t) ** 2 - self.kappa2
        return num / (self.rho * math.sin(abs(t)) + self.P(t)) ** 2

    def slope(self, k):
        a = self.alpha
        s2 = ((2 * PI * self.w2 * self.h0 ** (-self.gamma)) ** (1 / a) * (k * k / a) ** ((1 - a) / a)
              / (2 * (1 - a)))
        return math.sqrt(s2)

    @staticmethod
    def shadow(t, s):
        x = math.tan(abs(t)) / s
        if x == 0:
            x, e = 1e-16, math.exp(-1e-32)
        else:
            e = math.exp(-x * x)
        L = (e / math.sqrt(PI) - (1 - math.erf(x)) * x) / (4 * x)
        return (1 - math.exp(-2 * L)) / (2 * L) if L > 0.01 else 1.0

    def avg(self, k, t, f):
        d = 1.224745 * self.slope(k)
        clamp = lambda v: min(max(v, PI / 180), PI / 2)
        t = abs(t)
        return (0.29541 * f(k, clamp(t - d)) + 1.181636 * f(k, clamp(t)) + 0.29541 * f(k, clamp(t + d))) / math.sqrt(PI)

    def kirchhoff(self, k, t):
        t = abs(t)
        sn, cs = (1.0, 6.123233995736766e-17) if t > PI / 2 else (math.sin(t), math.cos(t))
        a, q, aa = self.alpha, self.qc(k), self.a_alpha
        r2 = abs(self.R(PI / 2)) ** 2
        return (q * math.gamma(1 / a) * aa ** (0.5 + 1 / (2 * a)) * r2 / (2 * a)
                / (8 * PI * (cs ** (4 * a) + aa * q * q * sn ** 4) ** ((1 + a) / (2 * a))))

    def perturb(self, k, t):
        y = abs(self.Y(abs(t)))
        return (4 * k ** 4 * math.sin(abs(t)) ** 4 * y * y * self.w2
                * (self.h0 * k * math.sqrt(4 * math.cos(t) ** 2 + 0.01)) ** (-self.gamma))

    def composite(self, k, t):
        return self.avg(k, t, self.perturb) * self.shadow(t, self.slope(k))

    def medium(self, k, t):
        a, q = self.alpha, self.qc(k)
        w = (4 + 1 / ((self.a_alpha * q * q) ** (1 / a) * 1000 ** (1 / (1 + a)))) ** -0.25
        A = 1 / (1 + math.exp((math.cos(t) - w) / 0.0125))
        return A * self.kirchhoff(k, abs(t)) + (1 - A) * self.composite(k, abs(t))

    def large(self, k, t):
        s = self.slope(k)
        tc = math.acos(1 / self.nu) if self.nu >= 1.001 else 0.044703118131330766
        W = abs(self.R(PI / 2))
        tm = max(1e-16, abs(t))
        o = 1 + 0.81 * (tc / tm) ** 2
        D = 1 + (1 - 2 / self.rho) / self.nu ** 2
        return (0.026 * W * W / (s * s * (1 + ((tm - PI / 2) / s) ** 2 / 2.6) ** 1.9 * o)
                + 0.04682 * s ** 1.25 * self.nu ** 3.25 * D * D / (1 + 3.54 * s / tc)
                * math.sin(PI / o) ** (0.7263 * s ** (-1 / 3)))

    def volume_perturb(self, k, t):
        r = self.R(abs(t))
        p = self.P(t)
        return (5 * self.delta * self.sigma2 * abs(1 - r * r) ** 2 * math.sin(t) ** 2
                / (abs(math.log(10) * self.nu * abs(p) ** 2 * p.imag) + 1e-20))

    def scatter(self, f, inc_deg, scat_deg):
        k = 2 * PI * f / 1528
        t = (abs(inc_deg) + abs(scat_deg)) / 2 * PI / 180
        s = self.slope(k)
        v = 1 / (1 + math.exp((math.atan(s) - math.radians(7)) / math.radians(0.5)))
        return (v * self.medium(k, t) + (1 - v) * self.large(k, t)
                + self.shadow(t, s) * self.avg(k, t, self.volume_perturb))

    def rms_height(self):
        g = self.gamma
        return math.sqrt(2 * PI * self.w2 * math.gamma(2 - g / 2) * (2 ** (2 - g / 2) - 1) * 0.1 ** (g - 2)
                         / (g - 2) / 0.01 ** g)


def sbl(fk, U, deg):
    a = 0.00126 * U ** 1.57 * fk ** 0.85 if U >= 6 else 0.00126 * 6 ** 1.57 * fk ** 0.85 * math.exp(1.2 * (U - 6))
    s = math.sin(math.radians(1)) if abs(deg) < 1 else math.sin(math.radians(abs(deg)))
    return min(20, a / s)


def facets(U, deg):
    s2 = 0.0046 * math.log(2.1 * U * U) if U >= 1 else 0.0034
    b = PI / 2 - math.radians(deg)
    return math.exp(-math.tan(b) ** 2 / s2) / (4 * PI * s2 * math.cos(b) ** 4)


def theta_f(U):
    s2 = 0.0046 * math.log(2.1 * U * U) if U >= 1 else 0.0034
    peak = 1 / (4 * PI * s2)
    for d in range(91):
        if 10 * math.log10(peak / max(1e-16, facets(U, d))) <= 15:
            return d
    return 90


def surface9407_scatter(f, U, deg):
    fk = f / 1000
    beta = (10 ** (0.4701 * U - 5.2577) if U < 11 else 10 ** (0.4701 * 11 - 5.2577) * (U / 11) ** 3.5) * (fk / 25) ** 0.85
    x = beta / math.sin(math.radians(deg))
    bub = beta / (4 * PI) * (1 - math.exp(-4 * x) + 8 * x * math.exp(-2 * x)) / (2 * x) * 0.0136 / (0.0255 * fk ** (1 / 3))
    small = 0 if deg > 85 else 1.3e-5 * U * U * math.tan(math.radians(deg)) ** 4
    w = 1 / (math.exp(0.524 * (theta_f(U) - deg)) + 1)
    L = 10 ** (-sbl(fk, U, deg) / 10)
    return bub + L * ((1 - w) * small + w * facets(U, deg))


def pelm(f, U, t1, t2, phi):
    s = math.sqrt(0.0046 * math.log(2.1 * U * U)) if U > 1 else math.sqrt(0.0034)
    s2 = s * s if U > 1 else 0.0034
    k = 2 * PI * f / 1500
    S1, S2 = math.sin(abs(t1)), math.sin(abs(t2))
    C1, C2 = math.cos(t1), math.cos(t2)
    Q = abs(C1 * C1 + C2 * C2 - 2 * C1 * C2 * math.cos(phi))
    D = s * abs(S1 + S2) + 1e-12
    ka = math.exp(-Q / D ** 2) * (0.5 * s2 * C1 ** 2 + S1 ** 2) / (2 * PI * D ** 2)
    a1, a2, ph = abs(t1), abs(t2), abs(phi)
    S1, S2, C1, C2 = math.sin(a1), math.sin(a2), math.cos(a1), math.cos(a2)
    cp, sp = math.cos(ph), math.sin(ph)
    T = (S1 ** 2 * S2 ** 2 + 0.5 * s2 * (S1 ** 2 * C2 ** 2 - 4 * S1 * S2 * C1 * C2 * cp)
         + 0.25 * s2 ** 2 * C1 ** 2 * C2 ** 2 * (sp ** 2 + 3 * cp ** 2))
    K = max(1e-8, k * math.sqrt(abs(C1 ** 2 + C2 ** 2 - 2 * C1 * C2 * cp)))
    kc = K / 100
    c0 = 980 / (1.2 * U * 100) ** 2 if U >= 1 else 980 / 120 ** 2
    d = c0 / kc
    W = 0 if (kc < 1e-12 or d >= 10) else (6.75e-4 * math.exp(-d * d) * 1.7 ** math.exp(-1.22 * (math.sqrt(d) - 1) ** 2)
                                          / (kc ** 2.5 * math.sqrt(c0)) * 1e-6)
    cr = k ** 4 * T * W / (PI * K)
    Z = s * abs(math.sin(abs(t1)) + math.sin(abs(t2)))
    R = math.sqrt(Q)
    if Z > R:
        rough = ka
    elif R > 3 * Z:
        rough = cr
    else:
        rough = ka + 0.6 * cr if ka > cr else cr + 0.6 * ka
    fk = f / 1000
    L = (0.00063 * U ** 1.57 if U > 6 else 0.00063 * 6 ** 1.57 * math.exp(1.2 * (U - 6))) * fk ** 0.85 * 0.115129
    att = math.exp(-(L / (abs(math.sin(t1)) + 0.01) + L / (abs(math.sin(t2)) + 0.01)))
    beta = (10 ** (0.4701 * U - 5.2577) if U < 11 else 6.025 * (U / 11) ** 3.5) * (f / 25000) ** 0.85
    F = 0.0136 * beta / (0.0255 * fk ** (1 / 3) * 4 * PI)
    x1, x2 = beta / abs(math.sin(t1)), beta / abs(math.sin(t2))
    if abs(abs(math.sin(t1)) - abs(math.sin(t2))) > 1e-5:
        B = (1 - math.exp(-2 * (x1 + x2))) / (x1 + x2) - (math.exp(-2 * x1) - math.exp(-2 * x2)) / (x1 - x2)
    else:
        B = (1 - math.exp(-4 * x1) + 8 * x1 * math.exp(-2 * x1)) / (2 * x1)
    return dict(ka=ka, cr=cr, rough=rough, att=att, bub=B * F, total=rough * att + B * F)


if __name__ == "__main__":
    fs = TR9407Bottom("Fine Sand")
    print("FineSand R(90)", fs.R(PI / 2), "R(10deg)", fs.R(math.radians(10)), "R(60deg)", fs.R(math.radians(60)))
    for name in ("Fine Sand", "Rough Rock", "Clay", "Sandy Silt"):
        b = TR9407Bottom(name)
        print(name, "rmsheight %.17g" % b.rms_height(), "slope(k20k) %.17g" % b.slope(2 * PI * 20000 / 1528))
        for f, deg in ((20000, 10), (20000, 30), (20000, 60), (50000, 40), (100000, 85)):
            print("  scatter f=%d deg=%d  %.17g  (%.3f dB)" % (f, deg, b.scatter(f, deg, deg),
                                                               10 * math.log10(b.scatter(f, deg, deg))))
    k = 2 * PI * 30000 / 1528
    t = math.radians(25)
    print("FineSand terms k30k t25: kirch %.17g perturb %.17g large %.17g vol %.17g shadow %.17g medium %.17g" % (
        fs.kirchhoff(k, t), fs.perturb(k, t), fs.large(k, t), fs.volume_perturb(k, t), fs.shadow(t, fs.slope(k)),
        fs.medium(k, t)))
    for U, f, deg in ((3, 20000, 30), (10, 30000, 20), (15, 50000, 60), (0.5, 10000, 80)):
        print("surface9407 U=%g f=%d deg=%d %.17g theta_f=%d sbl=%.17g" % (U, f, deg, surface9407_scatter(f, U, deg),
                                                                          theta_f(U), sbl(f / 1000, U, deg)))
    for args in ((20000, 5, math.radians(30), math.radians(30), 0.0),
                 (20000, 5, math.radians(30), math.radians(30), PI),
                 (20000, 5, math.radians(20), math.radians(40), math.radians(60)),
                 (30000, 12, math.radians(70), math.radians(70), PI)):
        print("pelm", args, {k: "%.17g" % v for k, v in pelm(*args).items()})
