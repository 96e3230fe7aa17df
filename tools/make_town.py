"""The town's kit for tools/make_gameplay.py: buildings of several kinds, trees,
street lamps, signs, fences, kerbs and banks, as vertex-coloured meshes in
world coordinates that the generator merges into one model per cell.

Colours are fixed (alpha 0: no material tints them); lamps and lit windows
glow, which the renderer shows as the sky darkens. Every choice comes from
the caller's own pseudo-random sequence, so the town is the same each run.
"""
import math

import gltf

WALLS = {
    "brick": [(0.62, 0.3, 0.22), (0.55, 0.27, 0.2), (0.7, 0.38, 0.27)],
    "render": [(0.92, 0.88, 0.76), (0.86, 0.83, 0.78), (0.95, 0.8, 0.62), (0.78, 0.84, 0.86), (0.93, 0.9, 0.86)],
    "concrete": [(0.7, 0.7, 0.68), (0.62, 0.64, 0.66), (0.8, 0.78, 0.72)],
}
ROOF_TILES = [(0.55, 0.2, 0.15), (0.42, 0.2, 0.16), (0.3, 0.3, 0.34), (0.5, 0.3, 0.2)]
GLASS = (0.22, 0.3, 0.38)
FRAME = (0.93, 0.93, 0.9)
LIT = (0.95, 0.78, 0.42)       # a lit room at night
SHOP_LIT = (1.0, 0.92, 0.72)
AWNINGS = [(0.75, 0.15, 0.15), (0.15, 0.45, 0.25), (0.15, 0.3, 0.6), (0.9, 0.6, 0.1), (0.45, 0.2, 0.5)]
LAMP = (1.0, 0.86, 0.55)
# The shops' names over their doors: (name, board, letters), lettered on one
# picture of the town model's, a row each.
SHOP_SIGNS = "shop_signs"
SHOPS = [("BAKERY", (0.95, 0.88, 0.7), (0.45, 0.22, 0.1)), ("CAFE", (0.1, 0.35, 0.25), (0.96, 0.92, 0.8)),
         ("BOOKS", (0.12, 0.2, 0.45), (0.98, 0.98, 0.96)), ("FLOWERS", (0.97, 0.97, 0.95), (0.75, 0.15, 0.4)),
         ("PHARMACY", (0.97, 0.97, 0.95), (0.08, 0.5, 0.28)), ("MARKET", (0.72, 0.12, 0.12), (0.98, 0.98, 0.96)),
         ("PIZZA", (0.95, 0.8, 0.2), (0.7, 0.1, 0.08)), ("BARBER", (0.1, 0.1, 0.12), (0.95, 0.95, 0.95))]
SIGN_COLS, SIGN_HIGH = 50, 9  # dots across and down a shop's name on its row of the picture
FLOOR_H = 3.0


def col(c):
    """A fixed colour: the material does not tint it."""
    return (c[0], c[1], c[2], 0.0)


def shade(c, k):
    return (min(1, c[0] * k), min(1, c[1] * k), min(1, c[2] * k))


def placed(local, x, z, yaw):
    """A mesh built about its own origin, turned by yaw (degrees) and moved to (x, 0, z)."""
    return local.transformed(lambda p: (lambda q: (q[0] + x, q[1], q[2] + z))(gltf.rot_y(p, yaw)),
                             lambda n: gltf.rot_y(n, yaw))


def panel(m, c, w, h, face, color, glow=None, off=0.0):
    """A flat rectangle on a wall: face 'z' looks along +z (its centre c on the wall), 'x' along +x,
    '-x' along -x, '-z' along -z; off moves it out of the wall."""
    x, y, z = c
    hw, hh = w / 2, h / 2
    if face == "z":
        pts, n = [(x - hw, y - hh, z + off), (x + hw, y - hh, z + off), (x + hw, y + hh, z + off), (x - hw, y + hh, z + off)], (0, 0, 1)
    elif face == "-z":
        pts, n = [(x + hw, y - hh, z - off), (x - hw, y - hh, z - off), (x - hw, y + hh, z - off), (x + hw, y + hh, z - off)], (0, 0, -1)
    elif face == "x":
        pts, n = [(x + off, y - hh, z + hw), (x + off, y - hh, z - hw), (x + off, y + hh, z - hw), (x + off, y + hh, z + hw)], (1, 0, 0)
    else:
        pts, n = [(x - off, y - hh, z - hw), (x - off, y - hh, z + hw), (x - off, y + hh, z + hw), (x - off, y + hh, z - hw)], (-1, 0, 0)
    m.poly(pts, col(color), n, glow=glow)


def faces_of(w, d):
    """Each wall of a w x d footprint about the origin: (face, centre x, centre z, width)."""
    return [("z", 0, d / 2, w), ("-z", 0, -d / 2, w), ("x", w / 2, 0, d), ("-x", -w / 2, 0, d)]


def along(face, cx, cz, t):
    """A point t metres along a wall from its centre."""
    if face in ("z", "-z"):
        return (cx + t, cz)
    return (cx, cz + t)


def windows(m, fine, rng, w, d, floors, start_floor, lit_share, sides=("z", "x", "-x"), width=1.2, height=1.5):
    """Panes in m, their frames and sills in the detail mesh fine."""
    for face, cx, cz, fw in faces_of(w, d):
        if face not in sides:
            continue
        cols = max(1, int((fw - 1.0) / 3.0))
        step = fw / cols
        for f in range(start_floor, floors):
            y = f * FLOOR_H + 1.65
            for k in range(cols):
                px, pz = along(face, cx, cz, -fw / 2 + step * (k + 0.5))
                panel(fine, (px, y, pz), width + 0.24, height + 0.24, face, FRAME, off=0.02)
                glow = LIT if rng.next() < lit_share else None
                panel(m, (px, y, pz), width, height, face, GLASS, glow=glow, off=0.04)
                # A sill under each window: it throws the line of the wall.
                panel(fine, (px, y - height / 2 - 0.17, pz), width + 0.4, 0.1, face, shade(FRAME, 0.8), off=0.06)


def door(m, x, z, face, wall):
    panel(m, (x, 1.15, z), 1.5, 2.4, face, shade(wall, 0.75), off=0.02)
    panel(m, (x, 1.1, z), 1.1, 2.2, face, (0.32, 0.2, 0.12), off=0.04)
    panel(m, (x + 0.35 if face in ("z", "-z") else x, 1.1, z if face in ("z", "-z") else z + 0.35), 0.08, 0.08, face,
          (0.85, 0.75, 0.3), off=0.06)


def shop_front(m, fine, rng, w, d):
    """Ground floor of a shop: a lit window band, a door, an awning in stripes and a sign board."""
    z = d / 2
    panel(m, (0, 1.45, z), w - 0.6, 2.9, "z", (0.2, 0.2, 0.22), off=0.02)
    panel(m, (-0.9, 1.35, z), w - 3.4, 2.1, "z", (0.32, 0.4, 0.46), glow=SHOP_LIT if rng.next() < 0.8 else None, off=0.04)
    panel(m, (w / 2 - 1.5, 1.15, z), 1.2, 2.3, "z", (0.36, 0.45, 0.5), glow=SHOP_LIT, off=0.04)
    a, b = rng.pick(AWNINGS), (0.95, 0.95, 0.92)
    m = fine
    stripes = max(3, int(w / 1.2))
    sw = (w - 0.4) / stripes
    for k in range(stripes):
        x0 = -w / 2 + 0.2 + k * sw
        c = a if k % 2 == 0 else b
        m.poly([(x0, 3.05, z), (x0 + sw, 3.05, z), (x0 + sw, 2.65, z + 1.3), (x0, 2.65, z + 1.3)], col(c), (0, 0.96, 0.29))
        m.poly([(x0, 2.65, z + 1.3), (x0 + sw, 2.65, z + 1.3), (x0 + sw, 2.4, z + 1.3), (x0, 2.4, z + 1.3)], col(shade(c, 0.9)), (0, 0, 1))
    # The name on its board: which shop follows from the draws the town
    # already makes, so the rest of the town stays as it was.
    boards = [(0.95, 0.85, 0.2), (0.9, 0.92, 0.95), (0.2, 0.55, 0.8), (0.85, 0.2, 0.3)]
    k = (AWNINGS.index(a) * len(boards) + boards.index(rng.pick(boards))) % len(SHOPS)
    rng.next()  # once the board's light at night: unlit now, as a lit board drowns its letters
    _, board, _ = SHOPS[k]
    panel(m, (0, 3.55, z), w * 0.7, 0.7, "z", board, off=0.05)
    hh, hw = 0.33, 0.33 * SIGN_COLS / SIGN_HIGH
    v0, v1 = k / len(SHOPS), (k + 1) / len(SHOPS)
    # Read from the street (+z), the reader's left is +x.
    m.poly([(hw, 3.55 - hh, z + 0.07), (-hw, 3.55 - hh, z + 0.07), (-hw, 3.55 + hh, z + 0.07), (hw, 3.55 + hh, z + 0.07)],
           (1, 1, 1, 0), (0, 0, 1), uvs=[(0, v1), (1, v1), (1, v0), (0, v0)], picture=SHOP_SIGNS)


def flat_roof(m, far, rng, w, d, h, wall):
    """A parapet round a flat roof with plant on it; in the copy seen from afar
    (far) the parapet is a band atop the walls, over a roof no one sees."""
    rim = shade(wall, 0.8)
    m.box((0, h + 0.3, d / 2 - 0.15), (w + 0.1, 0.6, 0.3), col(rim))
    m.box((0, h + 0.3, -d / 2 + 0.15), (w + 0.1, 0.6, 0.3), col(rim))
    m.box((w / 2 - 0.15, h + 0.3, 0), (0.3, 0.6, d - 0.6), col(rim), faces="xXYzZ")
    m.box((-w / 2 + 0.15, h + 0.3, 0), (0.3, 0.6, d - 0.6), col(rim), faces="xXYzZ")
    m.poly([(-w / 2, h + 0.05, -d / 2), (w / 2, h + 0.05, -d / 2), (w / 2, h + 0.05, d / 2), (-w / 2, h + 0.05, d / 2)],
           col((0.36, 0.36, 0.38)), (0, 1, 0))
    far.box((0, h + 0.3, 0), (w + 0.1, 0.6, d), col(rim), faces="xXzZ")
    far.poly([(-w / 2, h + 0.6, -d / 2), (w / 2, h + 0.6, -d / 2), (w / 2, h + 0.6, d / 2), (-w / 2, h + 0.6, d / 2)],
             col((0.36, 0.36, 0.38)), (0, 1, 0))
    for _ in range(1 + int(rng.next() * 2)):
        bx, bz = rng.range(-w / 4, w / 4), rng.range(-d / 4, d / 4)
        size = (rng.range(1.2, 2.5), 1.1, rng.range(1.2, 2.0))
        for mesh in (m, far):
            mesh.box((bx, h + 0.6, bz), size, col((0.75, 0.76, 0.78)), faces="xXYzZ")


def gable_roof(m, far, rng, w, d, h, wall):
    """A pitched roof with its ridge along x, overhanging eaves, gable ends in the wall's colour."""
    r = gltf.Mesh()  # the same from afar
    r.ao = m.ao
    tile = rng.pick(ROOF_TILES)
    rise = min(d * 0.45, 3.5)
    o = 0.35
    y0, y1 = h, h + rise
    hx = w / 2 + o
    for s in (1, -1):
        n = gltf._norm((0, d / 2, s * rise))
        r.poly([(-hx, y0 - 0.15, s * (d / 2 + o)), (hx, y0 - 0.15, s * (d / 2 + o)), (hx, y1, 0), (-hx, y1, 0)], col(shade(tile, 1.0 if s > 0 else 0.9)), n)
    for s in (1, -1):
        r.poly([(s * w / 2, y0, -d / 2), (s * w / 2, y0, d / 2), (s * w / 2, y1, 0)], col(wall), (s, 0, 0))
    # A chimney.
    cx = rng.range(-w / 3, w / 3)
    r.box((cx, y1 - 0.2, -d / 6), (0.6, 1.6, 0.6), col((0.5, 0.28, 0.22)), faces="xXYzZ")
    m.extend(r)
    far.extend(r)


def building(rng, kind, w, d, h):
    """A building about its own origin, its front (+z) to the street: the
    shell, roof and panes, the detail seen close (frames, doors, awnings), and
    the shell seen from afar."""
    m, fine = gltf.Mesh(), gltf.Mesh()
    m.ao = fine.ao = (0.0, min(h, 6.0), 0.62)
    family = {"house": "render", "terrace": "brick", "apartments": rng.pick(["render", "concrete", "brick"]),
              "shop": rng.pick(["render", "brick"]), "office": "concrete"}[kind]
    wall = rng.pick(WALLS[family])
    m.box((0, h / 2, 0), (w, h, d), col(wall), faces="xXYzZ")
    floors = max(1, int(h / FLOOR_H))
    if kind == "office":
        # Ribbon windows, floor by floor, round every side.
        for face, cx, cz, fw in faces_of(w, d):
            for f in range(floors):
                glow = LIT if rng.next() < 0.45 else None
                panel(m, (cx, f * FLOOR_H + 1.7, cz), fw - 0.8, 1.7, face, (0.3, 0.42, 0.5), glow=glow, off=0.03)
        panel(m, (0, 1.3, d / 2), 3.0, 2.6, "z", (0.35, 0.45, 0.5), glow=SHOP_LIT, off=0.05)
        far = afar(m)
        flat_roof(m, far, rng, w, d, h, wall)
        return m, fine, far
    # A band at each floor.
    for f in range(1, floors):
        for face, cx, cz, fw in faces_of(w, d):
            panel(fine, (cx, f * FLOOR_H, cz), fw, 0.18, face, shade(wall, 0.82), off=0.01)
    if kind == "shop":
        shop_front(m, fine, rng, w, d)
        windows(m, fine, rng, w, d, floors, 1, 0.35)
    else:
        windows(m, fine, rng, w, d, floors, 1, 0.35 if kind == "apartments" else 0.25)
        cols = max(1, int((w - 1.0) / 3.0))
        step = w / cols
        door_k = cols // 2
        for k in range(cols):
            px = -w / 2 + step * (k + 0.5)
            if k == door_k:
                door(fine, px, d / 2, "z", wall)
            else:
                panel(fine, (px, 1.65, d / 2), 1.44, 1.74, "z", FRAME, off=0.02)
                panel(m, (px, 1.65, d / 2), 1.2, 1.5, "z", GLASS, glow=LIT if rng.next() < 0.3 else None, off=0.04)
        # A step before the door.
        fine.box((-w / 2 + step * (door_k + 0.5), 0.08, d / 2 + 0.4), (1.8, 0.16, 0.8), col((0.7, 0.7, 0.68)), faces="xXYZ")
    far = afar(m)
    if kind in ("house", "terrace"):
        gable_roof(m, far, rng, w, d, h, wall)
    else:
        flat_roof(m, far, rng, w, d, h, wall)
    return m, fine, far


def afar(m):
    """A copy of the shell so far, for the coarser model of its cell seen from afar."""
    far = gltf.Mesh()
    far.ao = m.ao
    far.extend(m)
    return far


# ---------------------------------------------------------------- trees

def tree(rng, kind, sc):
    """A tree about its foot: what is seen from afar, the detail seen close, and
    the crown with fewer sides for the coarser model of its cell."""
    m, fine, far = gltf.Mesh(), gltf.Mesh(), gltf.Mesh()
    m.ao = fine.ao = far.ao = (0.0, 6.0 * sc, 0.55)
    bark = (0.36, 0.25, 0.16)

    def trunk(radius, length, color=bark):
        m.cylinder((0, length / 2, 0), radius, length, col(color), axis=1, seg=6, caps=False)
        far.cylinder((0, length / 2, 0), radius, length, col(color), axis=1, seg=4, caps=False)

    def crown(c, size, green, seg, rings):
        m.sphere(c, size, col(green), seg=seg, rings=rings)
        far.sphere(c, size, col(green), seg=6, rings=3)

    if kind == "conifer":
        trunk(0.22 * sc, 2.0 * sc)
        green = rng.pick([(0.12, 0.32, 0.16), (0.1, 0.28, 0.2), (0.16, 0.36, 0.18)])
        for k in range(3):
            r = (2.2 - 0.55 * k) * sc
            for mesh, seg in ((m, 7), (far, 6)):
                mesh.cylinder((0, (2.4 + 1.5 * k) * sc, 0), r, 2.6 * sc, col(shade(green, 1 + 0.08 * k)), axis=1, seg=seg,
                              caps=k == 0, radius2=0.0)
    elif kind == "birch":
        trunk(0.16 * sc, 4.0 * sc, (0.9, 0.9, 0.86))
        for k in range(3):
            fine.box((0, (0.8 + 1.1 * k) * sc, 0.165 * sc), (0.12 * sc, 0.08 * sc, 0.01), col((0.15, 0.15, 0.14)))
        green = rng.pick([(0.45, 0.62, 0.22), (0.4, 0.58, 0.25)])
        crown((0, 5.0 * sc, 0), (3.0 * sc, 4.6 * sc, 3.0 * sc), green, 7, 4)
    elif kind == "bush":
        green = rng.pick([(0.22, 0.45, 0.18), (0.28, 0.5, 0.2)])
        crown((0, 0.6 * sc, 0), (2.2 * sc, 1.4 * sc, 1.9 * sc), green, 7, 4)
    else:  # a broad leafy tree: a trunk and a crown of three lobes
        trunk(0.28 * sc, 3.0 * sc)
        green = rng.pick([(0.2, 0.48, 0.18), (0.16, 0.4, 0.15), (0.3, 0.52, 0.2), (0.5, 0.55, 0.18)])
        crown((0, 4.6 * sc, 0), (5.2 * sc, 3.8 * sc, 5.2 * sc), green, 8, 4)
        for a in (30, 200):
            dx, dz = math.cos(math.radians(a)) * 1.5 * sc, math.sin(math.radians(a)) * 1.5 * sc
            fine.sphere((dx, 5.6 * sc, dz), (3.0 * sc, 2.6 * sc, 3.0 * sc), col(shade(green, 1.12)), seg=6, rings=4)
    return m, fine, far


# ---------------------------------------------------------------- street furniture

def street_lamp(arm_yaw):
    """A lamp post whose arm reaches arm_yaw (degrees, 0 = +z) over the road; the head glows."""
    m = gltf.Mesh()
    grey = (0.3, 0.32, 0.34)
    m.box((0, 0.3, 0), (0.36, 0.6, 0.36), col(grey), faces="xXYzZ")
    m.box((0, 3.8, 0), (0.16, 7.0, 0.16), col(grey), faces="xXzZ")
    local = gltf.Mesh()
    local.box((0, 7.25, 0.9), (0.12, 0.12, 1.9), col(grey), faces="xXYyZ")
    local.box((0, 7.26, 1.9), (0.44, 0.14, 0.8), col(grey), faces="xXYzZ")
    lens = gltf.Mesh()
    lens.box((0, 7.12, 1.9), (0.36, 0.16, 0.66), col((0.95, 0.93, 0.85)), faces="xXyzZ")
    lens.glow = [LAMP] * len(lens.pos)
    local.extend(lens)
    m.extend(local.transformed(lambda p: gltf.rot_y(p, arm_yaw), lambda n: gltf.rot_y(n, arm_yaw)))
    return m


def lamp_pool(radius=5.5, seg=12):
    """The light a street lamp throws on the ground below its head (its arm
    along +z), as a disc whose vertex colours fall off from the middle: drawn
    added, in the asset table's material "lamp_pool", which shows it only at
    night. Just above the pavement, so the kerb does not cut it off."""
    m = gltf.Mesh()
    y, head = 0.17, 1.9
    rings = [(0.0, 0.7), (0.45, 0.4), (1.0, 0.0)]  # (share of the radius, brightness)
    for r, k in rings:
        for i in range(seg if r else 1):
            a = 2 * math.pi * i / seg
            m.pos.append((r * radius * math.cos(a), y, head + r * radius * math.sin(a)))
            m.nrm.append((0, 1, 0))
            m.col.append((k, k, k, 1.0))
            m.uv.append((0.0, 0.0))
            m.glow.append(None)
    for i in range(seg):
        j = (i + 1) % seg
        m.idx += [0, 1 + j, 1 + i]
        a, b, c, d = 1 + i, 1 + j, 1 + seg + i, 1 + seg + j
        m.idx += [a, b, d, a, d, c]
    m.drawn_in = {i: "lamp_pool" for i in range(len(m.pos))}
    return m


def shelter_dressing():
    """What a bus shelter (the station template) lacks, in its frame (+x along
    the kerb, +z to the road): a lit poster case at its end, a light strip
    under the roof, a bin by the front post."""
    m = gltf.Mesh()
    m.box((-2.75, 1.2, -0.1), (0.16, 2.0, 1.3), col((0.25, 0.27, 0.3)), faces="xXYzZ")
    for sx in (-1, 1):
        poster = (0.85, 0.9, 0.95) if sx > 0 else (0.95, 0.85, 0.6)
        panel(m, (-2.75, 1.3, -0.1), 1.1, 1.6, "x" if sx > 0 else "-x", poster, glow=shade(poster, 0.8), off=0.085)
        panel(m, (-2.75 + sx * 0.0, 1.55, -0.1), 0.8, 0.5, "x" if sx > 0 else "-x", (0.2, 0.45, 0.75), off=0.09)
    lamp = gltf.Mesh()
    lamp.box((0, 2.6, 0.1), (4.2, 0.05, 0.22), col((0.95, 0.95, 0.9)), faces="xXyzZ")
    lamp.glow = [(0.9, 0.92, 0.85)] * len(lamp.pos)
    m.extend(lamp)
    m.cylinder((2.9, 0.45, 0.7), 0.24, 0.9, col((0.15, 0.35, 0.25)), axis=1, seg=8, caps=True)
    # A lid in the roof's own colour over the template's roof: what snow settles on.
    m.box((0, 2.78, 0), (5.0, 0.01, 2.2), col((0.2, 0.4, 0.7)), faces="Y")
    return m


def road_sign(kind):
    """A sign on a post, its face to +z: a blue direction board or a red-rimmed warning triangle."""
    m = gltf.Mesh()
    m.box((0, 1.3, 0), (0.09, 2.6, 0.09), col((0.6, 0.62, 0.64)), faces="xXzZ")
    if kind == "direction":
        m.box((0, 2.7, 0.02), (1.6, 0.9, 0.04), col((0.12, 0.3, 0.65)), faces="xXYyzZ")
        m.poly([(-0.55, 2.68, 0.045), (0.35, 2.68, 0.045), (0.35, 2.74, 0.045), (-0.55, 2.74, 0.045)], col((0.95, 0.95, 0.95)), (0, 0, 1))
        m.poly([(0.35, 2.55, 0.045), (0.6, 2.71, 0.045), (0.35, 2.87, 0.045)], col((0.95, 0.95, 0.95)), (0, 0, 1))
    else:
        s = 1.0
        for r, c, dz in ((s, (0.8, 0.1, 0.1), 0.02), (s * 0.72, (0.97, 0.97, 0.95), 0.03)):
            m.poly([(-r / 2, 2.75 - r * 0.29, dz), (r / 2, 2.75 - r * 0.29, dz), (0, 2.75 + r * 0.58, dz)], col(c), (0, 0, 1))
        m.poly([(-0.06, 2.7, 0.035), (0.06, 2.7, 0.035), (0.06, 3.0, 0.035), (-0.06, 3.0, 0.035)], col((0.1, 0.1, 0.1)), (0, 0, 1))
        m.poly([(-s / 2, 2.75 - s * 0.29, 0.0), (0, 2.75 + s * 0.58, 0.0), (s / 2, 2.75 - s * 0.29, 0.0)], col((0.6, 0.62, 0.64)), (0, 0, -1))
    return m


def fence(x0, z0, x1, z1, color=(0.55, 0.4, 0.25)):
    """A wooden fence from one point to another: posts every two metres and two rails."""
    m = gltf.Mesh()
    length = math.hypot(x1 - x0, z1 - z0)
    if length < 0.5:
        return m
    yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
    local = gltf.Mesh()
    n = max(1, int(length / 2.0))
    for k in range(n + 1):
        local.box((0, 0.55, k * length / n), (0.12, 1.1, 0.12), col(color), faces="xXYzZ")
    for y in (0.45, 0.9):
        local.box((0, y, length / 2), (0.05, 0.1, length), col(shade(color, 1.1)), faces="xXYy")
    m.extend(local.transformed(lambda p: (lambda q: (q[0] + x0, q[1], q[2] + z0))(gltf.rot_y(p, yaw)),
                               lambda nn: gltf.rot_y(nn, yaw)))
    return m


# ---------------------------------------------------------------- lettering

# 5 x 7 capitals and figures, a row of five bits a line from the top.
FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    " ": "00000 00000 00000 00000 00000 00000 00000", "-": "00000 00000 00000 11111 00000 00000 00000",
}


def lettering(rows, cols, high=11):
    """Labels one above the other, each (text, paper, ink) in capitals inside a
    thin rim of its ink, cols dots across and high down: pixel(u, v) for
    gltf.png_bytes."""
    inks = []
    for text, _, _ in rows:
        x0 = (cols - (len(text) * 6 - 1)) // 2
        y0 = (high - 7) // 2
        dots = set()
        for i, ch in enumerate(text.upper()):
            for y, line in enumerate(FONT[ch].split()):
                dots |= {(x0 + i * 6 + x, y0 + y) for x, bit in enumerate(line) if bit == "1"}
        inks.append(dots)

    def pixel(u, v):
        row = min(len(rows) - 1, int(v * len(rows)))
        fx, fy = u * cols, (v * len(rows) - row) * high
        _, paper, ink = rows[row]
        if fx < 0.5 or fx > cols - 0.5 or fy < 0.5 or fy > high - 0.5 or (int(fx), int(fy)) in inks[row]:
            return ink + (1,)
        return paper + (1,)
    return pixel


def sign_rows(texts, cols=96, rows=13):
    """Amber dot-matrix lettering, one row of the picture per text, centred:
    pixel(u, v) for gltf.write_png."""
    grids = []
    for text in texts:
        text = text.upper()
        width = len(text) * 6 - 1
        if width > cols - 2:
            raise SystemExit("destination sign: %r is too long for %d dots" % (text, cols))
        dots = set()
        x0 = (cols - width) // 2
        for i, ch in enumerate(text):
            lines = FONT[ch].split()
            for y, line in enumerate(lines):
                for x, bit in enumerate(line):
                    if bit == "1":
                        dots.add((x0 + i * 6 + x, 3 + y))
        grids.append(dots)

    def pixel(u, v):
        row = min(len(texts) - 1, int(v * len(texts)))
        fy = (v * len(texts) - row) * rows
        fx = u * cols
        cx, cy = int(fx), int(fy)
        # Round dots with a dark gap between them, as an LED board has.
        near = (fx - cx - 0.5) ** 2 + (fy - cy - 0.5) ** 2 < 0.16
        if near and (cx, cy) in grids[row]:
            return (1.0, 0.62, 0.12, 1)
        return (0.06, 0.05, 0.04, 1) if near else (0.02, 0.02, 0.02, 1)
    return pixel
