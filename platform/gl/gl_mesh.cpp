/*
 * Turns a mesh description into vertex and index arrays, either by reading a node of a glTF file
 * or by generating a box, plane, quad, sphere, cylinder or flag. Both entry points fill a MeshData
 * and pass it to finish, which orients the triangles, sorts them by facing and measures the
 * radius. The generators therefore need not settle the winding themselves, only supply normals on
 * the outer side. When a model cannot be loaded, buildMesh falls back to a box while buildNode
 * returns false.
 */
#include "platform/gl/gl_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/core/gltf.h"
#include "platform/core/log.h"

namespace bw::gl {

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kWhite = 0xffffffffu;  // primitives take the material's colour whole

// Appends corners numbered base + i + 2j and splits them along the diagonal from o to o + du + dv.
// Counting from the vertices already present lets several quads share one mesh.
void quad(MeshData& m, Vec3 o, Vec3 du, Vec3 dv, Vec3 n) {
  auto base = static_cast<unsigned>(m.vertices.size());
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      Vec3 p = o + du * static_cast<float>(i) + dv * static_cast<float>(j);
      m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, static_cast<float>(i), static_cast<float>(j), kWhite});
    }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
}

void box(MeshData& m, Vec3 s) {
  // Each face gets its own four corners, 24 in all, since a corner shared by three faces could not
  // hold three flat normals. du and dv are chosen so that cross(du, dv) opposes the normal: on the
  // -z face x cross y gives +z, which fixWinding leaves alone.
  Vec3 h = s * 0.5f;
  quad(m, {-h.x, -h.y, -h.z}, {s.x, 0, 0}, {0, s.y, 0}, {0, 0, -1});  // front (-z)
  quad(m, {h.x, -h.y, h.z}, {-s.x, 0, 0}, {0, s.y, 0}, {0, 0, 1});    // back
  quad(m, {h.x, -h.y, -h.z}, {0, 0, s.z}, {0, s.y, 0}, {1, 0, 0});
  quad(m, {-h.x, -h.y, h.z}, {0, 0, -s.z}, {0, s.y, 0}, {-1, 0, 0});
  quad(m, {-h.x, h.y, -h.z}, {s.x, 0, 0}, {0, 0, s.z}, {0, 1, 0});
  quad(m, {-h.x, -h.y, h.z}, {s.x, 0, 0}, {0, 0, -s.z}, {0, -1, 0});
}

// A grid in the plane of du, dv; z is offset along n by the height function.
template <class F> void grid(MeshData& m, Vec3 o, Vec3 du, Vec3 dv, Vec3 n, int nu, int nv, F height) {
  auto base = static_cast<unsigned>(m.vertices.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      // nu and nv are divisors here and must be at least 1.
      float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
      // Only the position follows the height; the stored normal stays n even where the surface
      // bends.
      Vec3 p = o + du * u + dv * v + n * height(u, v);
      m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v, kWhite});
    }
  // A row has one more vertex than it has cells: 12 by 4 cells make 13 * 5 = 65 vertices and 96
  // triangles.
  auto row = static_cast<unsigned>(nu + 1);
  for (unsigned j = 0; j < static_cast<unsigned>(nv); ++j)
    for (unsigned i = 0; i < static_cast<unsigned>(nu); ++i) {
      unsigned a = base + j * row + i;
      m.indices.insert(m.indices.end(), {a, a + 1, a + row + 1, a, a + row + 1, a + row});
    }
}

void sphere(MeshData& m, Vec3 s) {
  // The indices below count from zero, not from the vertices present, so m must arrive empty.
  const int seg = 18, rings = 12;
  for (int j = 0; j <= rings; ++j) {
    float v = static_cast<float>(j) / rings, th = v * kPi;
    // The last column repeats the first one's place so that u can reach 1 at the seam instead of
    // running back to 0 across one strip.
    for (int i = 0; i <= seg; ++i) {
      float u = static_cast<float>(i) / seg, ph = u * 2 * kPi;
      Vec3 n{std::sin(th) * std::cos(ph), -std::cos(th), std::sin(th) * std::sin(ph)};
      m.vertices.push_back({n.x * s.x * 0.5f, n.y * s.y * 0.5f, n.z * s.z * 0.5f, n.x, n.y, n.z, u, v, kWhite});
    }
  }
  // In the bottom row a and a + 1 coincide at the pole, so one triangle of each cell has no area;
  // fixWinding leaves it as it is and sortBySide puts it in group 0.
  for (unsigned j = 0; j < rings; ++j)
    for (unsigned i = 0; i < seg; ++i) {
      unsigned a = j * (seg + 1) + i, b = a + seg + 1;
      m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
}

void cylinder(MeshData& m, Vec3 s) {
  // A post or a pole is a few pixels across: eight sides round it as well as eighteen.
  const int seg = std::max(s.x, s.z) < 0.3f ? 8 : 18;
  const auto sides = static_cast<unsigned>(seg);
  float rx = s.x * 0.5f, rz = s.z * 0.5f, hy = s.y * 0.5f;
  auto base = static_cast<unsigned>(m.vertices.size());
  // The wall keeps its own rim vertices, apart from the caps', because its normals point outward
  // and theirs straight up or down.
  for (int i = 0; i <= seg; ++i) {
    float u = static_cast<float>(i) / seg, ph = u * 2 * kPi;
    float c = std::cos(ph), sn = std::sin(ph);
    m.vertices.push_back({c * rx, -hy, sn * rz, c, 0, sn, u, 0, kWhite});
    m.vertices.push_back({c * rx, hy, sn * rz, c, 0, sn, u, 1, kWhite});
  }
  for (unsigned i = 0; i < sides; ++i) {
    unsigned a = base + i * 2;
    m.indices.insert(m.indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
  }
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap ? hy : -hy, ny = cap ? 1.0f : -1.0f;
    auto c0 = static_cast<unsigned>(m.vertices.size());
    m.vertices.push_back({0, y, 0, 0, ny, 0, 0.5f, 0.5f, kWhite});
    for (int i = 0; i <= seg; ++i) {
      float ph = static_cast<float>(i) / seg * 2 * kPi;
      float c = std::cos(ph), sn = std::sin(ph);
      m.vertices.push_back({c * rx, y, sn * rz, 0, ny, 0, 0.5f + c * 0.5f, 0.5f + sn * 0.5f, kWhite});
    }
    // Both caps fan round in the same order, which suits the top one; the bottom one comes out
    // reversed and relies on fixWinding to swap it.
    for (unsigned i = 0; i < sides; ++i) m.indices.insert(m.indices.end(), {c0, c0 + 1 + i, c0 + 2 + i});
  }
}

// A node of the model's file; false (why says so) when it cannot be read.
bool loadModel(MeshData& m, const Mesh& mesh, const std::string& node, const std::string& contentDir, std::string& why) {
  // m must be empty: vertices are appended but indices are replaced, so earlier vertices would
  // shift what the indices refer to. A failed read returns before m is touched.
  ModelGeometry g;
  if (!loadGltfNode(contentDir + "/" + mesh.file, node, g, why)) return false;
  m.vertices.reserve(g.vertices.size());
  for (const ModelVertex& v : g.vertices) m.vertices.push_back({v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.uv.x, v.uv.y, v.rgba, v.glow});
  m.indices = std::move(g.indices);
  m.parts = std::move(g.parts);
  return true;
}

// Front faces wind counter-clockwise on screen; with the engine's left-handed
// axes that is cross(e1, e2) pointing away from the normal.
void fixWinding(MeshData& m) {
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vertex& a = m.vertices[m.indices[t]];
    const Vertex& b = m.vertices[m.indices[t + 1]];
    const Vertex& c = m.vertices[m.indices[t + 2]];
    Vec3 e1{b.px - a.px, b.py - a.py, b.pz - a.pz}, e2{c.px - a.px, c.py - a.py, c.pz - a.pz};
    // The sum is left unnormalised because only the sign of the dot product matters.
    Vec3 n{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
    if (dot(cross(e1, e2), n) > 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
  }
}

// Sorts a run's triangles into its Sides groups.
Sides sortBySide(MeshData& m, unsigned first, unsigned count) {
  Sides s;
  // Triangles are gathered in copies first, as writing the groups straight back would overwrite
  // indices not yet read. Within a group they keep their order.
  std::vector<unsigned> tri[Sides::kGroups];
  float bound[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (unsigned t = first; t + 2 < first + count; t += 3) {
    const unsigned* ix = &m.indices[t];
    const Vertex& a = m.vertices[ix[0]];
    const Vertex& b = m.vertices[ix[1]];
    const Vertex& c = m.vertices[ix[2]];
    // The face's own normal (fixWinding made it agree with the vertices'): it decides what culling sees.
    Vec3 n = cross(Vec3{b.px - a.px, b.py - a.py, b.pz - a.pz}, Vec3{c.px - a.px, c.py - a.py, c.pz - a.pz}) * -1.0f;
    float len = n.magnitude();
    int g = 0;
    // A triangle without area has no direction to normalise and stays in group 0, which has no
    // bound.
    if (len > 0) {
      n = n * (1 / len);
      // The threshold admits a tilt of about a quarter of a degree; anything more slanted goes to
      // group 0, since a sideways bound could not tell when its back is seen.
      if (n.x > 0.99999f) g = 1;
      else if (n.z > 0.99999f) g = 2;
      else if (n.x < -0.99999f) g = 3;
      else if (n.z < -0.99999f) g = 4;
    }
    if (g > 0) {
      // Groups 1 and 3 lie across x, 2 and 4 across z; 1 and 2 keep their least, 3 and 4 their greatest.
      const bool alongX = g % 2 == 1, least = g <= 2;
      // With +x faces at x = 1 and x = 3 the bound is 1: an eye at 0.5 is behind both, while one
      // at 2 still sees the first. A group without triangles keeps its starting value of 1e30 or
      // -1e30.
      float& at = bound[g - 1];
      for (const Vertex* v : {&a, &b, &c}) {
        const float p = alongX ? v->px : v->pz;
        at = least ? std::min(at, p) : std::max(at, p);
      }
    }
    tri[g].insert(tri[g].end(), ix, ix + 3);
  }
  unsigned at = first;
  for (int g = 0; g < Sides::kGroups; ++g) {
    s.start[g] = static_cast<int>(at);
    std::copy(tri[g].begin(), tri[g].end(), m.indices.begin() + at);
    at += static_cast<unsigned>(tri[g].size());
  }
  // The end is the run's own, not the running position, so start always spans the whole run even
  // if count is not a multiple of three.
  s.start[Sides::kGroups] = static_cast<int>(first + count);
  std::copy(bound, bound + 4, s.bound);
  return s;
}

void finish(MeshData& m) {
  // Must come before the sorting, which takes each face's direction from its winding and would
  // file a reversed triangle under the opposite side.
  fixWinding(m);
  if (m.parts.empty()) m.sides.push_back(sortBySide(m, 0, static_cast<unsigned>(m.indices.size())));
  // One entry is pushed per part in the same order, so sides[i] belongs to parts[i]. Sorting stays
  // inside each part's run, which keeps firstIndex and indexCount valid.
  for (const ModelPart& p : m.parts) m.sides.push_back(sortBySide(m, p.firstIndex, p.indexCount));
  for (auto& v : m.vertices) m.radius = std::max(m.radius, std::sqrt(v.px * v.px + v.py * v.py + v.pz * v.pz));
}

}  // namespace

float flagWave(float u, float v, float phase) {
  // Fixed at the pole (u = 0), the wave grows toward the free edge.
  return 0.08f * u * std::sin(u * 7.0f - phase + v * 1.5f);
}

bool buildNode(const Mesh& mesh, const std::string& node, const std::string& contentDir, MeshData& out) {
  // This text is logged when mesh.file is empty, as the test below then stops before loadModel can
  // give a reason.
  std::string why = "not a model";
  // Clears whatever the caller left in out, because loadModel needs an empty mesh; after a failure
  // out stays empty.
  out = {};
  if (mesh.file.empty() || !loadModel(out, mesh, node, contentDir, why)) {
    logError("mesh " + mesh.name + ": " + mesh.file + ": node \"" + node + "\": " + why + "; drawn in full detail");
    return false;
  }
  finish(out);
  return true;
}

MeshData buildMesh(const Mesh& mesh, const std::string& contentDir) {
  MeshData m;
  Vec3 s = mesh.size;
  const std::string& p = mesh.primitive;
  // A file takes precedence: the primitive's name is not looked at when one is set, even if
  // loading it fails.
  if (!mesh.file.empty()) {
    if (std::string why; !loadModel(m, mesh, mesh.node, contentDir, why)) {
      logError("mesh " + mesh.name + ": " + mesh.file + ": " + why + "; drawn as a box");
      m = MeshData{};
      box(m, s);
    }
  } else if (p == "box") {
    box(m, s);
  } else if (p == "plane") {
    grid(m, {-s.x * 0.5f, 0, -s.z * 0.5f}, {s.x, 0, 0}, {0, 0, s.z}, {0, 1, 0}, 1, 1, [](float, float) { return 0.0f; });
  } else if (p == "quad") {
    grid(m, {-s.x * 0.5f, -s.y * 0.5f, 0}, {s.x, 0, 0}, {0, s.y, 0}, {0, 0, -1}, 1, 1, [](float, float) { return 0.0f; });
  } else if (p == "sphere") {
    sphere(m, s);
  } else if (p == "cylinder") {
    cylinder(m, s);
  } else if (p == "flag") {
    float phase = mesh.param, w = s.x;
    // The origin lies on the pole edge at mid height, so the cloth spans x from 0 to s.x and the
    // radius is measured from the pole. The wave is scaled by the width to turn its fraction into
    // a distance.
    grid(m, {0, -s.y * 0.5f, 0}, {s.x, 0, 0}, {0, s.y, 0}, {0, 0, -1}, 12, 4,
         [phase, w](float u, float v) { return flagWave(u, v, phase) * w; });
  } else {
    logError("mesh " + mesh.name + ": unknown primitive \"" + p + "\"; drawn as a box");
    box(m, s);
  }
  finish(m);
  return m;
}

}  // namespace bw::gl
