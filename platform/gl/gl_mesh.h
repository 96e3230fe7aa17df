// Vertex data of the mesh primitives and of glTF models, for the window's
// renderer. Pure CPU code: no GL here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/gltf.h"

namespace bw::gl {

struct Vertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
  uint32_t rgba;  // colour; A: how much the material's colour tints it
  uint32_t glow = 0;  // light of its own (RGB), shown as the sky darkens: lamps, lit windows
};

// A run of triangles sorted by the way they face: first those facing none of
// the four sideways axes, then +x, +z, -x, -z. Each sideways group lies on or
// behind its bound (the least x of the +x faces, least z of the +z, greatest
// x of the -x, greatest z of the -z): an eye short of a bound sees the group's
// back alone, which culling would drop after the GL had worked on every vertex.
struct Sides {
  static constexpr int kGroups = 5;
  int start[kGroups + 1] = {};  // indices: group g is start[g] .. start[g + 1]
  float bound[4] = {};
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<unsigned> indices;
  std::vector<ModelPart> parts;  // a model's runs with pictures of their own (empty: one run, none)
  std::vector<Sides> sides;      // of each part, or of the whole mesh when it has none
  float radius = 0;  // bounding sphere about the origin
};

// Engine convention: +y up, +z forward, left-handed; triangles wind clockwise
// seen from outside. A primitive is centred on its origin except the plane
// (at y = 0). Unknown primitives log and fall back to a box.
MeshData buildMesh(const Mesh& m, const std::string& contentDir);
// Another node of a model's file (a coarser copy of it); false, logged, when
// the file has no such node.
bool buildNode(const Mesh& m, const std::string& node, const std::string& contentDir, MeshData& out);

// Height of the flag's cloth at a point, for its wave phase.
float flagWave(float u, float v, float phase);

}  // namespace bw::gl
