#!/usr/bin/env python3
"""Writes content/scenes/gameplay.json: the town, its five bus routes and five buses.

The scene is generated because every route trigger, station pose and waiting
passenger is derived from the route polylines below; edit them here and run
`python3 tools/make_gameplay.py`. The output is deterministic (no clock, own
pseudo-random sequence, sorted JSON keys are not needed: insertion order is fixed).
It also writes the town's models and their asset table in content/meshes/town/,
a folder it owns whole (assets.json includes the table).

    python3 tools/make_gameplay.py [--content DIR] [--without Class,Class]

--content writes into another folder laid out as content/ (the check that the
committed files are what the generator makes writes into a temporary one).

--without drops components of the named classes (to check the geometry
against an engine in which those controllers are not registered yet).
"""
import argparse
import json
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gltf  # noqa: E402
import jsonfmt  # noqa: E402
import make_models  # noqa: E402
import make_town  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")  # read: prefabs, the hand-edited asset table
OUT = CONTENT                            # written: set by --content

LEVELS = 5
BUSES = 5
ROAD_W = 12.0   # road width, two lanes
LANE = 2.5      # the route keeps this far right of the centre line
BUS_PAINT = ["bus_paint_yellow", "bus_paint_red", "bus_paint_blue", "bus_paint_green", "bus_paint_white"]
CUTSCENE_SECONDS = [6.0, 7.0, 6.0, 8.0, 7.0]
PICK_WALKERS = [4, 5, 3, 6, 4]   # waiting at each level's pick-up station
START_WALKERS = [3, 4, 5, 3, 6]  # boarding at the depot at the start of each level
SEATS = 6
DROP_CHARS = 3
SONGS = 5

LEVEL_NAMES = ["Lakeside", "Riverside", "Fishing Pond", "Safari Road", "Ferry Pier"]
INSTRUCTIONS = [
    "Level 1: leave the depot, turn right on the ring road, cross the bridge and pick up the passengers at Lakeside.",
    "Level 2: go straight through the crossroads, follow the river, pick up at Riverside and drop them on the ring road.",
    "Level 3: turn left at the ring road, pass the fishing pond, pick up at Pond Lane and drop off at North Lake.",
    "Level 4: drive straight up Central Avenue past the safari park, pick up at Safari Gate and drop off at West Hill.",
    "Level 5: cross the bridge road, pick up at Ferry Pier by the river and drop the passengers at North Lake East.",
]

# Route centre lines: corner points (x, z) on the road network. The bus drives
# LANE to the right of them. Segment k runs from point k to point k+1.
ROUTES = [
    [(-16, -24), (-16, -6), (0, 20), (0, 240), (300, 240), (300, 620)],
    [(-8, -24), (-8, -6), (0, 20), (0, 370), (300, 370), (300, 240), (30, 240)],
    [(0, -24), (0, 240), (-300, 240), (-300, 660), (-80, 660)],
    [(8, -24), (8, -6), (0, 20), (0, 660), (-300, 660), (-300, 480)],
    [(16, -24), (16, -6), (0, 20), (0, 240), (300, 240), (300, 370), (0, 370), (0, 660), (190, 660)],
]

# Route events: (segment, coordinate along the segment's axis, tag). The
# coordinate is x on east-west segments and z on north-south ones.
SHARED_EXIT = lambda k: [(k, 50, "Barrier"), (k, 115, "checkpoint")]
EVENTS = [
    SHARED_EXIT(2) + [(2, 195, "TurnRight"), (3, 110, "ElephantScene"), (3, 255, "TurnLeft"),
                      (4, 325, "GoStraight"), (4, 378, "ShipSound")],
    SHARED_EXIT(2) + [(2, 195, "GoStraight"), (2, 325, "TurnRight"), (3, 40, "CowScene"),
                      (3, 262, "TurnRight"), (4, 285, "TurnRight")],
    SHARED_EXIT(0) + [(0, 195, "TurnLeft"), (1, -255, "TurnRight"), (2, 290, "FishingScene"),
                      (2, 615, "TurnRight")],
    SHARED_EXIT(2) + [(2, 195, "GoStraight"), (2, 325, "GoStraight"), (2, 420, "LionScene"),
                      (2, 615, "TurnLeft"), (3, -255, "TurnLeft")],
    SHARED_EXIT(2) + [(2, 195, "TurnRight"), (3, 255, "TurnLeft"), (4, 325, "TurnLeft"),
                      (5, 275, "ShipSound"), (5, 215, "StoneScene"), (5, 45, "TurnRight"),
                      (6, 615, "TurnRight")],
]
# Stations: (segment, coordinate) of the parked pose; level 0 has no drop-off.
PICK = [(4, 560), (3, 232), (2, 480), (2, 560), (5, 100)]
DROP = [None, (5, 90), (3, -140), (4, 540), (7, 140)]

# Water: boxes (x0, x1, z0, z1, y0, y1) of the "Water" volumes of each level.
RIVER = (120, 700, 384, 456)
POND = (-390, -322, 300, 420)
LAKE = (-280, 280, 676, 760)
BRIDGE_Z = (380, 460)
WATER = [
    [(294, 306, 386, 454, -8, -1.2), (124, 292.5, 386, 454, -8, 3), (307.5, 690, 386, 454, -8, 3)],
    [(124, 292, 381, 454, -8, 3)],
    [(-392, -309, 296, 424, -8, 3)],
    [(-280, 280, 672, 760, -8, 3)],
    [(124, 292, 381, 454, -8, 3)],
]

# The road network, centre lines (x0, z0, x1, z1); the bridge is its own piece.
ROADS = [
    ("ExitRoad", (0, 14, 0, 240)),
    ("CentralAvenue", (0, 240, 0, 660)),
    ("RingRoad", (-420, 240, 420, 240)),
    ("EastRoadSouth", (300, 240, 300, BRIDGE_Z[0])),
    ("EastRoadNorth", (300, BRIDGE_Z[1], 300, 700)),
    ("WestRoad", (-300, 240, -300, 660)),
    ("NorthRoad", (-300, 660, 300, 660)),
    ("RiverRoad", (0, 370, 300, 370)),
]
YARD = (-25, 25, -36, 14)


class Rng:
    """A small linear congruential sequence, the same on every Python."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s * 1103515245 + 12345) % (1 << 31)
        return self.s / float(1 << 31)

    def range(self, a, b):
        return a + (b - a) * self.next()

    def pick(self, seq):
        return seq[int(self.next() * len(seq)) % len(seq)]


def r2(v):
    return round(float(v), 3)


def vec(*v):
    return [r2(x) for x in v]


# ---------------------------------------------------------------- objects

def obj(name, pos=None, rot=None, scale=None, tag=None, active=None, comps=None, children=None):
    o = {"name": name}
    if active is not None:
        o["active"] = active
    if tag:
        o["tag"] = tag
    if pos is not None:
        o["position"] = vec(*pos)
    if rot is not None:
        o["rotation"] = vec(*rot)
    if scale is not None:
        o["scale"] = vec(*scale) if isinstance(scale, (list, tuple)) else r2(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def render(mat, mesh="cube"):
    mats = mat if isinstance(mat, list) else [mat]
    return [{"type": "MeshComponent", "mesh": mesh}, {"type": "RenderComponent", "materials": mats}]


def shape(name, mat, pos, size, rot=None, mesh="cube", active=None, extra=None, children=None):
    return obj(name, pos, rot, size, active=active, comps=render(mat, mesh) + (extra or []), children=children)


def solid(size=(1, 1, 1)):
    return {"type": "BoxCollider", "size": vec(*size)}


def trigger(size):
    return {"type": "BoxCollider", "size": vec(*size), "isTrigger": True}


def camera(depth, fov=60):
    return {"type": "Camera", "depth": depth, "fieldOfView": fov, "farClipPlane": 900}


def anim(motion, parameter="", enabled=None):
    c = {"type": "AnimationController", "motion": motion, "parameter": parameter}
    if enabled is not None:
        c["enabled"] = enabled
    return c


def sound(clip, loop=False, volume=1.0, awake=False):
    c = {"type": "AudioChannel", "clip": clip, "volume": volume}
    if loop:
        c["loop"] = True
    if awake:
        c["playOnAwake"] = True
    return c


def prefab(name, inst_name, args=None, **kw):
    o = {"prefab": name, "name": inst_name}
    if args:
        o["args"] = args
    for k in ("position", "rotation", "scale", "active", "tag", "children", "components", "override", "rect"):
        if k in kw and kw[k] is not None:
            v = kw[k]
            if k in ("position", "rotation"):
                v = vec(*v)
            o[k] = v
    return o


# ---------------------------------------------------------------- geometry

def heading_of(a, b):
    """Yaw in degrees of the direction a->b (0 is +z, 90 is +x)."""
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def fwd(h):
    r = math.radians(h)
    return (math.sin(r), math.cos(r))


def right(h):
    r = math.radians(h)
    return (math.cos(r), -math.sin(r))


def local(pose, lx, lz):
    (x, z), h = pose
    f, rt = fwd(h), right(h)
    return (x + rt[0] * lx + f[0] * lz, z + rt[1] * lx + f[1] * lz)


def offset_route(pts):
    """The driven line: every segment moved LANE to its right, corners where neighbours meet."""
    segs = []
    for a, b in zip(pts, pts[1:]):
        h = heading_of(a, b)
        rt = right(h)
        segs.append(((a[0] + rt[0] * LANE, a[1] + rt[1] * LANE), (b[0] + rt[0] * LANE, b[1] + rt[1] * LANE)))
    out = [segs[0][0]]
    for (p1, p2), (q1, q2) in zip(segs, segs[1:]):
        d1 = (p2[0] - p1[0], p2[1] - p1[1])
        d2 = (q2[0] - q1[0], q2[1] - q1[1])
        den = d1[0] * d2[1] - d1[1] * d2[0]
        if abs(den) < 1e-9:
            out.append(p2)
            continue
        t = ((q1[0] - p1[0]) * d2[1] - (q1[1] - p1[1]) * d2[0]) / den
        out.append((p1[0] + d1[0] * t, p1[1] + d1[1] * t))
    out.append(segs[-1][1])
    return out


def on_route(level, seg, coord, lane=True):
    """Pose ((x, z), heading) on segment `seg` where its axis coordinate is `coord`."""
    pts = ROUTES[level]
    a, b = pts[seg], pts[seg + 1]
    h = heading_of(a, b)
    if abs(b[0] - a[0]) > abs(b[1] - a[1]):
        p = (coord, a[1])
    else:
        p = (a[0], coord)
    if lane:
        rt = right(h)
        p = (p[0] + rt[0] * LANE, p[1] + rt[1] * LANE)
    return (p, h)


# ---------------------------------------------------------------- merged meshes

# The town's batches are cut into square cells of this size, each its own
# model about its own centre: a mesh spanning the whole town is never outside
# the view or beyond the draw distance, so it would be drawn in full every frame.
CELL = 120.0
GRID = (-480.0, -120.0)   # x, z of the grid's corner; the town lies north-east of it
TOWN_DIR = "meshes/town"  # every model in it is written by this generator
TOWN_FILE = TOWN_DIR + "/town.glb"
TOWN = gltf.Model("town")  # one node per cell model, parsed once by the window
TOWN_MESHES = {}          # node name -> size of the cell models written this run
TOWN_REACH = {}           # node name -> how near the camera a detail model is drawn
TOWN_FAR = {}             # node name -> its coarser node, drawn from FAR_FROM metres away
FAR, FAR_FROM = "_far", 50.0
NEAR_CELL, NEAR = 60.0, 40.0  # the town's detail: smaller cells, drawn within NEAR metres
SIGN_FILE = TOWN_DIR + "/route_signs.png"  # the buses' destination signs, a row per route


class Batch:
    """Static scenery of one material merged into one model per cell: the town has
    hundreds of trees, houses and road lines, and each scene object costs every
    frame, while one mesh costs nothing until it is drawn."""

    snow = False

    def __init__(self, name, cell=CELL, reach=0):
        self.name = name
        self.cell = cell    # the side of its square cells
        self.reach = reach  # detail: drawn only this near the camera (0: as far as it sees)
        self.prims = []     # (centre x, centre z, quads), a primitive stays whole in one cell

    def _add(self, c, quads):
        self.prims.append((c[0], c[2], quads))

    def box(self, c, size):
        x, y, z = c
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        X0, X1, Y0, Y1, Z0, Z1 = x - hx, x + hx, y - hy, y + hy, z - hz, z + hz
        self._add(c, [
            ([(X1, Y0, Z0), (X1, Y1, Z0), (X1, Y1, Z1), (X1, Y0, Z1)], (1, 0, 0)),
            ([(X0, Y0, Z1), (X0, Y1, Z1), (X0, Y1, Z0), (X0, Y0, Z0)], (-1, 0, 0)),
            ([(X0, Y1, Z0), (X0, Y1, Z1), (X1, Y1, Z1), (X1, Y1, Z0)], (0, 1, 0)),
            ([(X0, Y0, Z1), (X0, Y0, Z0), (X1, Y0, Z0), (X1, Y0, Z1)], (0, -1, 0)),
            ([(X1, Y0, Z1), (X1, Y1, Z1), (X0, Y1, Z1), (X0, Y0, Z1)], (0, 0, 1)),
            ([(X0, Y0, Z0), (X0, Y1, Z0), (X1, Y1, Z0), (X1, Y0, Z0)], (0, 0, -1))])

    def pieces(self, c, size):
        """A long box along x or z cut at the cell borders, as (centre, size)
        pairs: whole, it would make its cell's model as wide as the road is long."""
        axis = 0 if size[0] >= size[2] else 2
        g = GRID[0] if axis == 0 else GRID[1]
        lo, hi = c[axis] - size[axis] / 2, c[axis] + size[axis] / 2
        cuts = [lo]
        k = math.floor((lo - g) / self.cell) + 1
        while g + k * self.cell < hi:
            cuts.append(g + k * self.cell)
            k += 1
        cuts.append(hi)
        for a, b in zip(cuts, cuts[1:]):
            pc, ps = list(c), list(size)
            pc[axis], ps[axis] = (a + b) / 2, b - a
            yield tuple(pc), tuple(ps)

    def run(self, c, size):
        for pc, ps in self.pieces(c, size):
            self.box(pc, ps)

    def ellipsoid(self, c, size, seg=8, rings=5):
        x, y, z = c
        pts = []
        for j in range(rings + 1):
            th = math.pi * j / rings
            row = []
            for i in range(seg):
                ph = 2 * math.pi * i / seg
                nx, ny, nz = math.sin(th) * math.cos(ph), math.cos(th), math.sin(th) * math.sin(ph)
                row.append(((x + nx * size[0] / 2, y + ny * size[1] / 2, z + nz * size[2] / 2), (nx, ny, nz)))
            pts.append(row)
        quads = []
        for j in range(rings):
            for i in range(seg):
                a, b = pts[j][i], pts[j][(i + 1) % seg]
                cc, d = pts[j + 1][(i + 1) % seg], pts[j + 1][i]
                n = tuple(r2((a[1][k] + b[1][k] + cc[1][k] + d[1][k]) / 4) for k in range(3))
                if abs(n[0]) + abs(n[1]) + abs(n[2]) < 1e-6:
                    n = (0, 1, 0)
                quads.append(([a[0], d[0], cc[0], b[0]], n))
        self._add(c, quads)

    def cylinder(self, c, size, seg=8):
        x, y, z = c
        quads = []
        for i in range(seg):
            p0, p1 = 2 * math.pi * i / seg, 2 * math.pi * (i + 1) / seg
            n = (math.cos((p0 + p1) / 2), 0, math.sin((p0 + p1) / 2))
            a = (x + math.cos(p0) * size[0] / 2, z + math.sin(p0) * size[2] / 2)
            b = (x + math.cos(p1) * size[0] / 2, z + math.sin(p1) * size[2] / 2)
            y0, y1 = y - size[1] / 2, y + size[1] / 2
            quads.append(([(a[0], y0, a[1]), (a[0], y1, a[1]), (b[0], y1, b[1]), (b[0], y0, b[1])], n))
        self._add(c, quads)

    @staticmethod
    def _mesh(quads, origin=(0, 0, 0)):
        m = gltf.Mesh()
        for corners, normal in quads:
            m.poly([tuple(r2(p[k] - origin[k]) for k in range(3)) for p in corners], (1, 1, 1, 1), tuple(normal))
        return m

    def _far(self, cell, centre):
        """The cell's coarser model seen from afar, or None: it has none."""
        return None

    def cell_of(self, x, z):
        return math.floor((x - GRID[0]) / self.cell), math.floor((z - GRID[1]) / self.cell)

    def write(self):
        """The whole batch as one model about the origin, for a part that moves."""
        mesh = self._mesh([q for _, _, quads in self.prims for q in quads])
        TOWN.node(self.name, mesh)
        TOWN_MESHES[self.name] = mesh.extent()

    def object(self, material, wrap=lambda quads: quads):
        """A parent under the batch's name with one child per cell that has anything in it."""
        cells = {}
        for x, z, quads in self.prims:
            i, j = self.cell_of(x, z)
            if i < 0 or j < 0:
                raise SystemExit("%s: a part at x %g, z %g lies south-west of the cell grid; move GRID" % (self.name, x, z))
            cells.setdefault((i, j), []).extend(wrap(quads))
        kids = []
        for i, j in sorted(cells):
            name = "%s_%d_%d" % (self.name, i, j)
            centre = (GRID[0] + (i + 0.5) * self.cell, 0, GRID[1] + (j + 0.5) * self.cell)
            mesh = self._mesh(cells[(i, j)], centre)
            if not mesh.idx:
                raise SystemExit("%s: a cell with nothing to draw" % name)
            TOWN.node(name, mesh, snow=self.snow)
            far = self._far((i, j), centre)
            if far is not None:
                TOWN.node(name + FAR, far, snow=self.snow)
                TOWN_FAR[name] = name + FAR
            # The view test takes a model's bounds from its "size" in the table:
            # the box about the cell's centre.
            TOWN_MESHES[name] = mesh.extent()
            if self.reach:
                TOWN_REACH[name] = self.reach
            kids.append(obj(name, centre, comps=render(material, mesh=name)))
        return obj(self.name, children=kids)


class Markings(Batch):
    """Paint on the road: 2 cm thin, only its top is ever seen."""

    def box(self, c, size):
        x, y, z = c
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        X0, X1, Y1, Z0, Z1 = x - hx, x + hx, y + hy, z - hz, z + hz
        self._add(c, [([(X0, Y1, Z0), (X0, Y1, Z1), (X1, Y1, Z1), (X1, Y1, Z0)], (0, 1, 0))])


class Kit(Batch):
    """Vertex-coloured scenery (buildings, trees, lamps, kerbs) merged into one
    model per cell, drawn in one material whose colour leaves them as they are.
    Its roofs, tree tops and pavements take snow; the road lines never do. The
    street lamps' pools of light lie in it too, drawn in a material of their own."""

    snow = True

    def __init__(self, name, cell=CELL, reach=0):
        super().__init__(name, cell, reach)
        self.far = []  # (x, z, the part's copy seen from afar, which may be the part itself)

    def add(self, x, z, mesh, far=None):
        if mesh.idx:  # a part with nothing to draw would leave its cell without a mesh
            self.prims.append((x, z, mesh))
            self.far.append((x, z, mesh if far is None else far))

    def _far(self, cell, centre):
        near = [m for x, z, m in self.prims if self.cell_of(x, z) == cell]
        far = [f for x, z, f in self.far if self.cell_of(x, z) == cell]
        if all(f is m for f, m in zip(far, near)):
            return None
        return self._mesh(far, centre)

    def run(self, c, size, color, faces="xXyYzZ"):
        for pc, ps in self.pieces(c, size):
            m = gltf.Mesh()
            m.box(pc, ps, make_town.col(color), faces=faces)
            self.add(pc[0], pc[2], m)

    @staticmethod
    def _mesh(parts, origin=(0, 0, 0)):
        m = gltf.Mesh()
        for part in parts:
            m.extend(part, (-origin[0], -origin[1], -origin[2]))
        m.pos = [tuple(r2(v) for v in p) for p in m.pos]
        return m

    def object(self, material):
        return super().object(material, wrap=lambda mesh: [mesh])


def town_assets():
    """The asset table of the models written this run, included by content/assets.json."""
    return {"materials": {"town_kit": {"shader": "lit", "color": [1, 1, 1, 1]},
                          "lamp_pool": {"shader": "glow", "color": [1, 0.8, 0.48, 1]},
                          "sign_route": {"shader": "unlit", "color": [1, 1, 1, 1], "texture": "route_signs"}},
            "textures": {"route_signs": {"file": SIGN_FILE}},
            "meshes": {name: dict({"file": TOWN_FILE, "node": name, "size": TOWN_MESHES[name]},
                                  **({"drawDistance": TOWN_REACH[name]} if name in TOWN_REACH else {}),
                                  **({"far": {"node": TOWN_FAR[name], "from": FAR_FROM}} if name in TOWN_FAR else {}))
                       for name in sorted(TOWN_MESHES)}}


def clear_owned():
    """The generator owns its model folder whole: what it no longer makes goes."""
    folder = os.path.join(OUT, TOWN_DIR)
    if os.path.isdir(folder):
        shutil.rmtree(folder)


# ---------------------------------------------------------------- the ground

GROUND_AT, GROUND_SIZE = (0, -0.52, 350), (1800, 1, 1400)
GROUND_COVER = []   # (x0, x1, z0, z1): opaque surfaces lying on the ground (roads, kerbs, pavements)
GROUND_OVERLAP = 0.3  # metres each piece of ground reaches under its neighbours and the covers


def covers(x0, x1, z0, z1):
    GROUND_COVER.append((min(x0, x1), max(x0, x1), min(z0, z1), max(z0, z1)))


def ground_pieces():
    """The open ground as rectangles: the ground's top less what lies on it.
    The ground spans the whole map, and what the roads and pavements hide of it
    the rasteriser would still fill at every frame."""
    gx0, gx1 = GROUND_AT[0] - GROUND_SIZE[0] / 2, GROUND_AT[0] + GROUND_SIZE[0] / 2
    gz0, gz1 = GROUND_AT[2] - GROUND_SIZE[2] / 2, GROUND_AT[2] + GROUND_SIZE[2] / 2
    cut = [(max(a, gx0), min(b, gx1), max(c, gz0), min(d, gz1)) for a, b, c, d in GROUND_COVER]
    cut = [r for r in cut if r[0] < r[1] and r[2] < r[3]]
    zs = sorted({gz0, gz1} | {r[2] for r in cut} | {r[3] for r in cut})
    done, open_ = [], {}  # open_: (x0, x1) -> z where the piece began
    for za, zb in zip(zs, zs[1:]):
        spans = sorted((r[0], r[1]) for r in cut if r[2] <= za and r[3] >= zb)
        free, x = [], gx0
        for a, b in spans:
            if a > x:
                free.append((x, a))
            x = max(x, b)
        if x < gx1:
            free.append((x, gx1))
        for span in list(open_):
            if span not in free:
                done.append((span[0], span[1], open_.pop(span), za))
        for span in free:
            open_.setdefault(span, za)
    done += [(a, b, z, gz1) for (a, b), z in open_.items()]
    # Grown into their neighbours: no crack where two pieces or a piece and a cover meet.
    m = GROUND_OVERLAP
    pieces = sorted((max(a - m, gx0), min(b + m, gx1), max(c - m, gz0), min(d + m, gz1)) for a, b, c, d in done)
    # Every patch between the cuts lies under a piece or a cover: a gap would show the sky's colour.
    xs = sorted({gx0, gx1} | {r[0] for r in cut} | {r[1] for r in cut})
    inside = lambda x, z, rects: any(a <= x <= b and c <= z <= d for a, b, c, d in rects)
    for xa, xb in zip(xs, xs[1:]):
        for za, zb in zip(zs, zs[1:]):
            x, z = (xa + xb) / 2, (za + zb) / 2
            if not inside(x, z, pieces) and not inside(x, z, cut):
                raise SystemExit("the ground: nothing covers x %g, z %g" % (x, z))
    return pieces


def ground_mesh():
    """The ground's model in the unit box its object scales, textured as the box
    it replaces: its top's pieces, and its four sides."""
    mesh = gltf.Mesh()
    white = (1, 1, 1, 1)
    local = lambda x, z: ((x - GROUND_AT[0]) / GROUND_SIZE[0], (z - GROUND_AT[2]) / GROUND_SIZE[2])
    for x0, x1, z0, z1 in ground_pieces():
        (a, c), (b, d) = local(x0, z0), local(x1, z1)
        mesh.poly([(a, 0.5, c), (b, 0.5, c), (b, 0.5, d), (a, 0.5, d)], white, (0, 1, 0),
                  uvs=[(a + 0.5, c + 0.5), (b + 0.5, c + 0.5), (b + 0.5, d + 0.5), (a + 0.5, d + 0.5)])
    h = 0.5
    for n, corners in (((0, 0, -1), [(-h, -h, -h), (h, -h, -h), (h, h, -h), (-h, h, -h)]),
                       ((0, 0, 1), [(h, -h, h), (-h, -h, h), (-h, h, h), (h, h, h)]),
                       ((1, 0, 0), [(h, -h, -h), (h, -h, h), (h, h, h), (h, h, -h)]),
                       ((-1, 0, 0), [(-h, -h, h), (-h, -h, -h), (-h, h, -h), (-h, h, h)])):
        along = [(p[0] * n[2] * -1 if n[2] else p[2] * n[0]) + 0.5 for p in corners]
        mesh.poly(corners, white, n, uvs=[(u, p[1] + 0.5) for u, p in zip(along, corners)])
    TOWN.node("ground", mesh, textured=True)
    TOWN_MESHES["ground"] = mesh.extent()
    return "ground"


# ---------------------------------------------------------------- the world

def road_piece(name, x0, z0, x1, z1, width=ROAD_W, mat="road_day", extra_len=None):
    horizontal = abs(x1 - x0) > abs(z1 - z0)
    length = abs(x1 - x0) if horizontal else abs(z1 - z0)
    length += width if extra_len is None else extra_len  # covers the junction squares
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    size = (length, 0.3, width) if horizontal else (width, 0.3, length)
    return prefab("road", name, {"material": mat}, position=(cx, -0.15, cz)), size, horizontal, (cx, cz, length)


def markings(lines, name, cx, cz, length, horizontal, width=ROAD_W):
    """Edge lines broken where a side road opens, dashes clear of every
    junction and its zebra crossings."""
    white, dash = lines
    c0 = cx if horizontal else cz
    for side in (-1, 1):
        off = side * (width / 2 - 0.4)
        for a, b in open_spans(name, side, c0 - (length - 1) / 2, c0 + (length - 1) / 2):
            if horizontal:
                white.run(((a + b) / 2, 0.01, cz + off), (b - a, 0.02, 0.2))
            else:
                white.run((cx + off, 0.01, (a + b) / 2), (0.2, 0.02, b - a))
    # Dashes of 3 m with 3 m gaps.
    stops = [t for t, _ in junctions_on(name)]
    k = -(length - width) / 2
    while k + 3 <= (length - width) / 2:
        t = c0 + k + 1.5
        if all(abs(t - j) > width / 2 + ZEBRA + 1.5 for j in stops):
            if horizontal:
                dash.box((t, 0.01, cz), (3, 0.02, 0.25))
            else:
                dash.box((cx, 0.01, t), (0.25, 0.02, 3))
        k += 6


# ---------------------------------------------------------------- junctions, pavements

PAVE = 3.4     # pavement width beyond the kerb
ZEBRA = 3.2    # a zebra crossing's length along the road, just outside the junction


def road_axis(name):
    for n, (x0, z0, x1, z1) in ROADS:
        if n == name:
            horizontal = abs(x1 - x0) > abs(z1 - z0)
            return horizontal, (min(x0, x1), max(x0, x1)) if horizontal else (min(z0, z1), max(z0, z1)), z0 if horizontal else x0
    raise KeyError(name)


def junctions_on(name):
    """Where other roads meet this one: (coordinate along it, {side: True} for the
    sides, -1 or 1, the other road leaves on)."""
    horizontal, (lo, hi), at = road_axis(name)
    out = {}
    for other, _ in ROADS:
        if other == name:
            continue
        h2, (lo2, hi2), at2 = road_axis(other)
        if h2 == horizontal:
            continue
        # The crossing point: this road's coordinate at2, the other's at.
        if not (lo - 0.5 <= at2 <= hi + 0.5 and lo2 - 0.5 <= at <= hi2 + 0.5):
            continue
        sides = out.setdefault(at2, set())
        if hi2 > at + 1:
            sides.add(1)
        if lo2 < at - 1:
            sides.add(-1)
    return sorted(out.items())


def open_spans(name, side, a, b, gap=ROAD_W / 2):
    """The stretch a..b of a road's side, less the mouths of the roads leaving on that side."""
    spans = [(a, b)]
    for t, sides in junctions_on(name):
        if side not in sides:
            continue
        cut = []
        for x, y in spans:
            if t + gap <= x or t - gap >= y:
                cut.append((x, y))
                continue
            if t - gap > x:
                cut.append((x, t - gap))
            if t + gap < y:
                cut.append((t + gap, y))
        spans = cut
    return [(x, y) for x, y in spans if y - x > 0.3]


def point_on(name, t, off):
    """World (x, z) at coordinate t along a road, off metres to its +x or +z side."""
    horizontal, _, at = road_axis(name)
    return (t, at + off) if horizontal else (at + off, t)


def build_pavements(kit, near, lines, keepout):
    """Kerbs and pavements along every road, zebra crossings and stop lines at
    each junction, street lamps and road signs."""
    kerb_c, pave_c = (0.74, 0.74, 0.71), (0.58, 0.58, 0.56)
    lamp_slots = []
    for name, (x0, z0, x1, z1) in ROADS:
        horizontal, (lo, hi), at = road_axis(name)
        for side in (-1, 1):
            for a, b in open_spans(name, side, lo - ROAD_W / 2, hi + ROAD_W / 2):
                a, b = max(a, lo - ROAD_W / 2), min(b, hi + ROAD_W / 2)
                if name == "ExitRoad":
                    a = max(a, YARD[3])
                if b - a < 0.5:
                    continue
                mid, ln = (a + b) / 2, b - a
                for off, width, top, color, faces in ((ROAD_W / 2 + 0.11, 0.22, 0.15, kerb_c, "xXYzZ"),
                                                      (ROAD_W / 2 + 0.22 + PAVE / 2, PAVE, 0.1, pave_c, "xXYzZ")):
                    px, pz = point_on(name, mid, side * off)
                    size = (ln, top + 0.05, width) if horizontal else (width, top + 0.05, ln)
                    kit.run((px, (top - 0.05) / 2, pz), size, color, faces)
                    covers(px - size[0] / 2, px + size[0] / 2, pz - size[2] / 2, pz + size[2] / 2)
                # Lamps every 36 m on alternate sides.
                t = a + 8 + (18 if side > 0 else 0)
                while t < b - 6:
                    lamp_slots.append((name, t, side))
                    t += 36
    for name, t, side in lamp_slots:
        x, z = point_on(name, t, side * (ROAD_W / 2 + 0.7))
        if any((x - kx) ** 2 + (z - kz) ** 2 < (kr + 3) ** 2 for kx, kz, kr in keepout):
            continue
        horizontal = road_axis(name)[0]
        yaw = (180 if side > 0 else 0) if horizontal else (-90 * side)
        near.add(x, z, make_town.placed(make_town.street_lamp(0), x, z, yaw))
        kit.add(x, z, make_town.placed(make_town.lamp_pool(), x, z, yaw))
    # Junctions: a zebra across every arm, a stop line on the lane coming in, a sign before it.
    white = lines[0]
    k = 0
    for name, (x0, z0, x1, z1) in ROADS:
        horizontal, (lo, hi), at = road_axis(name)
        for t, _ in junctions_on(name):
            for d in (-1, 1):
                if not (lo - 0.5 <= t + d * (ROAD_W + 1) <= hi + 0.5):
                    continue  # no arm of this road that way
                z_mid = t + d * (ROAD_W / 2 + 0.6 + ZEBRA / 2)
                for q in range(11):
                    across = -5.0 + q
                    px, pz = point_on(name, z_mid, across)
                    white.box((px, 0.012, pz), (ZEBRA, 0.02, 0.5) if horizontal else (0.5, 0.02, ZEBRA))
                # Traffic coming in drives toward -d, keeping to its right: the -d * right side.
                lane_side = d if horizontal else -d
                sl = t + d * (ROAD_W / 2 + ZEBRA + 1.4)
                px, pz = point_on(name, sl, lane_side * 2.75)
                white.box((px, 0.012, pz), (0.5, 0.02, 5) if horizontal else (5, 0.02, 0.5))
                st = t + d * (ROAD_W / 2 + ZEBRA + 9)
                sx, sz = point_on(name, st, lane_side * (ROAD_W / 2 + 1.2))
                if lo <= st <= hi and all((sx - kx) ** 2 + (sz - kz) ** 2 > (kr + 2) ** 2 for kx, kz, kr in keepout):
                    yaw = (90 if d > 0 else -90) if horizontal else (0 if d > 0 else 180)
                    sign = make_town.road_sign("direction" if k % 3 else "warning")
                    near.add(sx, sz, make_town.placed(sign, sx, sz, yaw))
                    k += 1


def build_bridge_kit(kit, near):
    """Balusters under the bridge's hand rails, lamps on both rails, and the
    river's stone banks and the pond's and the lake's."""
    x = 300
    z0, z1 = BRIDGE_Z
    for s in (-1, 1):
        n = int(z1 - z0)
        for k in range(n):
            m = gltf.Mesh()
            m.box((x + s * 6.4, 0.42, z0 + 0.5 + k), (0.08, 0.84, 0.08), make_town.col((0.86, 0.86, 0.82)), faces="xXzZ")
            near.add(x + s * 6.4, z0 + 0.5 + k, m)
        for zz in (z0 + 12, z0 + 40, z1 - 12):
            lx = x + s * 6.6
            near.add(lx, zz, make_town.placed(make_town.street_lamp(0), lx, zz, -90 * s))
            kit.add(lx, zz, make_town.placed(make_town.lamp_pool(), lx, zz, -90 * s))
    stone, sand = (0.5, 0.47, 0.42), (0.55, 0.5, 0.36)
    for (wx0, wx1, wz0, wz1) in (RIVER, POND, LAKE):
        edges = [("h", wz0, -1), ("h", wz1, 1), ("v", wx0, -1), ("v", wx1, 1)]
        for kind, at, out in edges:
            lo, hi = (wx0, wx1) if kind == "h" else (wz0, wz1)
            spans = [(lo - 1.0, hi + 1.0)]
            if kind == "h" and wx0 < x < wx1:
                spans = [(lo - 1.0, x - ROAD_W / 2 - 1), (x + ROAD_W / 2 + 1, hi + 1.0)]
            for a, b in spans:
                if b - a < 1:
                    continue
                mid, ln = (a + b) / 2, b - a
                if kind == "h":
                    kit.run((mid, 0.1, at + out * 0.5), (ln, 0.3, 1.0), stone, "xXYzZ")
                    kit.run((mid, 0.01, at + out * 2.0), (ln, 0.02, 2.0), sand, "Y")
                else:
                    kit.run((at + out * 0.5, 0.1, mid), (1.0, 0.3, ln), stone, "xXYzZ")
                    kit.run((at + out * 2.0, 0.01, mid), (2.0, 0.02, ln), sand, "Y")


def build_roads(kit, near, keepout):
    pieces, marks, road_refs = [], [], []
    lines = (Markings("town_lines"), Markings("town_dashes"))
    for name, (x0, z0, x1, z1) in ROADS:
        p, size, horizontal, (cx, cz, length) = road_piece(name, x0, z0, x1, z1)
        p["scale"] = vec(*size)
        covers(cx - size[0] / 2, cx + size[0] / 2, cz - size[2] / 2, cz + size[2] / 2)
        pieces.append(p)
        road_refs.append("/World/Roads/" + name)
        markings(lines, name, cx, cz, length, horizontal)
    build_pavements(kit, near, lines, keepout)
    yard = prefab("road", "DepotYard", {"material": "road_day"},
                  position=((YARD[0] + YARD[1]) / 2, -0.15, (YARD[2] + YARD[3]) / 2))
    yard["scale"] = vec(YARD[1] - YARD[0], 0.3, YARD[3] - YARD[2])
    covers(*YARD)
    pieces.append(yard)
    road_refs.append("/World/Roads/DepotYard")
    # Parking bays of the depot, one per level.
    for i, (x, z) in enumerate(ROUTES[l][0] for l in range(LEVELS)):
        bx = x + LANE
        for s in (-1, 1):
            lines[0].box((bx + s * 1.9, 0.01, z + 4), (0.15, 0.02, 13))
    marks = [lines[0].object("marking_white"), lines[1].object("marking_white")]
    return pieces, marks, road_refs


def build_bridge():
    x = 300
    z0, z1 = BRIDGE_Z
    length = z1 - z0
    deck = prefab("road", "Bridge", {"material": "road_day"}, position=(x, -0.15, (z0 + z1) / 2))
    deck["scale"] = vec(ROAD_W, 0.3, length)
    # The bridge's own look: rails, posts, pillars, and a lamp band whose
    # fourth material follows day and night.
    frame = obj("BridgeFrame", (x, 0, (z0 + z1) / 2), comps=[
        {"type": "MeshComponent", "mesh": "bridge_frame"},
        {"type": "RenderComponent", "materials": ["bridge_rail", "bridge_pillar", "bridge_side", "bridge_day"]}])
    parts = [deck, frame]
    for s, side in ((-1, "West"), (1, "East")):
        parts.append(shape("Rail" + side, "bridge_rail", (x + s * 6.4, 0.9, (z0 + z1) / 2), (0.3, 0.25, length)))
        parts.append(shape("Lamps" + side, "bridge_day", (x + s * 6.4, 1.25, (z0 + z1) / 2), (0.15, 0.1, length - 2)))
        for k in range(5):
            zz = z0 + 4 + k * (length - 8) / 4
            parts.append(shape("Post%s%d" % (side, k + 1), "bridge_rail", (x + s * 6.4, 0.45, zz), (0.35, 0.9, 0.35)))
    for k in range(3):
        zz = z0 + 18 + k * 22
        parts.append(shape("Pillar%d" % (k + 1), "bridge_pillar", (x, -2.5, zz), (10, 5, 2.5)))
    return parts


# Ripple drift of each water surface in texture units per second: the river
# runs east along its length, the pond and the lake only stir.
WATER_DRIFT = {"River": (0.04, 0.01), "Pond": (0.006, 0.01), "Lake": (0.01, 0.004)}


def build_water():
    out = []
    for name, (x0, x1, z0, z1) in (("River", RIVER), ("Pond", POND), ("Lake", LAKE)):
        sx, sy = WATER_DRIFT[name]
        out.append(shape(name, "water", ((x0 + x1) / 2, -0.01, (z0 + z1) / 2), (x1 - x0, 0.02, z1 - z0),
                         extra=[{"type": "AnimatedUVs", "speedx": sx, "speedY": sy}]))
    return out


def clear_of_roads(x, z, margin):
    if YARD[0] - margin < x < YARD[1] + margin and YARD[2] - margin < z < YARD[3] + margin:
        return False
    for _, (x0, z0, x1, z1) in ROADS + [("Bridge", (300, BRIDGE_Z[0], 300, BRIDGE_Z[1]))]:
        lx, hx = min(x0, x1) - ROAD_W / 2 - margin, max(x0, x1) + ROAD_W / 2 + margin
        lz, hz = min(z0, z1) - ROAD_W / 2 - margin, max(z0, z1) + ROAD_W / 2 + margin
        if lx < x < hx and lz < z < hz:
            return False
    for (x0, x1, z0, z1) in (RIVER, POND, LAKE):
        if x0 - margin < x < x1 + margin and z0 - margin < z < z1 + margin:
            return False
    return True


def build_scenery(kit, near, keepout):
    """Streets of buildings behind the pavements (shops, flats and offices near
    the centre, houses with front gardens further out), trees over the open land."""
    rng = Rng(20240)
    placed_rects = []

    def free(x0, x1, z0, z1):
        for _, (ax, az, bx, bz) in ROADS + [("Bridge", (300, BRIDGE_Z[0], 300, BRIDGE_Z[1]))]:
            m = ROAD_W / 2 + PAVE + 0.5
            if x0 < max(ax, bx) + m and x1 > min(ax, bx) - m and z0 < max(az, bz) + m and z1 > min(az, bz) - m:
                return False
        for (wx0, wx1, wz0, wz1) in (RIVER, POND, LAKE):
            if x0 < wx1 + 4 and x1 > wx0 - 4 and z0 < wz1 + 4 and z1 > wz0 - 4:
                return False
        if x0 < YARD[1] + 8 and x1 > YARD[0] - 8 and z0 < YARD[3] + 4 and z1 > YARD[2] - 30:
            return False
        for kx, kz, kr in keepout:
            cx, cz = min(max(kx, x0), x1), min(max(kz, z0), z1)
            if (cx - kx) ** 2 + (cz - kz) ** 2 < kr * kr:
                return False
        return all(x0 > b[1] + 1 or x1 < b[0] - 1 or z0 > b[3] + 1 or z1 < b[2] - 1 for b in placed_rects)

    central = lambda x, z: abs(x) < 200 and z < 520
    n = 0
    for name, (x0, z0, x1, z1) in ROADS:
        horizontal = abs(x1 - x0) > abs(z1 - z0)
        length = abs(x1 - x0) if horizontal else abs(z1 - z0)
        for side in (-1, 1):
            t = 14.0
            while t < length - 10:
                start = (min(x0, x1) + t, z0) if horizontal else (x0, min(z0, z1) + t)
                town = central(*start)
                kind = rng.pick(["shop", "apartments", "shop", "office", "apartments"] if town else
                                ["house", "house", "terrace"])
                w = {"shop": rng.range(8, 13), "apartments": rng.range(12, 18), "office": rng.range(14, 20),
                     "house": rng.range(8, 11), "terrace": rng.range(12, 17)}[kind]
                d = rng.range(9, 14)
                floors = {"shop": 2 + int(rng.next() * 2), "apartments": 4 + int(rng.next() * 3),
                          "office": 6 + int(rng.next() * 5), "house": 2, "terrace": 2 + int(rng.next() * 2)}[kind]
                h = floors * make_town.FLOOR_H + 0.4
                gap = rng.range(0.4, 1.2) if town else rng.range(4, 6)
                setback = ROAD_W / 2 + 0.22 + PAVE + gap + d / 2
                along = min(x0, x1) + t + w / 2 if horizontal else min(z0, z1) + t + w / 2
                if horizontal:
                    x, z = along, z0 + side * setback
                    yaw = 0 if side < 0 else 180
                    rect = (x - w / 2, x + w / 2, z - d / 2, z + d / 2)
                else:
                    x, z = x0 + side * setback, along
                    yaw = 90 if side < 0 else -90
                    rect = (x - d / 2, x + d / 2, z - w / 2, z + w / 2)
                if free(*rect) and rng.next() < (0.85 if town else 0.7):
                    n += 1
                    placed_rects.append(rect)
                    shell, fine, far = make_town.building(rng, kind, w, d, h)
                    kit.add(x, z, make_town.placed(shell, x, z, yaw), make_town.placed(far, x, z, yaw))
                    near.add(x, z, make_town.placed(fine, x, z, yaw))
                    if not town:
                        # A front garden: a fence along the pavement with a gate gap, a bush.
                        fd = d / 2 + gap - 0.3
                        for a, b in ((-w / 2, -0.8), (0.8, w / 2)):
                            f = make_town.fence(a, fd, b, fd)
                            near.add(x, z, make_town.placed(f, x, z, yaw))
                        bx = rng.range(-w / 2 + 1, -1.5)
                        near.add(x, z, make_town.placed(make_town.tree(rng, "bush", rng.range(0.6, 0.9))[0].transformed(
                            lambda p, bx=bx, bz=d / 2 + gap / 2: (p[0] + bx, p[1], p[2] + bz), lambda q: q), x, z, yaw))
                    t += w + (rng.range(1.0, 3.0) if town else rng.range(3, 8))
                else:
                    t += rng.range(6, 14)
    # Trees scattered over the open land, of four kinds; conifers to the north.
    count, tries = 0, 0
    while count < 170 and tries < 6000:
        tries += 1
        x, z = rng.range(-440, 440), rng.range(-80, 760)
        if not free(x - 2.5, x + 2.5, z - 2.5, z + 2.5):
            continue
        count += 1
        placed_rects.append((x - 1, x + 1, z - 1, z + 1))
        kind = rng.pick(["broad", "broad", "conifer", "birch", "bush"] if z < 450 else ["conifer", "conifer", "broad", "birch"])
        crown, fine, far = make_town.tree(rng, kind, rng.range(0.8, 1.3))
        yaw = rng.range(0, 360)
        kit.add(x, z, make_town.placed(crown, x, z, yaw), make_town.placed(far, x, z, yaw))
        near.add(x, z, make_town.placed(fine, x, z, yaw))
    return [kit.object("town_kit"), near.object("town_kit")]


# Flags of the town: every flag shares the scene's one frame container. A flag
# asks every frame whether a camera sees it (and a turning sign where the
# camera is), so each level carries its own (at the depot and at its own
# stations), directly under the level in world coordinates: only the level
# being driven pays for them, and no extra parents make the question dearer.
FLAG_FRAMES = "/FlagFrames"
WIND = 35.0  # the yaw the flags blow towards, give or take a little per pole
STOP_CLOTHS = ["flag_cloth", "cloth_blue", "cloth_orange", "cloth_teal"]


def flag(name, pos, rng, cloth="flag_cloth"):
    """A waving flag; its speed and wind angle differ a little from its neighbours'."""
    args = {"frames": FLAG_FRAMES, "speed": r2(rng.range(10, 13)), "speedSpread": 2}
    if cloth != "flag_cloth":
        args["cloth"] = cloth
    return prefab("flag", name, args, position=pos, rotation=(0, WIND + rng.range(-12, 12), 0))


def shelter(name, pose, rng):
    """A bus shelter on the pavement to the right of a parked pose, with a
    scrolling banner ahead of the bus. Returns it and what its level adds
    while it is driven: a pair of flags behind the shelter and a stop sign on
    top of its pole that turns to the driver. In the shelter's frame +x is the
    bus's forward direction and +z points at the road; the waiting passengers
    stand in front of the roof, between x -2.5 and 3.8."""
    (x, z), h = pose
    sx, sz = local(pose, 6.2, 3.0)
    frame = ((sx, sz), h - 90)
    cloth = rng.pick(STOP_CLOTHS)
    banner = prefab("station_banner", "Banner", {"speedx": r2(rng.range(0.2, 0.3))},
                    position=(-5.6, 0, 0.2), rotation=(0, -25, 0))
    extras = []
    for side, (lx, lz) in (("Left", (-3.4, -1.5)), ("Right", (4.4, -1.4))):
        fx, fz = local(frame, lx, lz)
        extras.append(flag("Flag%s%s" % (name, side), (fx, 0, fz), rng, cloth))
    gx, gz = local(frame, 3.2, 0.8)
    extras.append(shape("Sign" + name, "sign_blue", (gx, 2.95, gz), (0.9, 0.9, 0.05), extra=[{"type": "BillBoard"}]))
    stop = prefab("station", name, {"title": name}, position=(sx, 0, sz), rotation=(0, h - 90, 0), children=[banner])
    return stop, extras, frame


def depot_flags(rng):
    """Company flags on both sides of the exit gate and of the checkpoint: on
    every route the first things the driver sees."""
    return [flag("FlagGateWest", (-10, 0, 72), rng), flag("FlagGateEast", (12.5, 0, 72), rng),
            flag("FlagCheckpointWest", (-9.5, 0, 127), rng), flag("FlagCheckpointEast", (9.5, 0, 127), rng)]


def build_depot():
    parts = [
        shape("DepotHall", "building_grey", (0, 5, -52), (60, 10, 20), children=[
            shape("Roof", "roof_metal", (0, 0.52, 0), (1.02, 0.04, 1.05)),
            shape("Sign", "sign_blue", (0, 0.3, 0.51), (0.5, 0.15, 0.02))]),
        # The exit gate: the route's "Barrier" volumes lift its boom.
        obj("ExitGate", (0, 0, 70), children=[
            shape("PostWest", "barrier_white", (-6.8, 0.6, 0), (0.5, 1.2, 0.5)),
            shape("PostEast", "barrier_white", (6.8, 0.6, 0), (0.5, 1.2, 0.5)),
            shape("Booth", "building_cream", (9.5, 1.4, 0), (3, 2.8, 3)),
            obj("Boom", (6.6, 1.1, 0), comps=[anim("barrier", "barrier")], children=[
                shape("Arm", "barrier_red", (-6.5, 0, 0), (13, 0.2, 0.2))])]),
        # The checkpoint: its boom starts moving at the "checkpoint" volume.
        obj("Checkpoint", (0, 0, 130), children=[
            shape("Canopy", "roof_metal", (0, 5.2, 0), (16, 0.4, 8)),
            shape("PillarWest", "barrier_white", (-7.6, 2.6, 0), (0.6, 5.2, 0.6)),
            shape("PillarEast", "barrier_white", (7.6, 2.6, 0), (0.6, 5.2, 0.6)),
            obj("Boom", (-6.6, 1.1, 2), comps=[anim("barrier", "", enabled=False)], children=[
                shape("Arm", "barrier_red", (6.5, 0, 0), (13, 0.2, 0.2))])]),
    ]
    return parts


# ---------------------------------------------------------------- roadside scenes

ANIMALS = {
    # body material, size, extra parts (name, material, local position, scale, mesh)
    "elephant": ("elephant_grey", 1.0, [("Trunk", "elephant_grey", (0, 1.7, 3.3), (0.5, 2.2, 0.5), "cylinder"),
                                        ("EarL", "elephant_grey", (-1.1, 2.9, 2.3), (0.2, 1.4, 1.2), "cube"),
                                        ("EarR", "elephant_grey", (1.1, 2.9, 2.3), (0.2, 1.4, 1.2), "cube")]),
    "elephant_calf": ("elephant_grey", 0.55, [("Trunk", "elephant_grey", (0, 1.7, 3.3), (0.5, 2.2, 0.5), "cylinder")]),
    "cow": ("cow_white", 0.55, [("Spot1", "cow_black", (0.9, 2.6, 0.3), (0.3, 0.9, 1.2), "cube"),
                                ("Spot2", "cow_black", (-0.9, 2.4, -0.8), (0.3, 0.8, 1.0), "cube"),
                                ("HornL", "barrier_white", (-0.4, 3.7, 2.9), (0.15, 0.5, 0.15), "cylinder"),
                                ("HornR", "barrier_white", (0.4, 3.7, 2.9), (0.15, 0.5, 0.15), "cylinder")]),
    "lion": ("lion_tan", 0.45, [("Mane", "lion_mane", (0, 3.1, 2.6), (2.2, 2.2, 1.2), "sphere"),
                                ("Tail", "lion_tan", (0, 2.6, -3.0), (0.2, 0.2, 2.0), "cube")]),
    "lioness": ("lion_tan", 0.42, [("Tail", "lion_tan", (0, 2.6, -3.0), (0.2, 0.2, 2.0), "cube")]),
}


def animal(name, kind, pos, yaw):
    mat, s, parts = ANIMALS[kind]
    extra = [shape(n, m, p, sc, mesh=mesh) for n, m, p, sc, mesh in parts]
    return prefab("animal", name, {"skin": mat}, position=pos, rotation=(0, yaw, 0), scale=s, children=extra)


def build_scenes():
    """SmallScene slots 0..6 and SmallSceneCamera slots 0..3, in the shared world."""
    def look(frm, to):
        dx, dy, dz = to[0] - frm[0], to[1] - frm[1], to[2] - frm[2]
        yaw = math.degrees(math.atan2(dx, dz))
        pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
        return (pitch, yaw, 0)

    scenes, cams = [], []
    # 0: elephants by the ring road, hidden until their scene; the camera is theirs.
    ex, ez = 165, 212
    cam0 = (140, 6, 228)
    scenes.append(obj("ElephantScene", (0, 0, 0), active=False, children=[
        animal("Elephant1", "elephant", (ex, 0, ez), 200),
        animal("Elephant2", "elephant", (ex + 7, 0, ez - 5), 230),
        animal("Calf", "elephant_calf", (ex + 3, 0, ez + 3), 190),
        obj("Camera", cam0, look(cam0, (ex + 3, 2, ez)), comps=[camera(5)])]))
    cams.append("/World/Scenes/ElephantScene/Camera")
    # 1: the ferry on the river (its horn is the "ShipSound").
    scenes.append(prefab("ship", "Ferry", position=(245, 0, 420), rotation=(0, 90, 0)))
    cam1 = (255, 8, 395)
    cams.append("/World/Scenes/FerryCamera")
    # 2: cows walking toward the river road; the timeline moves the herd.
    cx, cz = 85, 338
    scenes.append(obj("CowScene", (0, 0, 0), comps=[{"type": "TimelinePlayer", "duration": 8, "offset": [0, 0, 14], "enabled": False}],
                      children=[obj("Herd", (cx, 0, cz), children=[
                          animal("Cow1", "cow", (0, 0, 0), 0), animal("Cow2", "cow", (-4, 0, -3), 10),
                          animal("Cow3", "cow", (4, 0, -5), 350), animal("Cow4", "cow", (1, 0, -9), 5)]),
                          shape("Fence", "fence_wood", (cx, 0.6, cz - 16), (30, 1.2, 0.2))]))
    cam2 = (62, 5, 366)
    cams.append("/World/Scenes/CowCamera")
    # 3: a fisherman on the pond bank; the camera looks over his shoulder.
    fx, fz = -318, 360
    cam3 = (-302, 6, 336)
    scenes.append(obj("FishingScene", (fx, 0, fz), children=[
        prefab("passenger", "Fisherman", {"look": "2", "motion": "fish", "parameter": "", "shadow": "none"},
               position=(0, 0, 0), rotation=(0, -90, 0)),
        shape("Rod", "tree_trunk", (-2, 1.8, 0), (0.05, 0.05, 4), rot=(-20, -90, 0)),
        shape("Stool", "fence_wood", (0.6, 0.25, 0), (0.5, 0.5, 0.5))]))
    cams.append("/World/Scenes/FishingCamera")
    # 4: a rowing boat on the pond.
    scenes.append(obj("Boat", (-356, 0, 380), (0, 30, 0), children=[
        shape("Hull", "ship_hull", (0, 0.3, 0), (1.6, 0.6, 4)),
        prefab("passenger", "Rower", {"look": "0", "motion": "row", "parameter": "", "shadow": "none"},
               position=(0, 0.2, 0))]))
    # 5: lions stalking out of the safari park toward Central Avenue.
    lx, lz = -42, 470
    scenes.append(obj("LionScene", (0, 0, 0), comps=[{"type": "TimelinePlayer", "duration": 5, "offset": [22, 0, 0], "enabled": False}],
                      children=[obj("Pride", (lx, 0, lz), children=[
                          animal("Lion", "lion", (0, 0, 0), 90), animal("Lioness1", "lioness", (-3, 0, 4), 80),
                          animal("Lioness2", "lioness", (-4, 0, -4), 100)]),
                          shape("SafariFence", "fence_wood", (-14, 0.9, lz), (0.2, 1.8, 60))]))
    # 6: stones rolling down the hill by the river road.
    sx, sz = 170, 330
    scenes.append(obj("StoneScene", (0, 0, 0), comps=[{"type": "TimelinePlayer", "duration": 4, "offset": [0, -6.5, 24], "enabled": False}],
                      children=[obj("Stones", (sx, 7.5, sz - 4), children=[
                          shape("Stone1", "stone", (0, 0, 0), (2, 2, 2), mesh="sphere"),
                          shape("Stone2", "stone", (3, -0.4, -1), (1.4, 1.4, 1.4), mesh="sphere"),
                          shape("Stone3", "stone", (-2.5, -0.5, 1), (1.2, 1.2, 1.2), mesh="sphere")]),
                          shape("Hill", "ground_rock", (sx, 0, sz - 14), (40, 14, 30), mesh="sphere")]))
    camobjs = [
        obj("FerryCamera", cam1, look(cam1, (245, 2, 420)), active=False, comps=[camera(5)]),
        obj("CowCamera", cam2, look(cam2, (cx, 1, cz + 8)), active=False, comps=[camera(5)],
            children=[obj("Moo", comps=[sound("cow", awake=True)])]),
        obj("FishingCamera", cam3, look(cam3, (fx - 8, 0, fz + 6)), active=False, comps=[camera(5)],
            children=[obj("Reel", comps=[sound("fishing_reel", awake=True)])]),
    ]
    slots = ["/World/Scenes/" + s["name"] for s in scenes]
    keepout = [(ex, ez, 14), (cx, cz, 16), (fx, fz, 6), (lx, lz, 20), (sx, sz - 10, 26), (-356, 380, 4)]
    return scenes + camobjs, slots, cams, keepout


# ---------------------------------------------------------------- levels

def volume(name, pose, tag, depth=4.0, width=ROAD_W + 2, height=4.0):
    (x, z), h = pose
    return obj(name, (x, height / 2, z), (0, h, 0), tag=tag, comps=[trigger((width, height, depth))])


def water_volume(name, box):
    x0, x1, z0, z1, y0, y1 = box
    return obj(name, ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2), tag="Water",
               comps=[trigger((x1 - x0, y1 - y0, z1 - z0))])


def pose_obj(name, pose, children=None, active=None):
    (x, z), h = pose
    return obj(name, (x, 0, z), (0, h, 0), active=active, children=children)


SHIRTS = ["cloth_red", "cloth_blue", "cloth_green", "cloth_orange", "cloth_purple", "cloth_teal"]
SKINS = ["skin_1", "skin_2", "skin_3"]


def person(rng, motion, parameter):
    """A passenger's look (one of the models' eight), drawn as the shirt and skin once were."""
    shirt, skin = rng.pick(SHIRTS), rng.pick(SKINS)
    look = (SHIRTS.index(shirt) + len(SHIRTS) * SKINS.index(skin)) % len(make_models.LOOKS)
    return {"look": str(look), "motion": motion, "parameter": parameter}


def waiting(prefix, pose, count, rng):
    """Passengers standing on the pavement to the right of a parked pose, beside the door."""
    out = []
    for i in range(count):
        lx, lz = 4.6 + 0.4 * (i % 2), 6.8 - 1.25 * i
        x, z = local(pose, lx, lz)
        args = person(rng, "walk", "walk")
        height = make_models.LOOKS[int(args["look"])][6]
        out.append(prefab("passenger", "%s%d" % (prefix, i + 1),
                          args,
                          position=(x, 0, z), rotation=(0, pose[1] - 90, 0), scale=height))
    return out


def arrow_marker(name, pose, turn):
    """A chevron floating over the lane, pointing the way at the next corner."""
    (x, z), h = pose
    yaw = h + {"TurnRight": 90, "TurnLeft": -90, "GoStraight": 0}[turn]
    return obj(name, (x, 3.2, z), (0, yaw, 0), children=[
        shape("Shaft", "arrow_green", (0, 0, -1), (0.5, 0.12, 2.4)),
        shape("HeadL", "arrow_green", (-0.5, 0, 0.45), (0.45, 0.12, 1.6), rot=(0, 45, 0)),
        shape("HeadR", "arrow_green", (0.5, 0, 0.45), (0.45, 0.12, 1.6), rot=(0, -45, 0))])


def build_level(L, rng):
    root = "/Levels/Level%d" % (L + 1)
    pts = ROUTES[L]
    start_h = heading_of(pts[0], pts[1])
    drive = offset_route(pts)
    start = (drive[0], start_h)
    children = [pose_obj("StartPoint", start)]

    # Route volumes, in route order (the list stays as the author wrote it).
    vols = []
    for i, (seg, coord, tag) in enumerate(EVENTS[L]):
        pose = on_route(L, seg, coord, lane=False)
        vols.append(volume("%02d_%s" % (i + 1, tag), pose, tag))
    for i, box in enumerate(WATER[L]):
        vols.append(water_volume("Water%d" % (i + 1), box))

    stations = []
    info = {}
    for kind, spot, count in (("Pick", PICK[L], PICK_WALKERS[L]), ("Drop", DROP[L], 0)):
        if spot is None:
            continue
        seg, coord = spot
        park = on_route(L, seg, coord)
        centre = on_route(L, seg, coord, lane=False)
        h = park[1]
        d = fwd(h)
        mover_at = ((centre[0][0] - d[0] * 30, centre[0][1] - d[1] * 30), h)
        station_at = ((centre[0][0] - d[0] * 7, centre[0][1] - d[1] * 7), h)
        sname = kind + "Station"
        kids = [
            pose_obj("ParkedPose", park),
            pose_obj("ApproachTarget", park),
            volume("Approach", mover_at, kind + "Mover"),
            volume("Station", station_at, kind, depth=6),
            obj("Parking", (park[0][0], 0.015, park[0][1]), (0, h, 0), children=[
                shape("BayLeft", "marking_yellow", (-1.7, 0, 0.5), (0.2, 0.02, 13)),
                shape("BayRight", "marking_yellow", (1.7, 0, 0.5), (0.2, 0.02, 13)),
                shape("BayFront", "marking_yellow", (0, 0, 7), (3.6, 0.02, 0.2)),
                shape("BusSign", "marking_yellow", (0, 0, 1.5), (2.2, 0.02, 3))]),
        ]
        if kind == "Pick":
            kids.append(obj("Waiting", children=waiting("Passenger", park, count, rng)))
        stations.append(obj(sname, children=kids))
        sp = root + "/Stations/" + sname
        info[kind] = {"pos": sp + "/ParkedPose", "target": sp + "/ApproachTarget",
                      "parking": sp + "/Parking", "pose": park}
        if kind == "Pick":
            info["walkers"] = [sp + "/Waiting/Passenger%d" % (i + 1) for i in range(count)]
    if "Drop" not in info:
        # Level 1 ends at its pick-up station; the drop-off entries point at it
        # so that every list has an entry per level.
        info["Drop"] = dict(info["Pick"])

    # Start-of-level boarding at the depot bay.
    start_walkers = waiting("Boarding", start, START_WALKERS[L], rng)
    children.append(obj("DepotBoarding", children=start_walkers))
    info["start_walkers"] = [root + "/DepotBoarding/Boarding%d" % (i + 1) for i in range(START_WALKERS[L])]

    # Arrows over the lane before every turn prompt, shown after the cutscene.
    arrows = []
    for i, (seg, coord, tag) in enumerate(EVENTS[L]):
        if tag in ("TurnRight", "TurnLeft", "GoStraight"):
            pose = on_route(L, seg, coord)
            d = fwd(pose[1])
            ahead = ((pose[0][0] + d[0] * 18, pose[0][1] + d[1] * 18), pose[1])
            arrows.append(arrow_marker("Arrow%d" % (len(arrows) + 1), ahead, tag))
    children.append(obj("RouteArrows", active=False, children=arrows))

    # Guides shown after the cutscene: cones at the stations and the start line.
    guides = []
    for kind in ("Pick", "Drop"):
        if DROP[L] is None and kind == "Drop":
            continue
        pose = info[kind]["pose"]
        for k, lz in enumerate((-9, 9)):
            x, z = local(pose, 1.9, lz)
            guides.append(shape("%sCone%d" % (kind, k + 1), "cone_orange", (x, 0.4, z), (0.5, 0.8, 0.5), mesh="cylinder"))
    sx, sz = local(start, 0, 8)
    guides.append(shape("StartLine", "marking_white", (sx, 0.02, sz), (3.4, 0.02, 0.4), rot=(0, start_h, 0)))
    children.append(obj("Guides", active=False, children=guides))

    # The intro cutscene: a camera flying from high behind the depot along the first road.
    cam_from = local(start, -6, -34)
    end = drive[min(3, len(drive) - 1)]
    yaw = heading_of(cam_from, end)
    dist = math.hypot(end[0] - cam_from[0], end[1] - cam_from[1])
    fly = min(160.0, dist * 0.7)
    f = fwd(yaw)
    children.append(obj("Cutscene", active=False,
                        comps=[{"type": "TimelinePlayer", "duration": CUTSCENE_SECONDS[L],
                                "offset": vec(f[0] * fly, -18, f[1] * fly)}],
                        children=[obj("Camera", (cam_from[0], 30, cam_from[1]), (22, yaw, 0), comps=[camera(3, fov=55)]),
                                  obj("Ambience", comps=[sound("town_ambience", awake=True)])]))
    children.append(obj("Stations", children=stations))
    children.append(obj("Route", children=vols))
    level = obj("Level%d" % (L + 1), active=False, children=children)

    refs = {
        "start": root + "/StartPoint", "level": root, "cutscene": root + "/Cutscene",
        "arrows": root + "/RouteArrows", "after": root + "/Guides",
        "pick_pos": info["Pick"]["pos"], "pick_target": info["Pick"]["target"], "pick_parking": info["Pick"]["parking"],
        "drop_pos": info["Drop"]["pos"], "drop_target": info["Drop"]["target"], "drop_parking": info["Drop"]["parking"],
        "walkers": info["walkers"], "start_walkers": info["start_walkers"],
    }
    return level, refs, drive


# ---------------------------------------------------------------- buses

def bus_paths(b):
    base = "/Buses/Bus%d" % (b + 1)
    return {
        "bus": base, "door": base + "/Door", "driver_door": base + "/DriverDoor", "busCam": base + "/DoorCamera",
        "chase": base + "/ChaseCamera", "path": base + "/DoorPath", "lights": base + "/HeadLights",
        "wiper": base + "/Wiper", "ac": base + "/AirCon", "rain": base + "/Rain",
        "start_seats": [base + "/StartSeats/Seat%d" % (i + 1) for i in range(SEATS)],
        "pick_seats": [base + "/PickSeats/Seat%d" % (i + 1) for i in range(SEATS)],
        "drop_chars": [base + "/Alighted/Passenger%d" % (i + 1) for i in range(DROP_CHARS)],
    }


def build_bus(b, rng, player_fields):
    style = make_models.BUS_STYLE[b]
    places = make_models.style_places(style)
    lift = make_models.STYLES[style]["floor"] - 0.45  # seats stand on the style's floor
    seats_start, seats_pick, alighted = [], [], []
    for i in range(SEATS):
        row, side = i // 2, -1 if i % 2 == 0 else 1
        for group, z0, out in ((seats_start, 3.2, seats_start), (seats_pick, -0.4, seats_pick)):
            out.append(prefab("passenger", "Seat%d" % (i + 1),
                              dict(person(rng, "sit", ""), shadow="none"),
                              position=(side * 0.62, 0.55 + lift, z0 - row * 1.2), active=False))
    for i in range(DROP_CHARS):
        alighted.append(prefab("passenger", "Passenger%d" % (i + 1),
                               person(rng, "walk", ""),
                               position=(3.8 + 0.5 * i, 0, 3.5 - 1.6 * i), rotation=(0, 90, 0), active=False))
    comps = [{"type": "Player", **player_fields}, {"type": "Mover", "enabled": False, "PickTarget": [], "DropTarget": [],
                                                   "speed": 12, "moveSpeed": 6}]
    args = {"paint": BUS_PAINT[b], "style": style, "number": str(b + 1),
            "routes": ["/Levels/Level%d" % (L + 1) for L in range(LEVELS)]}
    for k in ("wiper", "steering", "cabin", "driver"):
        args[k] = places[k]
    args["aircon"] = [0, r2(make_models.STYLES[style]["roof"] + 0.2), 1.5]
    return prefab("bus", "Bus%d" % (b + 1), args,
                  position=(-40 - 12 * b, 0, -20), active=False, tag="Player", components=comps,
                  children=[obj("StartSeats", children=seats_start), obj("PickSeats", children=seats_pick),
                            obj("Alighted", children=alighted)])


# ---------------------------------------------------------------- the screen

def rect(anchor, size, pos=(0, 0), pivot=(0.5, 0.5)):
    return {"anchor": vec(*anchor), "pivot": vec(*pivot), "pos": vec(*pos), "size": vec(*size)}


def text(name, t, anchor, size, pos=(0, 0), font=28, color=None, active=None, extra=None, align=None):
    c = {"type": "UiText", "text": t, "fontSize": font}
    if color:
        c["color"] = color
    if align:
        c["align"] = align
    o = {"name": name, "rect": rect(anchor, size, pos), "components": [c] + (extra or [])}
    if active is not None:
        o["active"] = active
    return o


GM = "/GameManager"


def button(name, label, anchor, size, on_click, pos=(0, 0), active=None, color=None):
    c = {"type": "UiButton", "label": label, "onClick": on_click}
    if color:
        c["color"] = color
    o = {"name": name, "rect": rect(anchor, size, pos), "components": [c]}
    if active is not None:
        o["active"] = active
    return o


def call(op, on=GM, arg=None):
    b = {"call": op, "on": on}
    if arg is not None:
        b["arg"] = arg
    return b


def panel(name, anchor, size, children, active=None, color=(0, 0, 0, 0.6), pos=(0, 0), modal=False):
    c = {"type": "UiPanel", "color": list(color)}
    if modal:
        c["modal"] = True
    o = {"name": name, "rect": rect(anchor, size, pos), "components": [c], "children": children}
    if active is not None:
        o["active"] = active
    return o


def build_canvas():
    C = "/Canvas"
    # Below the banners that stay on screen at the top corners.
    # The see-through bar is as wide as the figures on it (a software
    # rasteriser pays for every pixel of it); the buttons stand on their own.
    hud = panel("Hud", (0.5, 0.885), (1280, 72), [
        panel("Bar", (0, 0.5), (580, 72), [], color=(0, 0, 0, 0.35), pos=(290, 0)),
        text("LevelLabel", "Level", (0.04, 0.5), (110, 40), font=26),
        text("LevelNumber", "1", (0.1, 0.5), (60, 40), font=30),
        text("BookedLabel", "Booked", (0.2, 0.5), (120, 36), font=22),
        text("TicketBooked", "00", (0.27, 0.5), (60, 36), font=26),
        text("LeftLabel", "Seats left", (0.35, 0.5), (140, 36), font=22),
        text("TicketLeft", "28", (0.42, 0.5), (60, 36), font=26),
        button("Pause", "II", (0.96, 0.5), (64, 56), [call("pauseGame"), {"show": C + "/PausePanel"}]),
        button("SeatBelt", "Seat belt", (0.86, 0.5), (140, 52), [call("seatBeltAnimation")]),
        button("Skip", "Skip", (0.755, 0.5), (120, 52), [call("SkipCutScene")]),
    ], color=(0, 0, 0, 0))

    instructions = []
    for L in range(LEVELS):
        instructions.append(text("Instruction%d" % (L + 1), INSTRUCTIONS[L], (0.5, 0.77), (900, 60), font=24,
                                 active=False, extra=[{"type": "AutoTypeText", "letterPause": 0.04}]))

    pedals = [
        button("Accelerator", "GO", (0.93, 0.18), (110, 170), []),
        button("Brake", "STOP", (0.82, 0.14), (110, 120), []),
    ]
    controls = {"name": "Controls", "active": False, "rect": rect((0.5, 0.5), (1280, 720)), "children": [
        {"name": "Pedals", "rect": rect((0.5, 0.5), (1280, 720)), "children": pedals},
        {"name": "Wheel", "rect": rect((0.12, 0.2), (220, 220)),
         "components": [{"type": "UiImage", "color": [0.15, 0.15, 0.18, 0.9], "cornerRadius": 110}],
         "children": [text("Hint", "Drag the wheel", (0.5, 0.5), (200, 30), font=18)]},
        {"name": "Arrows", "rect": rect((0.12, 0.14), (300, 120)), "children": [
            button("Left", "<", (0.2, 0.5), (110, 110), []),
            button("Right", ">", (0.8, 0.5), (110, 110), [])]},
        {"name": "Tilt", "rect": rect((0.12, 0.2), (260, 60)),
         "components": [{"type": "UiText", "text": "Tilt the device to steer", "fontSize": 20}]},
    ]}

    scheme_markers = [C + "/SchemePanel/%s/Active" % n for n in ("Steering", "Buttons", "Gyro")]

    def scheme_button(name, label, op, k, x):
        shows = [{"show" if i == k else "hide": scheme_markers[i]} for i in range(3)]
        b = button(name, label, (x, 0.5), (120, 46), [call(op)] + shows)
        b["children"] = [{"name": "Active", "active": False, "rect": rect((0.5, 0.05), (100, 6)),
                          "components": [{"type": "UiPanel", "color": [0.2, 0.9, 0.3, 1]}]}]
        return b

    scheme = panel("SchemePanel", (0.5, 0.06), (560, 60), [
        scheme_button("Steering", "Wheel", "SetControlsToSteering", 0, 0.14),
        scheme_button("Buttons", "Buttons", "SetControlsToButtons", 1, 0.38),
        scheme_button("Gyro", "Tilt", "SetControlsToGyro", 2, 0.62),
        button("Change", "Next", (0.87, 0.5), (110, 46), [call("controlsChange")]),
    ], color=(0, 0, 0, 0.3))

    cabin = panel("CabinPanel", (0.035, 0.55), (90, 330), [
        button("HeadLightsOn", "Lights", (0.5, 0.9), (80, 44), [call("HeadLightsOn")]),
        button("HeadLightsOff", "Lights off", (0.5, 0.9), (80, 44), [call("HeadLightsOff")], active=False),
        button("WiperOn", "Wipers", (0.5, 0.75), (80, 44), [call("WipperOn")]),
        button("WiperOff", "Wipers off", (0.5, 0.75), (80, 44), [call("WipperOff")], active=False),
        button("AcOn", "A/C", (0.5, 0.6), (80, 44), [call("AcOn")]),
        button("AcOff", "A/C off", (0.5, 0.6), (80, 44), [call("AcOff")], active=False),
        button("Day", "Day", (0.5, 0.44), (80, 40), [call("changeSkyBoxToDay")]),
        button("Night", "Night", (0.5, 0.31), (80, 40), [call("changeSkyBoxToNight")]),
        button("Rain", "Rain", (0.5, 0.18), (80, 40), [call("changeSkyBoxToRain")]),
        button("Snow", "Snow", (0.5, 0.05), (80, 40), [call("changeSkyBoxToSnow")]),
    ], color=(0, 0, 0, 0.3))

    songs = []
    for i in range(SONGS):
        b = button("Song%d" % (i + 1), str(i + 1), (0.1 + 0.8 * i / max(1, SONGS - 1), 0.3), (48, 40),
                   [call("SongsSelection", arg=i)])
        b["children"] = [{"name": "Playing", "active": i == 0, "rect": rect((0.5, 0.05), (40, 5)),
                          "components": [{"type": "UiPanel", "color": [1, 0.8, 0.2, 1]}]}]
        songs.append(b)
    radio = panel("Radio", (0.88, 0.6), (290, 170), [
        text("Title", "Radio", (0.5, 0.9), (150, 30), font=20),
        button("Previous", "<<", (0.2, 0.65), (56, 44), [call("PreviousSong")]),
        button("PlaySong", "Play", (0.5, 0.65), (60, 44), [call("PlaySong")]),
        button("PauseSong", "Pause", (0.5, 0.65), (60, 44), [call("StopSong")], active=False),
        button("Next", ">>", (0.8, 0.65), (56, 44), [call("NextSong")]),
        panel("Songs", (0.5, 0.25), (280, 60), songs, color=(0, 0, 0, 0)),
    ], color=(0, 0, 0, 0.35))

    arrows = [
        text("RightArrow", "\u2192", (0.5, 0.65), (200, 140), font=120, color=[0.2, 0.95, 0.3, 1], active=False),
        text("LeftArrow", "\u2190", (0.5, 0.65), (200, 140), font=120, color=[0.2, 0.95, 0.3, 1], active=False),
        text("StraightArrow", "\u2191", (0.5, 0.65), (200, 140), font=120, color=[0.2, 0.95, 0.3, 1], active=False),
    ]

    pause = panel("PausePanel", (0.5, 0.5), (520, 450), [
        text("Title", "Paused", (0.5, 0.9), (400, 50), font=36),
        button("Resume", "Resume", (0.5, 0.74), (260, 56), [{"hide": C + "/PausePanel"}, call("resumeGame")]),
        button("Restart", "Restart", (0.5, 0.6), (260, 56), [call("restartLevel")]),
        button("Settings", "Settings", (0.5, 0.46), (260, 56), [{"show": C + "/SettingsDialog"}]),
        button("Menu", "Main menu", (0.5, 0.32), (260, 56), [call("goToMainMenu")]),
        text("SoundLabel", "Sound", (0.2, 0.1), (120, 30), font=20),
        {"name": "Sound", "rect": rect((0.62, 0.1), (280, 30)), "components": [{"type": "UiSlider", "value": 1}]},
    ], active=False, color=(0.04, 0.05, 0.08, 1), modal=True)

    # The settings screen of the main menu, from the pause menu: the control
    # scheme and the player's own settings, clear of the bottom-left banner.
    # The volumes are the main menu's.
    def top_left(o, x, y, w, h):
        o["rect"] = {"anchor": vec(0, 1), "pivot": vec(0, 1), "pos": vec(x, -y), "size": vec(w, h)}
        return o

    def setting_scheme(name, label, op, k):
        shows = [{"show" if i == k else "hide": scheme_markers[i]} for i in range(3)]
        b = top_left(button(name, label, (0, 0), (0, 0), [call(op)] + shows), 40 + 137 * k, 160, 126, 100)
        b["components"][0].update({"color": [0.3, 0.33, 0.4, 1], "selectedKey": "PlayerControl", "selectedValue": k})
        return b

    settings = panel("SettingsDialog", (0.5, 0.5), (940, 640), [
        text("Title", "Settings", (0.5, 0.92), (600, 60), font=44, color=[0.98, 0.78, 0.1, 1]),
        top_left(text("ControlsLabel", "Controls", (0, 0), (0, 0), font=30, align="left"), 40, 100, 400, 44),
        setting_scheme("Steering", "Wheel", "SetControlsToSteering", 0),
        setting_scheme("Buttons", "Buttons", "SetControlsToButtons", 1),
        setting_scheme("Gyro", "Tilt", "SetControlsToGyro", 2),
        top_left(text("VolumesNote", "Sound and music volumes: in the main menu's settings", (0, 0), (0, 0), font=22,
                      color=[1, 1, 1, 0.7], align="left"), 40, 290, 400, 70),
        top_left({"name": "PlayerSettings", "components": [{"type": "UiPlayerSettings"}]}, 480, 100, 420, 384),
        button("Done", "Done", (0.5, 0.1), (260, 86), [{"hide": C + "/SettingsDialog"}], color=[0.18, 0.66, 0.3, 1]),
    ], active=False, color=(0.08, 0.11, 0.2, 1), pos=(150, -20), modal=True)

    complete = panel("CompletePanel", (0.5, 0.5), (620, 420), [
        text("Title", "Level complete!", (0.5, 0.86), (560, 60), font=40, color=[1, 0.85, 0.2, 1]),
        text("Reward", "+1000 coins", (0.5, 0.68), (400, 44), font=30),
        button("NextLevel", "Next level", (0.5, 0.48), (280, 60), [call("nextLevel")]),
        button("Restart", "Play again", (0.28, 0.22), (220, 56), [call("restartLevel")]),
        button("Menu", "Main menu", (0.72, 0.22), (220, 56), [call("goToMainMenu")]),
    ], active=False, color=(0.05, 0.1, 0.2, 1), modal=True)

    failed = panel("FailedScreen", (0.5, 0.5), (620, 380), [
        text("Title", "Level failed", (0.5, 0.84), (560, 60), font=40, color=[1, 0.35, 0.3, 1]),
        text("Reason", "The bus went into the water.", (0.5, 0.64), (560, 40), font=26),
        button("Restart", "Try again", (0.28, 0.3), (220, 56), [call("restartLevel")]),
        button("Menu", "Main menu", (0.72, 0.3), (220, 56), [call("goToMainMenu")]),
    ], active=False, color=(0.2, 0.05, 0.05, 1), modal=True)

    seatbelt = panel("SeatBeltPanel", (0.5, 0.5), (420, 160), [
        text("Text", "Seat belt fastened", (0.5, 0.5), (400, 60), font=32)], active=False, color=(0, 0, 0, 0.7))

    black = {"name": "BlackPanel", "rect": rect((0.5, 0.5), (1280, 720)), "children": [
        {"name": "Top", "rect": rect((0.5, 1), (1280, 90), pivot=(0.5, 1)), "components": [{"type": "UiPanel", "color": [0, 0, 0, 1], "cornerRadius": 0}]},
        {"name": "Bottom", "rect": rect((0.5, 0), (1280, 90), pivot=(0.5, 0)), "components": [{"type": "UiPanel", "color": [0, 0, 0, 1], "cornerRadius": 0}]}]}

    start = button("StartEngine", "Start engine", (0.5, 0.3), (260, 70), [call("StartEngine")], active=False,
                   color=[0.15, 0.7, 0.3, 1])

    # The letterbox frames the picture under the controls it leaves offered.
    children = [black, hud] + instructions + [controls, scheme, cabin, radio] + arrows + [start, seatbelt, pause, settings,
                                                                                          complete, failed]
    canvas = {"name": "Canvas", "components": [{"type": "UiCanvas"}], "children": children}
    refs = {
        "LevelText": C + "/Hud/LevelNumber", "TicketBooked": C + "/Hud/TicketBooked", "TicketLeft": C + "/Hud/TicketLeft",
        "instructions": [C + "/Instruction%d" % (L + 1) for L in range(LEVELS)],
        "Controls": C + "/Controls", "ActiveControls": scheme_markers,
        "Buttons": [C + "/SchemePanel/Steering", C + "/SchemePanel/Buttons", C + "/SchemePanel/Gyro"],
        "HLOnBtn": C + "/CabinPanel/HeadLightsOn", "HLOffBtn": C + "/CabinPanel/HeadLightsOff",
        "WipperOnBtn": C + "/CabinPanel/WiperOn", "WipperOffBtn": C + "/CabinPanel/WiperOff",
        "ACOnBtn": C + "/CabinPanel/AcOn", "ACOffBtn": C + "/CabinPanel/AcOff",
        "PlaySongBtn": C + "/Radio/PlaySong", "PauseSongBtn": C + "/Radio/PauseSong",
        "ActiveSongImage": [C + "/Radio/Songs/Song%d/Playing" % (i + 1) for i in range(SONGS)],
        "RightArrow": C + "/RightArrow", "LeftArrow": C + "/LeftArrow", "StraightArrow": C + "/StraightArrow",
        "StartBtn": C + "/StartEngine", "SkipBtn": C + "/Hud/Skip", "blackPanel": C + "/BlackPanel",
        "seatBeltPanel": C + "/SeatBeltPanel", "CompletePanel": C + "/CompletePanel", "FailedScreen": C + "/FailedScreen",
        "nextLevelBtn": C + "/CompletePanel/NextLevel", "soundSlider": C + "/PausePanel/Sound",
    }
    return canvas, refs


def build_audio():
    A = "/Audio"
    songs = [obj("Song%d" % (i + 1), comps=[sound("radio_song_%d" % (i + 1), loop=True, volume=0.7)]) for i in range(SONGS)]
    kids = [
        obj("StartEngine", comps=[sound("engine_start")]),
        obj("SeatBeltWarning", comps=[sound("seatbelt_chime", loop=True)]),
        obj("Door", comps=[sound("door")]),
        obj("Elephant", comps=[sound("elephant")]),
        obj("ShipHorn", comps=[sound("ship_horn")]),
        obj("VoiceRight", comps=[sound("voice_turn_right")]),
        obj("VoiceLeft", comps=[sound("voice_turn_left")]),
        obj("VoiceStraight", comps=[sound("voice_go_straight")]),
        obj("Ambience", comps=[sound("birds", loop=True, volume=0.4)]),
        obj("Radio", children=songs),
    ]
    refs = {
        "startEngineSound": A + "/StartEngine", "SeatBeltSound": A + "/SeatBeltWarning", "DoorSound": A + "/Door",
        "ElephantSound": A + "/Elephant", "siphorn": A + "/ShipHorn", "TurnRight": A + "/VoiceRight",
        "TurnLeft": A + "/VoiceLeft", "GoStraight": A + "/VoiceStraight", "song": A + "/Ambience",
        "Songs": [A + "/Radio/Song%d" % (i + 1) for i in range(SONGS)],
    }
    return obj("Audio", children=kids), refs


def build_weather(rng):
    flakes = []
    for i in range(24):
        flakes.append(shape("Flake%d" % (i + 1), "snow_flake", (rng.range(-30, 30), rng.range(2, 14), rng.range(-30, 30)),
                            (0.25, 0.25, 0.25), mesh="sphere"))
    return obj("Weather", children=[
        obj("Sun", (0, 80, 0), (50, -30, 0), comps=[{"type": "LightComponent", "directional": True, "intensity": 1.0,
                                                   "color": [1, 0.97, 0.9, 1]}]),
        obj("SnowRain", active=False, comps=[{"type": "Precipitation", "kind": "snow", "count": 2000, "radius": 16, "speed": 1.2}],
            children=[obj("Flakes", comps=[{"type": "TimelinePlayer", "duration": 30, "offset": [0, -12, 0]}],
                          children=[obj("Fall", children=flakes)])]),
    ])


# ---------------------------------------------------------------- assembly

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", default=CONTENT, help="the folder to write into, laid out as content/")
    ap.add_argument("--without", default="", help="comma-separated classes to leave out")
    args = ap.parse_args()
    without = {c for c in args.without.split(",") if c}
    global OUT
    OUT = os.path.abspath(args.content)
    clear_owned()

    rng = Rng(7)
    scene_objs, slots, scene_cams, keepout = build_scenes()
    # The passengers' body, its origin at the feet so that a walker's path runs on the ground.
    body = Batch("person_body")
    body.cylinder((0, 0.8, 0), (0.5, 1.0, 0.34))
    body.box((-0.12, 0.15, 0), (0.16, 0.3, 0.2))
    body.box((0.12, 0.15, 0), (0.16, 0.3, 0.2))
    body.write()
    bridge = build_bridge()

    levels, lrefs, drives = [], [], []
    for L in range(LEVELS):
        lv, refs, drive = build_level(L, rng)
        levels.append(lv)
        lrefs.append(refs)
        drives.append(drive)
    for L in range(LEVELS):
        for kind in (PICK[L], DROP[L]):
            if kind:
                keepout.append(on_route(L, kind[0], kind[1])[0] + (10,))

    # Shelters of every station of the town, always there. Their dressing
    # draws from its own sequence, so that the rest of the town stays as it was.
    dressing = Rng(1357)
    shelters, frames = [], []
    for L in range(LEVELS):
        flags = depot_flags(dressing)
        for kind, spot in (("Pick", PICK[L]), ("Drop", DROP[L])):
            if spot:
                stop, extras, frame = shelter("Stop%d%s" % (L + 1, kind), on_route(L, spot[0], spot[1]), dressing)
                shelters.append(stop)
                frames.append(frame)
                flags += extras
        levels[L]["children"] += flags
    # The depot's gate and checkpoint stand where a street would have its houses.
    keepout += [(0, 70, 16), (0, 130, 16)]
    kit, near = Kit("town"), Kit("town_detail", cell=NEAR_CELL, reach=NEAR)
    roads, marks, road_refs = build_roads(kit, near, keepout)
    build_bridge_kit(kit, near)
    for (sx, sz), yaw in frames:
        near.add(sx, sz, make_town.placed(make_town.shelter_dressing(), sx, sz, yaw))
    buildings = build_scenery(kit, near, keepout)

    world = obj("World", children=[
        obj("Ground", GROUND_AT, scale=GROUND_SIZE, comps=[
            {"type": "MeshComponent", "mesh": ground_mesh()},
            {"type": "RenderComponent", "materials": ["ground_grass", "ground_field"]}, solid()]),
        obj("Roads", children=roads + bridge[:1]),
        obj("BridgeParts", children=bridge[1:]),
        obj("Markings", children=marks),
        obj("Water", children=build_water()),
        obj("Depot", children=build_depot()),
        obj("Stops", children=shelters),
        obj("Scenes", children=scene_objs),
        obj("Buildings", children=buildings),
        obj("Traffic", comps=[{"type": "TrafficData"}]),
    ])
    road_refs.append("/World/Roads/Bridge")

    canvas, crefs = build_canvas()
    audio, arefs = build_audio()

    # The route the autopilot drives, one waypoint path per level.
    routes = []
    for L in range(LEVELS):
        pts = [obj("P%02d" % (i + 1), (x, 0, z)) for i, (x, z) in enumerate(drives[L])]
        routes.append(obj("Level%d" % (L + 1), comps=[{"type": "WaypointPath"}], children=pts))
    route_root = obj("Routes", comps=[{"type": "RoutePath", "levels": ["/Routes/Level%d" % (L + 1) for L in range(LEVELS)]}],
                     children=routes)

    B = [bus_paths(b) for b in range(BUSES)]

    def player_fields(b):
        own = B[b]
        # The start-of-level seats of every bus, by bus index. The drop-off
        # empties the list at SittingChar2; on this bus's own route logic that
        # is this bus's start seats, so the passengers who leave are the ones
        # who boarded.
        start_lists = [B[k]["start_seats"] for k in range(BUSES)]
        start_lists[0] = own["start_seats"]
        f = {
            "PickPos": [r["pick_pos"] for r in lrefs], "DropPos": [r["drop_pos"] for r in lrefs], "MidPos": [],
            "pParking": [r["pick_parking"] for r in lrefs], "Dparking": [r["drop_parking"] for r in lrefs],
            "PickingChars": lrefs[0]["walkers"],
        }
        for L in range(1, LEVELS):
            f["PickingChars%d" % (L + 1)] = lrefs[L]["walkers"]
        for L in range(LEVELS):
            f["PickingChars%d" % (L + 6)] = lrefs[L]["start_walkers"]
        f["DropChar"] = own["drop_chars"]
        f["SmallScene"] = slots
        f["SmallSceneCamera"] = scene_cams
        f["SittingChar"] = own["pick_seats"]
        for k in range(BUSES):
            f["SittingChar%d" % (k + 2)] = start_lists[k]
        f["pickWaypoints"] = [B[k]["path"] for k in range(BUSES)]
        f["BusCam"] = [B[k]["busCam"] for k in range(BUSES)]
        f["Controls"] = crefs["Controls"]
        f["Rccam"] = own["chase"]
        f["CompletePanel"] = crefs["CompletePanel"]
        f["skipBtn"] = crefs["SkipBtn"]
        f["FailedScreen"] = crefs["FailedScreen"]
        for k in ("RightArrow", "LeftArrow", "StraightArrow"):
            f[k] = crefs[k]
        f["barrier2"] = "/World/Depot/Checkpoint/Boom"
        f["BusDoor"] = [B[k]["door"] for k in range(BUSES)]
        f["barrier"] = "/World/Depot/ExitGate/Boom"
        f["DriverDoor"] = own["driver_door"]
        for k in ("DoorSound", "ElephantSound", "song", "siphorn", "TurnRight", "TurnLeft", "GoStraight", "Songs"):
            f[k] = arefs[k]
        f["PlayCurrentSong"] = GM
        f["TicketBooked"] = crefs["TicketBooked"]
        f["TicketLeft"] = crefs["TicketLeft"]
        f["speed"] = 12
        f["moveSpeed"] = 5
        return f

    buses = []
    for b in range(BUSES):
        bus = build_bus(b, rng, player_fields(b))
        bus["components"][1]["PickTarget"] = [r["pick_target"] for r in lrefs]
        bus["components"][1]["DropTarget"] = [r["drop_target"] for r in lrefs]
        buses.append(bus)

    gm = {"type": "gameplay",
          "playerPostions": [r["start"] for r in lrefs],
          "players": [B[b]["bus"] for b in range(BUSES)],
          "levels": [r["level"] for r in lrefs],
          "road": road_refs,
          "cutScenes": [r["cutscene"] for r in lrefs],
          "arrows": [r["arrows"] for r in lrefs],
          "ActiveSongImage": crefs["ActiveSongImage"],
          "ActiveControls": crefs["ActiveControls"],
          "AfterSceneAssets": [r["after"] for r in lrefs],
          "HeadLights": [B[b]["lights"] for b in range(BUSES)],
          "Wippers": [B[b]["wiper"] for b in range(BUSES)],
          "AC": [B[b]["ac"] for b in range(BUSES)],
          "RainParticle": [B[b]["rain"] for b in range(BUSES)],
          # Bus 1's chase camera; every bus carries its own, the cutscene and
          # door cameras draw over them by depth.
          "playerCamera": B[0]["chase"],
          "bridge": "/World/BridgeParts/BridgeFrame",
          "seatBeltPanel": crefs["seatBeltPanel"], "blackPanel": crefs["blackPanel"],
          "environment": "/World/Ground",
          "PlaySongBtn": crefs["PlaySongBtn"], "PauseSongBtn": crefs["PauseSongBtn"],
          "StartBtn": crefs["StartBtn"], "SkipBtn": crefs["SkipBtn"], "SnowRain": "/Weather/SnowRain",
          "HLOnBtn": crefs["HLOnBtn"], "HLOffBtn": crefs["HLOffBtn"],
          "WipperOnBtn": crefs["WipperOnBtn"], "WipperOffBtn": crefs["WipperOffBtn"],
          "ACOnBtn": crefs["ACOnBtn"], "ACOffBtn": crefs["ACOffBtn"],
          "nextLevelBtn": crefs["nextLevelBtn"],
          "nightSkybox": "sky_night", "rainSkybox": "sky_rain", "daySkybox": "sky_day", "fogSkybox": "sky_fog",
          "nightModeRoadMaterial": "road_night", "normalRoadMaterial": "road_day", "snowRoad": "road_snow",
          "rainRoad": "road_rain", "firstLevelBridgeMaterial": "bridge_night", "normalBridgeMaterial": "bridge_day",
          "SnowMaterial": ["ground_snow", "ground_snow_field"], "NormalMaterial": ["ground_grass", "ground_field"],
          "Duration": CUTSCENE_SECONDS,
          "startEngineSound": arefs["startEngineSound"], "SeatBeltSound": arefs["SeatBeltSound"],
          "Songs": arefs["Songs"], "CurrentSongIndex": 0,
          "Instance": B[0]["bus"],
          "instructions": crefs["instructions"], "LevelText": crefs["LevelText"], "soundSlider": crefs["soundSlider"],
          "Buttons": crefs["Buttons"]}

    scene = {
        "comment": "Generated by tools/make_gameplay.py; edit the generator, not this file.",
        "environment": {"skybox": "sky_day", "fog": False, "fogMode": "linear", "fogColor": [0, 0, 0, 0],
                        "fogStart": 10, "fogEnd": 100},
        # The frames of every flag, hidden, once for the whole scene.
        "objects": [prefab("flag_frames", "FlagFrames"), world, obj("Levels", children=levels), route_root, obj("Buses", children=buses), audio,
                    build_weather(rng), canvas, obj("GameManager", comps=[gm]),
                    # The device tier sets how far the driving camera sees.
                    obj("DeviceTier", comps=[{"type": "RAMChecker", "Camera": gm["playerCamera"]}])],
    }

    def strip(o):
        if "components" in o:
            o["components"] = [c for c in o["components"] if c.get("type") not in without]
        for ch in o.get("children", []):
            strip(ch)
    if without:
        for o in scene["objects"]:
            strip(o)

    table = town_assets()
    check_assets(scene, table)
    os.makedirs(os.path.join(OUT, TOWN_DIR), exist_ok=True)
    TOWN.picture(make_town.SHOP_SIGNS, 256, 32 * len(make_town.SHOPS),
                 make_town.lettering(make_town.SHOPS, make_town.SIGN_COLS, make_town.SIGN_HIGH))
    TOWN.write(os.path.join(OUT, TOWN_FILE))
    if len(LEVEL_NAMES) != make_models.SIGN_ROWS:
        raise SystemExit("the destination signs have %d rows for %d routes" % (make_models.SIGN_ROWS, len(LEVEL_NAMES)))
    gltf.write_png(os.path.join(OUT, SIGN_FILE), 384, 260,
                   make_town.sign_rows(["%d %s" % (L + 1, n) for L, n in enumerate(LEVEL_NAMES)]))
    jsonfmt.write(os.path.join(OUT, TOWN_DIR, "assets.json"), table)
    out = os.path.join(OUT, "scenes", "gameplay.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    jsonfmt.write(out, scene)
    print("wrote %s (%d objects)" % (os.path.relpath(out, ROOT), count(scene["objects"])))


def count(objs):
    n = 0
    for o in objs:
        n += 1 + count(o.get("children", []))
        if "prefab" in o:
            with open(os.path.join(CONTENT, "prefabs", o["prefab"] + ".json"), encoding="utf-8") as f:
                n += count([json.load(f)["object"]]) - 1
    return n


def check_assets(scene, own):
    """Every material and mesh named here must be in the asset tables: content/assets.json,
    the tables it includes, and this generator's own (in place of its committed copy)."""
    with open(os.path.join(CONTENT, "assets.json"), encoding="utf-8") as f:
        assets = json.load(f)
    for rel in assets.get("include", []):
        if rel == TOWN_DIR + "/assets.json":
            extra = own
        else:
            with open(os.path.join(CONTENT, rel), encoding="utf-8") as f:
                extra = json.load(f)
        for kind, table in extra.items():
            assets.setdefault(kind, {}).update(table)
    missing = set()

    def walk(o):
        for c in o.get("components", []):
            for m in c.get("materials", []):
                if m not in assets["materials"] and not m.startswith("${"):
                    missing.add("material " + m)
            if c.get("type") == "MeshComponent" and c["mesh"] not in assets["meshes"]:
                missing.add("mesh " + c["mesh"])
            if c.get("type") == "AudioChannel" and c["clip"] not in assets["sounds"]:
                missing.add("sound " + c["clip"])
        for ch in o.get("children", []):
            walk(ch)
    for o in scene["objects"]:
        walk(o)
    if missing:
        raise SystemExit("not in content/assets.json: " + ", ".join(sorted(missing)))


if __name__ == "__main__":
    main()
