#!/usr/bin/python3
"""Writes src/viewer/ColormapTables.cpp: the 22 built-in colour maps, 256 RGB entries each.

Sources (all from Debian packages, see the README's credits):
  - python3-matplotlib (matplotlib licence, PSF-based; the viridis family is CC0, Turbo Apache 2.0):
    inferno, magma, plasma, viridis, cividis and turbo, as listed tables;
  - gmt-common (GMT's copies of the published tables): acton, batlow, broc, oslo and vik of the
    Scientific Colour Maps by Fabio Crameri (MIT licence) and cmocean's deep by Kirsten Thyng
    (MIT licence), as 8-bit colour palette tables;
  - formulas of the published definitions: gray, bone and copper (matplotlib's segment data) and
    pink (sqrt((2 gray + hot) / 3) of 64 levels, interpolated to 256);
  - this project's own tables, piecewise linear through chosen anchor colours: green, hot, ocean,
    penn state, penn state yellow and sepia.

Run from the repository root with Debian's Python: /usr/bin/python3 resources/make-colormaps.py
"""
import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "src" / "viewer" / "ColormapTables.cpp"
GMT = pathlib.Path("/usr/share/gmt/cpt")


def matplotlib_listed(name):
    import matplotlib._cm_listed as listed

    data = [list(map(float, e)) for e in getattr(listed, "_" + name + "_data")]
    assert len(data) == 256, name
    return data


def gmt_cpt(path):
    """The colours of a palette table. Tables of constant segments give one colour a segment; tables
    of linear segments give the chain of segment ends (a hinge between two segments whose colours
    differ keeps both colours, as in the diverging maps)."""
    segments = []
    for line in path.read_text().splitlines():
        parts = line.split()
        if not parts or parts[0].startswith("#") or parts[0] in ("B", "F", "N"):
            continue
        segments.append(([int(c) / 255.0 for c in parts[1].split("/")],
                         [int(c) / 255.0 for c in parts[3].split("/")]))
    if all(a == b for a, b in segments):
        rows = [a for a, _ in segments]
    else:
        rows = [segments[0][0]]
        for a, b in segments:
            if a != rows[-1]:
                rows.append(a)
            rows.append(b)
    assert len(rows) == 256, (path, len(rows))
    return rows


def piecewise(anchors, x):
    """Linear interpolation through (x, value) anchors sorted by x."""
    for (x0, v0), (x1, v1) in zip(anchors, anchors[1:]):
        if x0 <= x <= x1:
            return v0 + (v1 - v0) * (x - x0) / (x1 - x0) if x1 > x0 else v1
    return anchors[-1][1]


def segment_map(red, green, blue):
    return [[piecewise(c, i / 255.0) for c in (red, green, blue)] for i in range(256)]


def anchor_map(anchors):
    """anchors: list of (entry index, (r, g, b)); linear between them."""
    out = []
    for i in range(256):
        for (i0, c0), (i1, c1) in zip(anchors, anchors[1:]):
            if i0 <= i <= i1:
                t = (i - i0) / (i1 - i0)
                out.append([a + (b - a) * t for a, b in zip(c0, c1)])
                break
    assert len(out) == 256
    return out


def pink():
    m = 64
    n = int(3 * m / 8)
    hot = []
    for k in range(m):
        r = (k + 1) / n if k < n else 1.0
        g = 0.0 if k < n else ((k - n + 1) / n if k < 2 * n else 1.0)
        b = 0.0 if k < 2 * n else (k - 2 * n + 1) / (m - 2 * n)
        hot.append((r, g, b))
    levels = [[math.sqrt((2 * k / (m - 1) + h) / 3) for h in hot[k]] for k in range(m)]
    out = []
    for i in range(256):
        x = i * (m - 1) / 255.0
        k = min(int(x), m - 2)
        t = x - k
        out.append([a + (b - a) * t for a, b in zip(levels[k], levels[k + 1])])
    return out


def tables():
    t = {}
    for name in ("inferno", "magma", "plasma", "viridis", "cividis", "turbo"):
        t[name] = matplotlib_listed(name)
    for name in ("acton", "batlow", "broc", "oslo", "vik"):
        t[name] = gmt_cpt(GMT / "SCM" / (name + ".cpt"))
    # GMT lists deep light to dark; the map here runs dark to light.
    t["cmoceandeep"] = list(reversed(gmt_cpt(GMT / "cmocean" / "deep.cpt")))
    t["gray"] = [[i / 255.0] * 3 for i in range(256)]
    t["bone"] = segment_map([(0, 0), (0.746032, 0.652778), (1, 1)],
                            [(0, 0), (0.365079, 0.319444), (0.746032, 0.777778), (1, 1)],
                            [(0, 0), (0.365079, 0.444444), (1, 1)])
    t["copper"] = [[min(1.0, x / 0.809524), 0.7812 * x, 0.4975 * x] for x in (i / 255.0 for i in range(256))]
    t["pink"] = pink()
    t["green"] = anchor_map([(0, (0, 0, 0)), (64, (0, 0.1719, 0)), (128, (0, 0.3516, 0)),
                             (166, (0, 0.46, 0)), (192, (0.2891, 0.6172, 0)), (255, (0.9844, 0.9883, 0))])
    hot = anchor_map([(0, (0, 0, 0)), (64, (0.44461, 0.063237, 0)), (128, (0.75883, 0.25687, 0)),
                      (192, (0.94265, 0.58482, 0)), (251, (1, 0.98, 0)), (255, (1, 1, 1))])
    for k, b in zip(range(252, 256), (0.24706, 0.49804, 0.74902, 1.0)):
        hot[k][2] = b
    t["hot"] = hot
    t["ocean"] = anchor_map([(0, (0.110363, 0.001691, 0.253026)), (64, (0.146471, 0.291895, 0.494196)),
                             (128, (0.219188, 0.546652, 0.613299)), (192, (0.564637, 0.779036, 0.714743)),
                             (255, (1, 1, 1))])
    t["pennstate_blue"] = anchor_map([(0, (0, 0, 0)), (64, (0.082353, 0.20784, 0.51765)),
                                      (128, (0.46667, 0.46667, 0.46667)), (192, (0.85882, 0.7098, 0.27451)),
                                      (255, (1, 1, 0.99608))])
    t["pennstate_yellow"] = anchor_map([(0, (0, 0, 0)), (64, (0.503914, 0.335943, 0.019532)),
                                        (127, (0.996109, 0.66, 0.0388)), (128, (0.996109, 0.664073, 0.039063)),
                                        (192, (0.996109, 0.832044, 0.523445)),
                                        (255, (0.996109, 0.996109, 0.996109))])
    t["sepia"] = anchor_map([(0, (0, 0, 0)), (64, (0.267226, 0.166166, 0.248492)),
                             (128, (0.563314, 0.352268, 0.358519)), (192, (0.750966, 0.631378, 0.50175)),
                             (255, (0.892655, 0.956495, 0.853513))])
    return t


ORDER = ["acton", "batlow", "bone", "broc", "cividis", "copper", "gray", "green", "hot", "inferno", "magma",
         "ocean", "cmoceandeep", "oslo", "pennstate_blue", "pennstate_yellow", "pink", "plasma", "sepia",
         "turbo", "vik", "viridis"]


def literal(v):
    """A float literal of six significant digits."""
    text = f"{v:.6g}"
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def main():
    t = tables()
    lines = ["// Generated by resources/make-colormaps.py: do not edit. Sources and licences: README, Credits.",
             '#include "viewer/ColormapTables.h"', "", "namespace talv::gui", "{", ""]
    for name in ORDER:
        lines.append(f"const float colormap_{name}[256][3] = {{")
        for r, g, b in t[name]:
            lines.append("    {" + ", ".join(literal(v) for v in (r, g, b)) + "},")
        lines.append("};")
        lines.append("")
    lines.append("} // namespace talv::gui")
    OUT.write_text("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
