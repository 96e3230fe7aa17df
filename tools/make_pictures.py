"""The pictures the generator draws: six avatar portraits and the game's own
eight flags (invented: none is a real country's). Coordinates are 0..1 with
y down; every function returns an RGBA colour in 0..1."""
import math

AVATARS = [
    # skin, hair, hair style, shirt, background, eye colour
    ((0.96, 0.80, 0.66), (0.35, 0.22, 0.12), "short", (0.2, 0.45, 0.85), (0.55, 0.8, 0.95), (0.25, 0.45, 0.7)),
    ((0.88, 0.64, 0.46), (0.85, 0.68, 0.2), "long", (0.85, 0.25, 0.35), (0.98, 0.85, 0.55), (0.3, 0.55, 0.3)),
    ((0.60, 0.42, 0.30), (0.08, 0.07, 0.07), "curly", (0.95, 0.6, 0.15), (0.7, 0.9, 0.7), (0.25, 0.15, 0.1)),
    ((0.98, 0.82, 0.68), (0.78, 0.32, 0.12), "bun", (0.3, 0.65, 0.45), (0.95, 0.75, 0.8), (0.2, 0.5, 0.3)),
    ((0.42, 0.28, 0.19), (0.12, 0.1, 0.1), "short", (0.55, 0.3, 0.7), (0.95, 0.9, 0.6), (0.2, 0.12, 0.08)),
    ((0.92, 0.76, 0.60), (0.6, 0.6, 0.63), "cap", (0.15, 0.2, 0.35), (0.75, 0.85, 0.95), (0.3, 0.3, 0.4)),
]


def _ell(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2


def avatar(i):
    skin, hair, style, shirt, bg, iris = AVATARS[i]
    shade = tuple(c * 0.82 for c in skin)

    def px(x, y):
        d = math.hypot(x - 0.5, y - 0.5)
        if d > 0.5:
            return (0, 0, 0, 0)
        if d > 0.47:
            return (1, 1, 1, 1)
        col = bg
        # Shoulders and neck.
        if _ell(x, y, 0.5, 1.05, 0.42, 0.3) < 1:
            col = shirt
        elif abs(x - 0.5) < 0.08 and 0.62 < y < 0.82:
            col = shade
        # Hair behind the head (long, bun).
        if style == "long" and _ell(x, y, 0.5, 0.5, 0.27, 0.33) < 1 and y > 0.3:
            col = hair
        if style == "bun" and _ell(x, y, 0.5, 0.13, 0.12, 0.1) < 1:
            col = hair
        # Face, ears.
        face = _ell(x, y, 0.5, 0.47, 0.2, 0.25)
        if _ell(x, y, 0.29, 0.5, 0.04, 0.06) < 1 or _ell(x, y, 0.71, 0.5, 0.04, 0.06) < 1:
            col = shade
        if face < 1:
            col = skin
            # Cheeks.
            if _ell(x, y, 0.38, 0.56, 0.045, 0.03) < 1 or _ell(x, y, 0.62, 0.56, 0.045, 0.03) < 1:
                col = (min(1, skin[0] * 1.02), skin[1] * 0.85, skin[2] * 0.85)
            # Eyes: white, iris, pupil, a glint.
            for ex in (0.42, 0.58):
                e = _ell(x, y, ex, 0.46, 0.045, 0.035)
                if e < 1:
                    col = (1, 1, 1)
                    if _ell(x, y, ex, 0.465, 0.025, 0.03) < 1:
                        col = iris
                    if _ell(x, y, ex, 0.465, 0.012, 0.014) < 1:
                        col = (0.05, 0.05, 0.05)
                    if _ell(x, y, ex + 0.008, 0.455, 0.006, 0.006) < 1:
                        col = (1, 1, 1)
                # Brows.
                if abs(y - (0.4 - 0.1 * (x - ex) ** 2 * 10)) < 0.008 and abs(x - ex) < 0.045:
                    col = tuple(c * 0.8 for c in hair)
            # Nose and smile.
            if _ell(x, y, 0.5, 0.53, 0.02, 0.015) < 1:
                col = shade
            r = math.hypot(x - 0.5, (y - 0.56) * 1.3)
            if 0.085 < r < 0.1 and y > 0.6:
                col = (0.6, 0.15, 0.15)
        # Hair on top.
        top = _ell(x, y, 0.5, 0.36, 0.22, 0.17)
        if style in ("short", "long", "bun") and top < 1 and y < 0.36 + 0.05 * math.cos((x - 0.5) * 12):
            col = hair
        if style == "curly":
            for k in range(9):
                a = math.pi * (k / 8.0)
                if _ell(x, y, 0.5 - 0.2 * math.cos(a), 0.35 - 0.14 * math.sin(a), 0.07, 0.07) < 1 and y < 0.42:
                    col = hair
        if style == "cap":
            if _ell(x, y, 0.5, 0.33, 0.22, 0.14) < 1 and y < 0.33:
                col = (0.85, 0.2, 0.2)
            if 0.3 < x < 0.82 and 0.31 < y < 0.35:
                col = (0.7, 0.15, 0.15)
        return col + (1,)
    return px


def _star(x, y, cx, cy, r):
    """Inside a five-pointed star."""
    a = math.atan2(x - cx, cy - y)
    d = math.hypot(x - cx, y - cy)
    k = (a % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = r * (0.45 + 0.55 * abs(1 - 2 * k) ** 1.6)
    return d < edge


FLAGS = [
    # 1 Lakeshore: teal, a white band falling from the hoist, a gold disc.
    lambda x, y: (1, 1, 1) if abs((y - 0.5) - (x - 0.5) * 0.7) < 0.09 else
    ((0.95, 0.75, 0.15) if math.hypot(x - 0.8, y - 0.25) < 0.1 else (0.05, 0.5, 0.52)),
    # 2 Emberland: orange over purple on the diagonal, a white star.
    lambda x, y: (1, 1, 1) if _star(x, y, 0.5, 0.5, 0.2) else ((0.95, 0.5, 0.1) if y < 1 - x * 0.67 - 0.17 else (0.4, 0.18, 0.55)),
    # 3 Greenhold: green, a yellow chevron, a blue triangle at the hoist.
    lambda x, y: (0.1, 0.25, 0.65) if x < 0.35 - abs(y - 0.5) * 0.7 else
    ((0.98, 0.82, 0.15) if x < 0.5 - abs(y - 0.5) * 0.7 else (0.1, 0.55, 0.25)),
    # 4 Tidewater: navy, three white waves, a red sun.
    lambda x, y: (0.9, 0.2, 0.15) if math.hypot(x - 0.22, y - 0.28) < 0.13 else
    ((1, 1, 1) if any(abs(y - (0.55 + 0.12 * k + 0.03 * math.sin(x * 18))) < 0.025 for k in range(3)) else (0.08, 0.12, 0.35)),
    # 5 Ringmark: maroon, a white ring about a pale centre.
    lambda x, y: (1, 1, 1) if 0.18 < math.hypot((x - 0.5) * 1.5, y - 0.5) < 0.26 else
    ((0.95, 0.88, 0.75) if math.hypot((x - 0.5) * 1.5, y - 0.5) <= 0.18 else (0.5, 0.08, 0.15)),
    # 6 Highpeak: sky over green, a white peak.
    lambda x, y: (1, 1, 1) if y > 0.3 + abs(x - 0.5) * 1.1 and y < 0.72 else
    ((0.2, 0.55, 0.25) if y >= 0.72 else (0.5, 0.75, 0.95)),
    # 7 Checkerford: yellow, a black and white checker canton, a red foot.
    lambda x, y: (((0.05, 0.05, 0.05) if (int(x * 12) + int(y * 8)) % 2 else (1, 1, 1)) if x < 0.34 and y < 0.5 else
                  ((0.85, 0.12, 0.15) if y > 0.8 else (0.98, 0.85, 0.2))),
    # 8 Blossomvale: white and pink halves, a green leaf across them.
    lambda x, y: (0.15, 0.6, 0.3) if _ell(x, y, 0.5, 0.5, 0.2, 0.1) < 1 and abs((y - 0.5) + (x - 0.5) * 0.3) < 0.12 else
    ((0.98, 0.98, 0.98) if x < 0.5 else (0.95, 0.5, 0.65)),
]


def flag(i):
    f = FLAGS[i]
    return lambda x, y: f(x, y) + (1,)
