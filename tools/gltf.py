"""A small kit for the game's procedural models: meshes with vertex colours built
from bevelled boxes, cylinders and the like, written as binary glTF 2.0 (.glb).

Coordinates are the engine's (x right, y up, z forward, left-handed); the file
holds glTF's right-handed frame (x to the model's left), so x is mirrored on
write. Vertex colours carry the look: RGB the colour with ambient occlusion
baked in, A how much the material's colour tints it (1 paint, 0 fixed trim).
Parts may glow (lamps, lit windows): a colour of light of their own, written as
the emissive factor of a material of their own, which the renderer shows as
the sky darkens. A part may carry a small picture of its own (a number
plate's lettering), embedded in the file as a PNG and drawn on its texture
coordinates as the base colour's texture. A part may be drawn in a material
of the asset table's instead of its object's (extras "material": a lamp's
pool of added light inside a town cell). A node, or some parts of a mesh (a
bus's roof, not its floor), may catch snow: their materials say so (extras
"snowCover"), and the renderer whitens what of it faces the sky while it snows.
Every number is rounded so the files are the same on every machine.
"""
import json
import math
import struct


def _r(v):
    return round(float(v), 4)


def _norm(v):
    l = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) or 1.0
    return (v[0] / l, v[1] / l, v[2] / l)


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def rot_y(p, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return (p[0] * c + p[2] * s, p[1], -p[0] * s + p[2] * c)


def rot_x(p, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return (p[0], p[1] * c - p[2] * s, p[1] * s + p[2] * c)


def rot_z(p, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return (p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2])


SMALL = 0.3  # metres: boxes thinner than this have sharp edges


class Mesh:
    """Flat-shaded triangles with a colour per vertex."""

    def __init__(self):
        self.pos, self.nrm, self.col, self.uv, self.idx = [], [], [], [], []
        self.glow = []  # per vertex: (r, g, b) of its own light, or None
        self.picture = {}  # vertex index -> the name of the model's picture it shows (most show none)
        self.drawn_in = {}  # vertex index -> the asset table's material its part is drawn in (most: the object's)
        self.snowy = set()  # vertex indices that catch snow in a node that otherwise does not
        self.ao = None  # (y0, y1, darkest): occlusion toward the ground, baked per vertex

    def poly(self, pts, color, normal=None, uvs=None, glow=None, picture=None):
        """A convex polygon; its normal from its corners unless given; with a
        picture (a name the model knows) its uvs place it."""
        if normal is None:
            normal = _norm(_cross(_sub(pts[1], pts[0]), _sub(pts[2], pts[0])))
        if uvs is None:
            pts = self._orient(pts, normal)
        elif self._orient(pts, normal) is not pts:
            pts, uvs = list(reversed(pts)), list(reversed(uvs))
        base = len(self.pos)
        for k, p in enumerate(pts):
            self.pos.append(p)
            self.nrm.append(normal)
            self.col.append(self._shade(p, normal, color))
            self.uv.append(uvs[k] if uvs else (0.0, 0.0))
            self.glow.append(tuple(_r(g) for g in glow) if glow else None)
            if picture:
                self.picture[base + k] = picture
        for k in range(1, len(pts) - 1):
            self.idx += [base, base + k, base + k + 1]

    def catch_snow(self, start):
        """The vertices made since index start catch snow."""
        self.snowy.update(range(start, len(self.pos)))

    def _shade(self, p, n, color):
        r, g, b = color[0], color[1], color[2]
        a = color[3] if len(color) > 3 else 0.0
        k = 1.0
        if self.ao:
            y0, y1, dark = self.ao
            t = min(1.0, max(0.0, (p[1] - y0) / max(y1 - y0, 1e-6)))
            k = dark + (1 - dark) * math.sqrt(t)
        if n[1] < -0.5:
            k *= 0.7  # faces turned to the ground see little sky
        return (r * k, g * k, b * k, a)

    def quad(self, a, b, c, d, color, normal=None, uvs=None):
        self.poly([a, b, c, d], color, normal, uvs)

    def box(self, c, size, color, bevel=0.0, faces="xXyYzZ"):
        """A box about centre c; with a bevel its twelve edges are chamfered.
        faces: which sides to make (x -x, X +x, y -y, Y +y, z -z, Z +z)."""
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        # A chamfer costs 32 triangles: only parts big enough to catch the light get one.
        if min(size) < SMALL:
            bevel = 0.0
        b = min(bevel, hx * 0.9, hy * 0.9, hz * 0.9)
        ex, ey, ez = hx - b, hy - b, hz - b

        def P(x, y, z):
            return (c[0] + x, c[1] + y, c[2] + z)
        for key, axis, sgn in (("X", 0, 1), ("x", 0, -1), ("Y", 1, 1), ("y", 1, -1), ("Z", 2, 1), ("z", 2, -1)):
            if key not in faces:
                continue
            h = (hx, hy, hz)[axis] * sgn
            u, v = [(1, 2), (0, 2), (0, 1)][axis]
            eu, ev = (ex, ey, ez)[u], (ex, ey, ez)[v]
            corners = []
            for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                q = [0, 0, 0]
                q[axis], q[u], q[v] = h, su * eu, sv * ev
                corners.append(P(*q))
            n = [0, 0, 0]
            n[axis] = sgn
            self.poly(self._orient(corners, tuple(n)), color, tuple(n))
        if b <= 0:
            return
        # Chamfers along each edge and a triangle at each corner.
        for axis in range(3):
            u, v = [(1, 2), (0, 2), (0, 1)][axis]
            for su in (-1, 1):
                for sv in (-1, 1):
                    pts = []
                    for sa in (-1, 1):
                        for first in (True, False):
                            q = [0, 0, 0]
                            q[axis] = sa * (ex, ey, ez)[axis]
                            q[u] = su * ((hx, hy, hz)[u] if first else (ex, ey, ez)[u])
                            q[v] = sv * ((ex, ey, ez)[v] if first else (hx, hy, hz)[v])
                            pts.append(P(*q))
                    n = [0, 0, 0]
                    n[u], n[v] = su, sv
                    n = _norm(n)
                    self.poly(self._orient([pts[0], pts[1], pts[3], pts[2]], n), color, n)
        for sx in (-1, 1):
            for sy in (-1, 1):
                for sz in (-1, 1):
                    pts = [P(sx * hx, sy * ey, sz * ez), P(sx * ex, sy * hy, sz * ez), P(sx * ex, sy * ey, sz * hz)]
                    n = _norm((sx, sy, sz))
                    self.poly(self._orient(pts, n), color, n)

    @staticmethod
    def _orient(pts, n):
        """Corners in the order that faces n in glTF's frame once x is mirrored."""
        f = _cross(_sub(pts[1], pts[0]), _sub(pts[2], pts[0]))
        # Mirroring x flips handedness: a front face here winds clockwise about n.
        return pts if _dot(f, n) < 0 else list(reversed(pts))

    def cylinder(self, c, radius, length, color, axis=0, seg=12, caps=True, cap_color=None, radius2=None):
        """A cylinder (or a cone frustum with radius2) along an axis (0 x, 1 y, 2 z) about centre c."""
        r2 = radius if radius2 is None else radius2
        u, v = [(1, 2), (0, 2), (0, 1)][axis]

        def P(a, ru, rv):
            q = [0, 0, 0]
            q[axis], q[u], q[v] = a, ru, rv
            return (c[0] + q[0], c[1] + q[1], c[2] + q[2])
        h = length / 2
        for i in range(seg):
            a0, a1 = 2 * math.pi * i / seg, 2 * math.pi * (i + 1) / seg
            am = (a0 + a1) / 2
            n = [0, 0, 0]
            n[u], n[v] = math.cos(am), math.sin(am)
            slope = (radius - r2) / max(length, 1e-6)
            n[axis] = slope
            n = _norm(n)
            pts = [P(-h, radius * math.cos(a0), radius * math.sin(a0)), P(-h, radius * math.cos(a1), radius * math.sin(a1)),
                   P(h, r2 * math.cos(a1), r2 * math.sin(a1)), P(h, r2 * math.cos(a0), r2 * math.sin(a0))]
            if r2 < 1e-6:
                pts = pts[:3]
            self.poly(self._orient(pts, n), color, n)
        if caps:
            for sgn, rr in ((-1, radius), (1, r2)):
                if rr < 1e-6:
                    continue
                pts = [P(sgn * h, rr * math.cos(2 * math.pi * i / seg), rr * math.sin(2 * math.pi * i / seg)) for i in range(seg)]
                n = [0, 0, 0]
                n[axis] = sgn
                self.poly(self._orient(pts, tuple(n)), cap_color or color, tuple(n))

    def sphere(self, c, size, color, seg=10, rings=6):
        for j in range(rings):
            for i in range(seg):
                def pt(jj, ii):
                    th, ph = math.pi * jj / rings, 2 * math.pi * ii / seg
                    return (math.sin(th) * math.cos(ph), math.cos(th), math.sin(th) * math.sin(ph))
                ns = [pt(j, i), pt(j, i + 1), pt(j + 1, i + 1), pt(j + 1, i)]
                pts = [(c[0] + n[0] * size[0] / 2, c[1] + n[1] * size[1] / 2, c[2] + n[2] * size[2] / 2) for n in ns]
                n = _norm(tuple(sum(q[k] for q in ns) for k in range(3)))
                if j == 0:
                    pts = [pts[0], pts[2], pts[3]]
                elif j == rings - 1:
                    pts = pts[:3]
                self.poly(self._orient(pts, n), color, n)

    def extend(self, other, offset=(0, 0, 0)):
        base = len(self.pos)
        self.pos += [(p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]) for p in other.pos]
        self.nrm += other.nrm
        self.col += other.col
        self.uv += other.uv
        self.glow += other.glow
        self.picture.update({i + base: n for i, n in other.picture.items()})
        self.drawn_in.update({i + base: n for i, n in other.drawn_in.items()})
        self.snowy.update(i + base for i in other.snowy)
        self.idx += [i + base for i in other.idx]

    def transformed(self, fn_pos, fn_nrm):
        m = Mesh()
        m.pos = [fn_pos(p) for p in self.pos]
        m.nrm = [fn_nrm(n) for n in self.nrm]
        m.col, m.uv, m.idx, m.glow = list(self.col), list(self.uv), list(self.idx), list(self.glow)
        m.picture, m.drawn_in, m.snowy = dict(self.picture), dict(self.drawn_in), set(self.snowy)
        return m

    def by_glow(self):
        """The mesh whole when nothing glows, shows a picture, catches snow
        alone or has a material of its own, else one part per glow colour,
        picture, snow and material (the plain part first), each with its own
        vertices: (glow, picture, material, snowy, part)."""
        if not any(self.glow) and not self.picture and not self.drawn_in and not self.snowy:
            return [(None, None, None, False, self)]
        groups = {}
        for t in range(0, len(self.idx), 3):
            tri = self.idx[t:t + 3]
            key = (self.glow[tri[0]], self.picture.get(tri[0]), self.drawn_in.get(tri[0]), tri[0] in self.snowy)
            groups.setdefault(key, []).append(tri)
        out = []
        for key in sorted(groups, key=lambda g: (g[2] or "", g[1] is not None, g[1] or "", g[0] is not None, g[0] or (), g[3])):
            glow, picture, own, snowy = key
            part, remap = Mesh(), {}
            for tri in groups[key]:
                for i in tri:
                    if i not in remap:
                        remap[i] = len(part.pos)
                        part.pos.append(self.pos[i])
                        part.nrm.append(self.nrm[i])
                        part.col.append(self.col[i])
                        part.uv.append(self.uv[i])
                        part.glow.append(self.glow[i])
                    part.idx.append(remap[i])
            out.append((glow, picture, own, snowy, part))
        return out

    def extent(self):
        """The box about the origin holding every vertex, as a size."""
        if not self.pos:
            return [0.1, 0.1, 0.1]
        return [math.ceil(20 * max(abs(p[k]) for p in self.pos)) / 10 for k in range(3)]


class Model:
    """Named nodes, each with at most one mesh, written as one .glb file."""

    def __init__(self, name):
        self.name = name
        self.nodes = []  # (name, translation, mesh or None, textured, snow)
        self.pictures = {}  # name -> PNG bytes, embedded once however many parts show it

    def picture(self, name, w, h, pixel):
        """A picture the model's parts may show, from pixel(u, v) as write_png draws it."""
        self.pictures[name] = png_bytes(w, h, pixel)
        return name

    def node(self, name, mesh=None, at=(0, 0, 0), textured=False, snow=False):
        self.nodes.append((name, at, mesh, textured, snow))
        return mesh

    def glb(self):
        blob = bytearray()
        views, accessors, meshes, nodes = [], [], [], []

        def add_view(data, target):
            while len(blob) % 4:
                blob.append(0)
            view = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)}
            if target:
                view["target"] = target
            views.append(view)
            blob.extend(data)
            return len(views) - 1

        materials = [{"name": "vertex_colour", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1],
                                                                        "metallicFactor": 0, "roughnessFactor": 0.8}}]
        known = {(None, False, None, None): 0}
        images, textures = [], []
        picture_index = {}

        def texture_of(picture):
            if picture not in picture_index:
                view = add_view(self.pictures[picture], None)
                images.append({"bufferView": view, "mimeType": "image/png", "name": picture})
                textures.append({"source": len(images) - 1, "sampler": 0})
                picture_index[picture] = len(textures) - 1
            return picture_index[picture]

        def material_of(glow, snow, picture, own):
            if own:
                snow = False  # what draws in a material of its own is no surface snow lies on
            if (glow, snow, picture, own) not in known:
                known[(glow, snow, picture, own)] = len(materials)
                kind = own or ("picture" if picture else "glow" if glow else "snow")
                pbr = {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0, "roughnessFactor": 0.8}
                if picture:
                    pbr["baseColorTexture"] = {"index": texture_of(picture)}
                mat = {"name": "%s_%d" % (kind, len(materials)), "pbrMetallicRoughness": pbr}
                if glow:
                    mat["emissiveFactor"] = list(glow)
                if snow:
                    mat["extras"] = {"snowCover": 1}
                if own:
                    mat["extras"] = {"material": own}
                materials.append(mat)
            return known[(glow, snow, picture, own)]

        def primitive(mesh, textured):
            pos = [(_r(-p[0]), _r(p[1]), _r(p[2])) for p in mesh.pos]
            nrm = [(_r(-n[0]), _r(n[1]), _r(n[2])) for n in mesh.nrm]
            col = [tuple(max(0, min(255, int(round(c * 255)))) for c in q) for q in mesh.col]
            attrs = {}
            pv = add_view(b"".join(struct.pack("<3f", *p) for p in pos), 34962)
            lo = [min(p[k] for p in pos) for k in range(3)]
            hi = [max(p[k] for p in pos) for k in range(3)]
            accessors.append({"bufferView": pv, "componentType": 5126, "count": len(pos), "type": "VEC3",
                              "min": [_r(v) for v in lo], "max": [_r(v) for v in hi]})
            attrs["POSITION"] = len(accessors) - 1
            nv = add_view(b"".join(struct.pack("<3f", *n) for n in nrm), 34962)
            accessors.append({"bufferView": nv, "componentType": 5126, "count": len(nrm), "type": "VEC3"})
            attrs["NORMAL"] = len(accessors) - 1
            cv = add_view(b"".join(struct.pack("<4B", *c) for c in col), 34962)
            accessors.append({"bufferView": cv, "componentType": 5121, "normalized": True, "count": len(col), "type": "VEC4"})
            attrs["COLOR_0"] = len(accessors) - 1
            if textured:
                tv = add_view(b"".join(struct.pack("<2f", _r(u[0]), _r(u[1])) for u in mesh.uv), 34962)
                accessors.append({"bufferView": tv, "componentType": 5126, "count": len(mesh.uv), "type": "VEC2"})
                attrs["TEXCOORD_0"] = len(accessors) - 1
            big = len(pos) > 65535
            iv = add_view(b"".join(struct.pack("<I" if big else "<H", i) for i in mesh.idx), 34963)
            accessors.append({"bufferView": iv, "componentType": 5125 if big else 5123, "count": len(mesh.idx), "type": "SCALAR"})
            return {"attributes": attrs, "indices": len(accessors) - 1}

        for name, at, mesh, textured, snow in self.nodes:
            node = {"name": name}
            t = [_r(-at[0]), _r(at[1]), _r(at[2])]
            if any(t):
                node["translation"] = t
            if mesh is not None and mesh.idx:
                prims = []
                for glow, picture, own, snowy, part in mesh.by_glow():
                    prim = primitive(part, textured or picture is not None)
                    prim["material"] = material_of(glow, snow or snowy, picture, own)
                    prims.append(prim)
                meshes.append({"name": name, "primitives": prims})
                node["mesh"] = len(meshes) - 1
            nodes.append(node)
        while len(blob) % 4:
            blob.append(0)
        doc = {
            "asset": {"version": "2.0", "generator": "Busway tools/gltf.py"},
            "scene": 0,
            "scenes": [{"name": self.name, "nodes": list(range(len(nodes)))}],
            "nodes": nodes,
            "meshes": meshes,
            "materials": materials,
            "accessors": accessors,
            "bufferViews": views,
            "buffers": [{"byteLength": len(blob)}],
        }
        if images:
            doc.update({"images": images, "textures": textures,
                        "samplers": [{"magFilter": 9729, "minFilter": 9985}]})
        js = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode("utf-8")
        while len(js) % 4:
            js += b" "
        out = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(js) + 8 + len(blob))
        out += struct.pack("<II", len(js), 0x4E4F534A) + js
        out += struct.pack("<II", len(blob), 0x004E4942) + bytes(blob)
        return out

    def write(self, path):
        with open(path, "wb") as f:
            f.write(self.glb())

    def entries(self, rel, prefix):
        """Asset-table entries, one mesh per node that has one, sized for culling."""
        out = {}
        for name, at, mesh, textured, _ in self.nodes:
            if mesh is not None and mesh.idx:
                out[prefix + name] = {"file": rel, "node": name, "size": mesh.extent()}
        return out


def write_png(path, w, h, pixel):
    """An RGBA image from pixel(x, y) -> (r, g, b, a) in 0..1, sampled 4 times a pixel."""
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, pixel))


def png_bytes(w, h, pixel):
    """The PNG write_png writes."""
    import zlib
    rows = bytearray()
    offs = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
    for y in range(h):
        rows.append(0)
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for ox, oy in offs:
                c = pixel((x + ox) / w, (y + oy) / h)
                a = c[3] if len(c) > 3 else 1.0
                for k in range(3):
                    acc[k] += c[k] * a
                acc[3] += a
            a = acc[3] / 4
            rgb = [acc[k] / acc[3] if acc[3] > 0 else 0 for k in range(3)]
            rows += bytes(max(0, min(255, int(round(v * 255)))) for v in rgb + [a])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    return png
