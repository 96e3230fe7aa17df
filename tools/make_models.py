#!/usr/bin/env python3
"""Writes the game's models into content/models/: the five buses (one .glb each,
a node per part the game moves or shows apart) and the people, with their asset
table content/models/assets.json (included by content/assets.json), and the
avatars and flags into content/textures/. Both folders are this generator's
whole. Deterministic: no clock, no randomness.

    python3 tools/make_models.py [--content DIR]

The bus styles' places that the scenes need (wiper pivot, driver's view, lamps)
are in STYLES; tools/make_gameplay.py reads them from here.
"""
import argparse
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gltf  # noqa: E402
import jsonfmt  # noqa: E402
import make_pictures  # noqa: E402
import make_town  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIR = "models"
PICTURES = "textures"  # drawn pictures, this generator's whole too

# Every bus keeps the same footprint and wheels (the physics is the same for
# all): wheels at z 3.6 and -2.9, x +-1.05, radius 0.52; doors at z 4.5 on the
# right (kerb) side, the driver on the left at z 5.
FRONT_AXLE, REAR_AXLE, WHEEL_R, HALF_W = 3.6, -2.9, 0.52, 1.25
STYLES = {
    # name: rear z, front z, roof y, floor y, window band(s), windscreen bottom, stripe colour
    "city": {"rear": -5.55, "front": 6.25, "roof": 3.1, "floor": 0.45, "bands": [(1.25, 2.75)], "screen": 0.95,
             "stripe": (0.1, 0.1, 0.12), "stripe_y": (0.9, 1.05), "windows": 6, "seat": (0.25, 0.35, 0.75)},
    "coach": {"rear": -5.55, "front": 6.25, "roof": 3.45, "floor": 1.1, "bands": [(1.75, 3.05)], "screen": 1.2,
              "stripe": (0.95, 0.95, 0.95), "stripe_y": (1.2, 1.45), "windows": 5, "seat": (0.6, 0.12, 0.14)},
    "double": {"rear": -5.55, "front": 6.25, "roof": 4.3, "floor": 0.45, "bands": [(1.25, 2.2), (2.85, 3.85)],
               "screen": 0.95, "stripe": (0.95, 0.85, 0.2), "stripe_y": (2.35, 2.6), "windows": 6, "seat": (0.7, 0.2, 0.15)},
    "midi": {"rear": -4.1, "front": 6.25, "roof": 2.95, "floor": 0.45, "bands": [(1.25, 2.6)], "screen": 0.95,
             "stripe": (0.95, 0.95, 0.95), "stripe_y": (0.85, 1.1), "windows": 5, "seat": (0.15, 0.45, 0.3)},
    "school": {"rear": -5.55, "front": 6.25, "roof": 3.05, "floor": 0.8, "bands": [(1.55, 2.55)], "screen": 1.55,
               "stripe": (0.05, 0.05, 0.05), "stripe_y": (1.15, 1.25), "windows": 7, "seat": (0.3, 0.45, 0.55),
               "hood": 0.4},
}
GARAGE_STAND = 1.6
# A node's copy for eyes outside the bus: the asset table draws it while the
# camera is outside the node's box (the body's: the cabin).
OUTSIDE = "Outside"
# Each bus's registration, lettered on its plates (front on yellow, rear on
# white), and the fleet's name on a plaque along each side.
PLATES = {"city": "BW 101", "coach": "BW 202", "double": "BW 303", "midi": "BW 404", "school": "BW 505"}
FLEET = "BUSWAY"
INK, NAVY = (0.05, 0.05, 0.06), (0.08, 0.2, 0.5)
SIGN_ROWS = 5  # routes on the destination sign's picture, lettered by tools/make_gameplay.py
BUS_STYLE = ["city", "coach", "double", "midi", "school"]  # bus index -> style

PAINT = (1, 1, 1, 1)         # tinted by the livery's material
TRIM = (0.09, 0.09, 0.1)     # rubber, seals, bumpers
CHROME = (0.72, 0.73, 0.76)
GLASS_DARK = (0.12, 0.16, 0.2)
INTERIOR = (0.55, 0.55, 0.52)


def style_places(name):
    """Where the scene puts the parts a bus style moves or lights (engine axes, bus origin)."""
    s = STYLES[name]
    cab = s["front"] - s.get("hood", 0)  # the cab's front wall
    return {
        "wiper": [0.35, s["screen"] + 0.1, round(cab + 0.03, 3)],
        "cabin": [-0.6, round(s["floor"] + 1.45, 3), round(cab - 1.15, 3)],   # the driver's eyes
        "steering": [-0.6, round(s["floor"] + 0.95, 3), round(cab - 0.7, 3)],
        "driver": [-0.6, round(s["floor"] + 0.1, 3), round(cab - 1.25, 3)],
        "seat_y": round(s["floor"] + 0.1, 3),
    }


def side_windows(s):
    """Window openings along the side: (z0, z1) pairs from the rear to behind the driver."""
    z0, z1 = s["rear"] + 0.5, min(s["front"] - 1.2, 3.8)
    n = s["windows"]
    w = (z1 - z0) / n
    return [(z0 + i * w + 0.06, z0 + (i + 1) * w - 0.06) for i in range(n)]


LABELS = 3  # the plates' picture: front plate, rear plate, the fleet's plaque


def label(m, picture, row, corners, normal):
    """A label's face from its picture's row, corners from its reader's lower
    left, anticlockwise as the reader sees them."""
    v0, v1 = row / LABELS, (row + 1) / LABELS
    m.poly(corners, (1, 1, 1, 0), normal, uvs=[(0, v1), (1, v1), (1, v0), (0, v0)], picture=picture)


def plate(m, picture, centre, w, h, front):
    """A number plate read from the side it faces: the front's left is the bus's +x."""
    x, y, z = centre
    sx = 1 if front else -1
    label(m, picture, 0 if front else 1,
          [(sx * w / 2, y - h / 2, z), (-sx * w / 2, y - h / 2, z), (-sx * w / 2, y + h / 2, z), (sx * w / 2, y + h / 2, z)],
          (0, 0, 1 if front else -1))


def plaque(m, picture, side, y, z, w=2.8, h=0.44):
    """The fleet's name along a side, read front to the reader's right on +x, to the left on -x."""
    x = side * (HALF_W + 0.02)
    a, b = (z - side * w / 2, z + side * w / 2)
    label(m, picture, 2, [(x, y - h / 2, a), (x, y - h / 2, b), (x, y + h / 2, b), (x, y + h / 2, a)], (side, 0, 0))


class OutsideMesh(gltf.Mesh):
    """Seen only from outside the bus: a plate under 2 cm thick on the shell
    (a seal, a panel line, a lens) shows its outer face alone, and a wall panel
    below the windows (whose inside no window shows past the seats) all but
    its inner face and its underside."""

    def __init__(self, sill):
        super().__init__()
        self.sill = sill

    def box(self, c, size, color, bevel=0.0, faces="xXyYzZ"):
        for axis, keys in ((0, "xX"), (2, "zZ")):
            outer = keys[1] if c[axis] > 0 else keys[0]
            if size[axis] <= 0.021 and c[axis] != 0:
                faces = outer
            elif size[axis] <= 0.081 and abs(c[axis]) > 1.0 and c[1] + size[1] / 2 <= self.sill + 0.01:
                # The sill's top shows through the window, the panel's ends at an arch or a door.
                faces = outer + "Y" + ("zZ" if axis == 0 else "xX")
        super().box(c, size, color, bevel, faces)


def body(name, picture=None, outside=False):
    """The shell and the cabin; outside: for eyes outside the bus, without what
    only the cabin's eye sees (the floor's underside and sides, the seats'
    undersides and legs, the gauges)."""
    s = STYLES[name]
    m = OutsideMesh(s["bands"][0][0]) if outside else gltf.Mesh()
    m.ao = (0.3, s["roof"], 0.55)
    rear, front, roof, floor = s["rear"], s["front"], s["roof"], s["floor"]
    hood = s.get("hood", 0)
    box_front = front - hood
    hw = HALF_W
    bands = s["bands"]
    low = 0.32
    # Sides: a skirt below the windows with arches over the wheels, pillars
    # between the windows, a band above them, each side a wall of its own.
    for side in (-1, 1):
        x = side * (hw - 0.04)
        arches = [(FRONT_AXLE - 0.66, FRONT_AXLE + 0.66), (REAR_AXLE - 0.66, REAR_AXLE + 0.66)]
        # Below the arch tops the skirt is cut; above, it runs whole.
        arch_top = WHEEL_R * 2 + 0.12
        zs = [rear] + sorted(a for ab in arches for a in ab if rear < a < box_front) + [box_front]
        for za, zb in zip(zs, zs[1:]):
            inside_arch = any(a <= (za + zb) / 2 <= b for a, b in arches)
            if not inside_arch:
                m.box((x, (low + arch_top) / 2, (za + zb) / 2), (0.08, arch_top - low, zb - za), PAINT, 0.02)
        skirt_top = bands[0][0]
        for za, zb in [(rear, box_front)]:
            segs = [(za, zb)]
            if side > 0:  # the door opening on the kerb side
                segs = [(za, 3.95), (5.05, zb)]
            for a, b in segs:
                if b - a > 0.01:
                    m.box((x, (arch_top + skirt_top) / 2, (a + b) / 2), (0.08, skirt_top - arch_top, b - a), PAINT, 0.02)
        # Window pillars and the bands between and above the windows.
        wins = side_windows(s)
        for k, (y0, y1) in enumerate(bands):
            edges = [rear] + [z for w in wins for z in w] + [box_front]
            for a, b in zip(edges[0::2], edges[1::2]):
                if side > 0 and a < 5.05 and b > 3.95:
                    for aa, bb in ((a, 3.95), (5.05, b)):
                        if bb > aa:
                            m.box((x, (y0 + y1) / 2, (aa + bb) / 2), (0.08, y1 - y0, bb - aa), PAINT, 0.01)
                else:
                    m.box((x, (y0 + y1) / 2, (a + b) / 2), (0.08, y1 - y0, b - a), PAINT, 0.01)
            # Frames round each window: dark rubber seals.
            for a, b in wins:
                if side > 0 and a < 5.05 and b > 3.95:
                    continue
                m.box((x + side * 0.045, y0 + 0.02, (a + b) / 2), (0.02, 0.04, b - a), TRIM)
                m.box((x + side * 0.045, y1 - 0.02, (a + b) / 2), (0.02, 0.04, b - a), TRIM)
            top = bands[k + 1][0] if k + 1 < len(bands) else roof - 0.12
            m.box((x, (y1 + top) / 2, (rear + box_front) / 2), (0.08, top - y1, box_front - rear), PAINT, 0.01)
        # Behind the last band at the front: the cab corner, whole.
        m.box((x, (bands[0][0] + bands[-1][1]) / 2, (wins[-1][1] + 3.95 if side > 0 else wins[-1][1] + box_front) / 2),
              (0.08, bands[-1][1] - bands[0][0], (3.95 if side > 0 else box_front) - wins[-1][1]), PAINT, 0.01)
        if side > 0:
            m.box((x, (bands[0][0] + bands[-1][1]) / 2, (5.05 + box_front) / 2),
                  (0.08, bands[-1][1] - bands[0][0], box_front - 5.05), PAINT, 0.01)
        # The livery stripe and panel lines.
        y0, y1 = s["stripe_y"]
        m.box((x + side * 0.045, (y0 + y1) / 2, (rear + box_front) / 2), (0.015, y1 - y0, box_front - rear - 0.1),
              s["stripe"] + (0,))
        for z in [rear + 1.6 * i for i in range(1, 8) if rear + 1.6 * i < box_front - 0.5]:
            if not any(a - 0.1 <= z <= b + 0.1 for a, b in arches) and not (side > 0 and 3.9 <= z <= 5.1):
                m.box((x + side * 0.043, (low + bands[0][0]) / 2, z), (0.01, bands[0][0] - low - 0.1, 0.02), TRIM)
        if picture:
            plaque(m, picture, side, 0.62, 0.35)
        # Wheel wells: dark insides of the arches.
        for zc in (FRONT_AXLE, REAR_AXLE):
            m.box((side * (hw - 0.3), arch_top - 0.02, zc), (0.5, 0.04, 1.32), TRIM)
            m.box((side * (hw - 0.3), (low + arch_top) / 2, zc - 0.66), (0.5, arch_top - low, 0.04), TRIM)
            m.box((side * (hw - 0.3), (low + arch_top) / 2, zc + 0.66), (0.5, arch_top - low, 0.04), TRIM)
        # A mirror on an arm at the front corner.
        m.box((side * (hw + 0.15), roof - 0.5, front - 0.15 - hood), (0.32, 0.05, 0.05), TRIM)
        m.box((side * (hw + 0.3), roof - 0.85, front - 0.1 - hood), (0.08, 0.5, 0.28), TRIM, 0.02)
    # Roof and floor; snow settles on the roof (never on the floor or seats inside).
    k = len(m.pos)
    m.box((0, roof - 0.06, (rear + box_front) / 2), (hw * 2, 0.14, box_front - rear), PAINT, 0.08)
    m.catch_snow(k)
    m.box((0, floor, (rear + box_front) / 2), (hw * 2 - 0.1, 0.08, box_front - rear - 0.1), (0.25, 0.25, 0.27),
          faces="Y" if outside else "xXyYzZ")
    # The chassis below the floor; its top lies under the floor, seen by no one.
    m.box((0, (low + floor) / 2, (rear + box_front) / 2), (hw * 2 - 0.2, floor - low, box_front - rear - 0.2), TRIM,
          faces="xXyzZ")
    # Front: the panel below the windscreen, the pillars beside it, the header with the sign's box.
    screen = s["screen"]
    if hood:
        # The engine's bonnet ahead of the cab, its grille and wings.
        k = len(m.pos)
        m.box((0, (low + screen) / 2 - 0.1, front - hood / 2), (hw * 2 - 0.3, screen - low - 0.2, hood), PAINT, 0.12)
        m.catch_snow(k)
        m.box((0, (low + screen) / 2 - 0.2, front + 0.01), (1.2, 0.6, 0.04), CHROME)
        for k in range(5):
            m.box((0, screen - 0.85 + 0.11 * k, front + 0.04), (1.1, 0.03, 0.02), TRIM)
        for side in (-1, 1):
            m.box((side * (hw - 0.12), 0.85, front - hood / 2), (0.26, 0.5, hood - 0.2), TRIM, 0.05)
    m.box((0, (low + screen) / 2, box_front - 0.04), (hw * 2, screen - low, 0.08), PAINT, 0.03)
    top_band = roof - 0.12
    header = bands[-1][1] + 0.05 if name == "double" else top_band - 0.42
    for side in (-1, 1):
        m.box((side * (hw - 0.07), (screen + header) / 2, box_front - 0.04), (0.14, header - screen, 0.08), PAINT, 0.02)
    if name == "double":
        # Between the decks at the front, the upper deck's front window above.
        m.box((0, (bands[0][1] + bands[1][0]) / 2 + 0.05, box_front - 0.04), (hw * 2, bands[1][0] - bands[0][1] - 0.1, 0.08), PAINT)
    m.box((0, (header + top_band) / 2, box_front - 0.04), (hw * 2, top_band - header, 0.08), PAINT, 0.02)
    # The destination sign's dark box (the sign itself is lit on top of it).
    sign_y = (header + top_band) / 2
    m.box((0, sign_y, box_front + 0.005), (1.7, 0.3, 0.02), TRIM)
    # Head lamp housings, grille and bumper, number plate.
    m.box((0, 0.55, front + 0.06), (hw * 2 + 0.04, 0.3, 0.16), (0.2, 0.2, 0.22), 0.05)
    m.box((0, 0.55, front + 0.15), (0.55, 0.13, 0.02), TRIM)
    if picture:
        plate(m, picture, (0, 0.55, front + 0.165), 0.53, 0.12, True)
    for side in (-1, 1):
        m.box((side * 0.85, 0.95, front + 0.01), (0.56, 0.34, 0.04), CHROME, 0.02)
        m.box((side * 0.85, 0.95, front + 0.035), (0.46, 0.24, 0.02), (0.75, 0.75, 0.7))
        m.box((side * 1.15, 0.78, front + 0.035), (0.16, 0.1, 0.02), (0.95, 0.55, 0.1))  # indicator
    if not hood:
        m.box((0, 0.8, front + 0.02), (1.0, 0.12, 0.03), TRIM)
    # Rear: panel, window, lamps, bumper, plate, the engine grille.
    m.box((0, (low + bands[0][0]) / 2, rear + 0.04), (hw * 2, bands[0][0] - low, 0.08), PAINT, 0.03)
    for k, (y0, y1) in enumerate(bands):
        for side in (-1, 1):
            m.box((side * (hw - 0.2), (y0 + y1) / 2, rear + 0.04), (0.4, y1 - y0, 0.08), PAINT)
        top = bands[k + 1][0] if k + 1 < len(bands) else roof - 0.12
        m.box((0, (y1 + top) / 2, rear + 0.04), (hw * 2, top - y1, 0.08), PAINT, 0.02)
    m.box((0, 0.5, rear - 0.05), (hw * 2 + 0.04, 0.28, 0.14), (0.2, 0.2, 0.22), 0.05)
    m.box((0, 0.78, rear - 0.01), (0.52, 0.12, 0.02), TRIM)
    if picture:
        plate(m, picture, (0, 0.78, rear - 0.025), 0.5, 0.11, False)
    for k in range(4):
        m.box((0, bands[0][0] - 0.6 + 0.1 * k, rear - 0.005), (1.2, 0.03, 0.02), TRIM)
    for side in (-1, 1):
        m.box((side * 1.0, 1.0, rear - 0.01), (0.3, 0.5, 0.04), (0.45, 0.06, 0.05))
        m.box((side * 1.0, 0.68, rear - 0.01), (0.3, 0.12, 0.04), (0.95, 0.55, 0.1))
    # The roof unit.
    k = len(m.pos)
    m.box((0, roof + 0.12, -1.5), (1.5, 0.22, 2.2), (0.82, 0.83, 0.86), 0.08)
    m.catch_snow(k)
    # Inside: rows of seats, the driver's seat and cab.
    seat = s["seat"]
    fy = floor + 0.04
    row_z = [z for z in [3.2 - 1.2 * r for r in range(9)] if z > rear + 0.6]
    seat_faces = "xXYzZ" if outside else "xXyYzZ"
    for z in row_z:
        for x in (-0.64, 0.64):
            m.box((x, fy + 0.45, z), (0.82, 0.1, 0.42), seat, 0.03, faces=seat_faces)
            m.box((x, fy + 0.75, z - 0.2), (0.82, 0.55, 0.08), seat, 0.03, faces=seat_faces)
            if not outside:
                m.box((x, fy + 0.2, z), (0.06, 0.4, 0.06), CHROME)
    if name == "double":
        uf = bands[1][0] - 0.55
        m.box((0, uf, (rear + box_front) / 2), (hw * 2 - 0.1, 0.08, box_front - rear - 0.1), (0.3, 0.3, 0.32))
        for z in row_z + [4.4]:
            for x in (-0.64, 0.64):
                m.box((x, uf + 0.45, z), (0.82, 0.1, 0.42), seat, 0.03, faces=seat_faces)
                m.box((x, uf + 0.75, z - 0.2), (0.82, 0.55, 0.08), seat, 0.03, faces=seat_faces)
    # Grab rails along the aisle.
    m.box((0.2, roof - 0.35, (rear + 3.5) / 2), (0.04, 0.04, 3.5 - rear), CHROME)
    m.box((-0.2, roof - 0.35, (rear + 3.5) / 2), (0.04, 0.04, 3.5 - rear), CHROME)
    # Driver's seat, the cab's partition, the dashboard with its gauges.
    d = box_front - 6.25  # the cab's parts keep their distance from its front wall
    m.box((-0.6, fy + 0.5, 5.0 + d), (0.5, 0.12, 0.5), (0.15, 0.15, 0.17))
    m.box((-0.6, fy + 0.85, 4.72 + d), (0.5, 0.65, 0.1), (0.15, 0.15, 0.17), 0.03)
    m.box((-0.3, fy + 0.6, 4.55 + d), (0.05, 1.0, 0.6), INTERIOR)
    m.box((-0.3, fy + 0.4, 5.95 + d), (1.8, 0.7, 0.45), (0.16, 0.16, 0.18), 0.05)
    m.box((-0.6, fy + 0.8, 5.86 + d), (0.9, 0.1, 0.3), (0.12, 0.12, 0.13))
    if outside:
        return m
    for k, x in enumerate((-0.82, -0.6, -0.38)):
        m.cylinder((x, fy + 0.86, 5.75 + d), 0.08, 0.02, (0.9, 0.9, 0.85), axis=1, seg=10, cap_color=(0.92, 0.92, 0.88))
        m.box((x, fy + 0.88, 5.75 + d - 0.03 + 0.01 * k), (0.01, 0.01, 0.07), (0.9, 0.15, 0.1))
    return m


def glass(name):
    """Every pane of the bus: one see-through mesh, each pane its two faces (its
    3 cm edges would never cover a pixel)."""
    s = STYLES[name]
    m = gltf.Mesh()
    rear, front, roof = s["rear"], s["front"], s["roof"]
    hood = s.get("hood", 0)
    box_front = front - hood
    c = (1, 1, 1, 1)
    for side in (-1, 1):
        for y0, y1 in s["bands"]:
            for a, b in side_windows(s):
                if side > 0 and a < 5.05 and b > 3.95:
                    continue
                m.box((side * (HALF_W - 0.04), (y0 + y1) / 2, (a + b) / 2), (0.03, y1 - y0, b - a), c, faces="xX")
            # The cab's side window beside the driver.
            last = side_windows(s)[-1][1]
            if side < 0:
                m.box((-(HALF_W - 0.04), (y0 + y1) / 2, (last + box_front) / 2), (0.03, y1 - y0, box_front - last - 0.12), c, faces="xX")
    screen = s["screen"]
    header = s["bands"][-1][1] + 0.05 if name == "double" else roof - 0.54
    if name == "double":
        m.box((0, (screen + s["bands"][0][1]) / 2 + 0.05, box_front - 0.02), (HALF_W * 2 - 0.28, s["bands"][0][1] - screen + 0.1, 0.03), c, faces="zZ")
        m.box((0, (s["bands"][1][0] + header) / 2, box_front - 0.02), (HALF_W * 2 - 0.28, header - s["bands"][1][0], 0.03), c, faces="zZ")
    else:
        m.box((0, (screen + header) / 2, box_front - 0.02), (HALF_W * 2 - 0.28, header - screen, 0.03), c, faces="zZ")
    for y0, y1 in s["bands"]:
        m.box((0, (y0 + y1) / 2, rear + 0.03), (HALF_W * 2 - 0.8, y1 - y0, 0.03), c, faces="zZ")
    return m


def door(name, driver=False):
    """A door leaf hinged at its front edge (the node's origin), reaching back along -z."""
    s = STYLES[name]
    m = gltf.Mesh()
    width = 0.9 if driver else 1.1
    y0 = 0.35 if not driver else s["floor"] + 0.05
    y1 = s["bands"][0][1] - 0.02 if not driver else s["bands"][0][1]
    if driver:
        y0 = max(y0, 0.5)
    m.box((0, (y0 + y1) / 2, -width / 2), (0.06, y1 - y0, width), PAINT, 0.02)
    # Glazing: a dark pane (the door is one piece) and the seals.
    gy0 = (y0 + y1) / 2 - 0.1 if driver else y0 + 0.35
    for x in (-0.035, 0.035):
        m.box((x, (gy0 + y1 - 0.1) / 2, -width / 2), (0.01, y1 - 0.1 - gy0, width - 0.16), GLASS_DARK)
        m.box((x * 1.1, gy0 - 0.02, -width / 2), (0.01, 0.04, width - 0.12), TRIM)
    m.box((0.045, (y0 + y1) / 2, -0.05), (0.02, 0.5, 0.04), CHROME)
    return m


def wheel():
    """Tyre, rim and hub about the axle (x); spokes show it turning. The rim,
    hub and spokes stand a centimetre or two proud of the tyre's wall: only
    their outer faces are made, their edges would never cover a pixel."""
    m = gltf.Mesh()
    m.cylinder((0, 0, 0), WHEEL_R, 0.34, (0.07, 0.07, 0.07), axis=0, seg=14)
    for sx in (-1, 1):
        out = "X" if sx > 0 else "x"
        disc(m, sx * 0.18, 0.34, 14, (0.78, 0.78, 0.8))
        disc(m, sx * 0.2, 0.12, 8, (0.45, 0.45, 0.48))
        for k in range(5):
            p = gltf.rot_x((0, 0.22, 0), 72 * k)
            m.box((sx * 0.19, p[1], p[2]), (0.02, 0.07, 0.07), (0.2, 0.2, 0.22), faces=out)
    return m


def disc(m, x, radius, seg, color):
    """A flat disc across the axle (x) at x, facing away from the wheel's middle."""
    n = (1 if x > 0 else -1, 0, 0)
    m.poly([(x, radius * math.cos(2 * math.pi * i / seg), radius * math.sin(2 * math.pi * i / seg)) for i in range(seg)],
           color, n)


def steering_wheel():
    """The rim faces the driver (-z), tilted back; the node turns about its own z."""
    m = gltf.Mesh()
    r = 0.2
    for k in range(16):
        a0 = 360 / 16 * k
        p = gltf.rot_z((0, r, 0), a0)
        q = gltf.rot_z((0, r, 0), a0 + 360 / 16)
        mid = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 0)
        seg = gltf.Mesh()
        seg.box((0, 0, 0), (0.085, 0.035, 0.035), (0.08, 0.08, 0.09))
        ang = a0 + 180 / 16
        m.extend(seg.transformed(lambda v, a=ang, c=mid: tuple(x + y for x, y in zip(gltf.rot_z(v, a + 90), c)),
                                 lambda n, a=ang: gltf.rot_z(n, a + 90)))
    for a in (90, 210, 330):
        p = gltf.rot_z((0, r / 2, 0), a)
        seg = gltf.Mesh()
        seg.box((0, 0, 0), (0.03, r, 0.02), (0.2, 0.2, 0.22))
        m.extend(seg.transformed(lambda v, a=a, c=p: tuple(x + y for x, y in zip(gltf.rot_z(v, a), c)),
                                 lambda n, a=a: gltf.rot_z(n, a)))
    m.cylinder((0, 0, 0.05), 0.05, 0.1, (0.2, 0.2, 0.22), axis=2, seg=8)
    return m


def wiper():
    """An arm from its pivot (the origin) up the windscreen."""
    m = gltf.Mesh()
    m.box((0, 0.45, 0), (0.03, 0.9, 0.02), (0.05, 0.05, 0.05))
    m.box((0, 0, 0), (0.06, 0.06, 0.04), (0.1, 0.1, 0.1))
    return m


def lamps(name, which):
    """Lenses that glow: head lamps (shown with the lights), tail and brake lamps."""
    s = STYLES[name]
    m = gltf.Mesh()
    c = (1, 1, 1, 1)
    if which == "head":
        for side in (-1, 1):
            m.box((side * 0.85, 0.95, s["front"] + 0.05), (0.44, 0.22, 0.02), c)
    elif which == "tail":
        for side in (-1, 1):
            m.box((side * 1.0, 1.0, s["rear"] - 0.035), (0.26, 0.44, 0.02), c)
    elif which == "sign":
        # One route's row of the sign's picture (v 0 at its top); the scene
        # moves the picture to the route being driven.
        hood = s.get("hood", 0)
        header = s["bands"][-1][1] + 0.05 if name == "double" else s["roof"] - 0.54
        y = (header + s["roof"] - 0.12) / 2
        z = s["front"] - hood + 0.03
        v = 1.0 / SIGN_ROWS
        # Seen from ahead the bus's +x is on the left: the text starts there.
        m.poly([(0.8, y - 0.11, z), (-0.8, y - 0.11, z), (-0.8, y + 0.11, z), (0.8, y + 0.11, z)], c, (0, 0, 1),
               uvs=[(0, v), (1, v), (1, 0), (0, 0)])
    return m


def aircon():
    m = gltf.Mesh()
    m.box((0, 0, 0), (1.3, 0.25, 1.9), (0.85, 0.86, 0.88), 0.08)
    for k in range(5):
        m.box((0, 0.13, -0.7 + 0.35 * k), (1.1, 0.02, 0.05), (0.4, 0.42, 0.45))
    return m


def bus_model(name):
    model = gltf.Model("bus_" + name)
    places = style_places(name)
    picture = model.picture("labels", 128, 32 * LABELS, make_town.lettering(
        [(PLATES[name], (0.95, 0.85, 0.25), INK), (PLATES[name], (0.94, 0.94, 0.92), INK), (FLEET, (0.96, 0.96, 0.94), NAVY)], 44))
    shell = body(name, picture)
    model.node("Body", shell)
    model.node("Body" + OUTSIDE, body(name, picture, outside=True))
    # The garage's bus object stands this far above the road (where its old
    # block stood): the same body, hung below it.
    model.node("StandBody", shell.transformed(lambda p: (p[0], p[1] - GARAGE_STAND, p[2]), lambda n: n))
    model.node("Glass", glass(name))
    model.node("Wheel", wheel())
    model.node("Door", door(name), at=(1.24, 0, 5.05))
    model.node("DriverDoor", door(name, driver=True), at=(-1.24, 0, 5.75))
    model.node("SteeringWheel", steering_wheel(), at=tuple(places["steering"]))
    model.node("Wiper", wiper(), at=tuple(places["wiper"]))
    model.node("HeadLamps", lamps(name, "head"))
    model.node("TailLamps", lamps(name, "tail"))
    model.node("RouteSign", lamps(name, "sign"), textured=True)
    model.node("AirCon", aircon(), at=(0, STYLES[name]["roof"] + 0.2, 1.5), snow=True)
    # Where a camera sits for the driver's view: a node with no mesh.
    model.node("CabinCamera", None, at=tuple(places["cabin"]))
    return model


# People: a body (torso, neck, head, hair) and four limbs hanging from their
# joints, so the renderer can swing them. (skin, hair, hair style, top, trousers, shoes, height)
SKIN = [(0.96, 0.8, 0.66), (0.8, 0.6, 0.44), (0.58, 0.4, 0.28), (0.4, 0.27, 0.18)]
LOOKS = [
    (SKIN[0], (0.35, 0.22, 0.12), "short", (0.8, 0.2, 0.2), (0.15, 0.2, 0.35), (0.1, 0.1, 0.1), 1.0),
    (SKIN[1], (0.1, 0.08, 0.07), "long", (0.2, 0.5, 0.85), (0.25, 0.25, 0.28), (0.5, 0.3, 0.15), 0.95),
    (SKIN[2], (0.08, 0.07, 0.06), "short", (0.95, 0.6, 0.15), (0.3, 0.3, 0.55), (0.9, 0.9, 0.9), 1.05),
    (SKIN[3], (0.1, 0.08, 0.08), "bun", (0.55, 0.3, 0.65), (0.12, 0.12, 0.14), (0.1, 0.1, 0.1), 0.97),
    (SKIN[0], (0.85, 0.68, 0.25), "long", (0.2, 0.6, 0.35), (0.4, 0.32, 0.2), (0.3, 0.2, 0.1), 0.93),
    (SKIN[1], (0.6, 0.6, 0.62), "bald", (0.1, 0.15, 0.35), (0.45, 0.42, 0.38), (0.1, 0.1, 0.1), 1.02),
    (SKIN[2], (0.3, 0.18, 0.1), "cap", (0.95, 0.95, 0.92), (0.2, 0.3, 0.6), (0.8, 0.2, 0.2), 1.08),
    (SKIN[3], (0.05, 0.05, 0.05), "short", (0.1, 0.55, 0.55), (0.55, 0.15, 0.2), (0.2, 0.2, 0.2), 0.9),
]
HIP, SHOULDER = 0.86, 1.38  # joint heights of a person of height factor 1


def person_parts(look):
    skin, hair, style, top, legs, shoes, _ = LOOKS[look]
    h = 1.0  # heights differ by the scene object's scale
    body = gltf.Mesh()
    body.box((0, h * 1.12, 0), (0.38 * h, 0.56 * h, 0.22 * h), top, 0.05)              # torso
    body.box((0, h * 0.9, 0), (0.36 * h, 0.12 * h, 0.21 * h), legs, 0.03)              # hips
    body.box((0, h * 1.44, 0), (0.1 * h, 0.08 * h, 0.1 * h), skin)                     # neck
    body.box((0, h * 1.57, 0.01), (0.2 * h, 0.24 * h, 0.22 * h), skin, 0.06)           # head
    for x in (-0.05, 0.05):
        body.box((x * h, h * 1.6, 0.12 * h), (0.03 * h, 0.03 * h, 0.01), (0.08, 0.08, 0.1))  # eyes
    body.box((0, h * 1.51, 0.12 * h), (0.07 * h, 0.015 * h, 0.01), (0.55, 0.2, 0.2))   # mouth
    if style != "bald":
        body.box((0, h * 1.7, -0.005), (0.22 * h, 0.07 * h, 0.24 * h), hair, 0.03)
        body.box((0, h * 1.6, -0.1 * h), (0.22 * h, 0.2 * h, 0.05 * h), hair, 0.02)
    if style == "long":
        body.box((0, h * 1.42, -0.11 * h), (0.24 * h, 0.3 * h, 0.05 * h), hair, 0.02)
    if style == "bun":
        body.box((0, h * 1.74, -0.09 * h), (0.1 * h, 0.1 * h, 0.1 * h), hair, 0.03)
    if style == "cap":
        body.box((0, h * 1.72, 0), (0.23 * h, 0.06 * h, 0.25 * h), (0.85, 0.2, 0.2), 0.02)
        body.box((0, h * 1.7, 0.17 * h), (0.2 * h, 0.02 * h, 0.1 * h), (0.85, 0.2, 0.2))
    parts = {"Body": (body, (0, 0, 0))}
    for side, name in ((-1, "L"), (1, "R")):
        arm = gltf.Mesh()
        arm.box((0, -0.26 * h, 0), (0.09 * h, 0.5 * h, 0.1 * h), top, 0.03)
        arm.box((0, -0.55 * h, 0), (0.08 * h, 0.1 * h, 0.09 * h), skin, 0.02)
        parts["Arm" + name] = (arm, (side * 0.24 * h, SHOULDER * h, 0))
        leg = gltf.Mesh()
        leg.box((0, -0.4 * h, 0), (0.14 * h, 0.8 * h, 0.15 * h), legs, 0.03)
        leg.box((0, -0.82 * h, 0.04 * h), (0.13 * h, 0.08 * h, 0.24 * h), shoes, 0.02)
        parts["Leg" + name] = (leg, (side * 0.095 * h, HIP * h, 0))
    return parts


def people_model():
    model = gltf.Model("people")
    for look in range(len(LOOKS)):
        for part, (mesh, at) in person_parts(look).items():
            model.node("%s%d" % (part, look), mesh, at=at)
    return model


def person_joints():
    """Where each limb hangs, for the scene's passenger template (every look the same)."""
    return {part: [round(v, 3) for v in at] for part, (mesh, at) in person_parts(0).items() if part != "Body"}

def outside_copies(entries):
    """Each node's copy for outside eyes named in its own entry rather than an entry of its own."""
    out = {k: v for k, v in entries.items() if not k.endswith(OUTSIDE)}
    for k, v in entries.items():
        if k.endswith(OUTSIDE):
            out[k[:-len(OUTSIDE)]]["outside"] = v["node"]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", default=os.path.join(ROOT, "content"), help="the folder to write into, laid out as content/")
    args = ap.parse_args()
    out = os.path.join(os.path.abspath(args.content), DIR)
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    meshes = {}
    for name in STYLES:
        model = bus_model(name)
        rel = "%s/bus_%s.glb" % (DIR, name)
        model.write(os.path.join(os.path.dirname(out), rel))
        meshes.update(outside_copies(model.entries(rel, "bus_%s_" % name)))
    model = people_model()
    rel = "%s/people.glb" % DIR
    model.write(os.path.join(os.path.dirname(out), rel))
    meshes.update(model.entries(rel, "person_"))
    # Pictures: the avatars and the game's own flags.
    pics = os.path.join(os.path.dirname(out), PICTURES)
    if os.path.isdir(pics):
        shutil.rmtree(pics)
    os.makedirs(pics)
    textures = {}
    for i in range(len(make_pictures.AVATARS)):
        rel = "%s/avatar_%d.png" % (PICTURES, i + 1)
        gltf.write_png(os.path.join(os.path.dirname(out), rel), 128, 128, make_pictures.avatar(i))
        textures["avatar_%d" % (i + 1)] = {"file": rel}
    for i in range(len(make_pictures.FLAGS)):
        rel = "%s/flag_%d.png" % (PICTURES, i + 1)
        gltf.write_png(os.path.join(os.path.dirname(out), rel), 96, 64, make_pictures.flag(i))
        textures["flag_%d" % (i + 1)] = {"file": rel}
    jsonfmt.write(os.path.join(out, "assets.json"), {"textures": textures, "meshes": dict(sorted(meshes.items()))})
    print("wrote %s (%d meshes)" % (DIR, len(meshes)))


if __name__ == "__main__":
    main()
