// Models in binary glTF 2.0 (.glb): the mesh of a named node, for the window's
// renderer, and its bounds, for culling where the asset table gives no size.
// Each file is parsed once and kept. Pure CPU code: no GL here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace bw {

struct ModelVertex {
  Vec3 p, n;
  Vec2 uv;
  uint32_t rgba;  // vertex colour times the material's base colour; A: how much the material tints it
  uint32_t glow;  // the primitive's material's emissive colour (RGB), drawn as the night darkens;
                  // A: how much snow lies on it where it faces the sky (the material's extras "snowCover")
};

// A run of the indices drawn apart: with a picture of its own (a number
// plate's lettering: the PNG its material's base colour texture holds in the
// file, left encoded for the renderer to decode; null where the run has none),
// or in a material of the asset table's (extras "material"; empty: the object's).
struct ModelPart {
  unsigned firstIndex = 0, indexCount = 0;
  const unsigned char* png = nullptr;  // into the parsed file, which is kept
  size_t pngSize = 0;
  std::string material;
};

struct ModelGeometry {
  std::vector<ModelVertex> vertices;
  std::vector<unsigned> indices;
  std::vector<ModelPart> parts;  // in index order, covering them all; empty when all draw alike
};

// In the engine's axes (glTF's x mirrored), about the node's own origin: the
// scene object that draws it carries the node's place.
bool loadGltfNode(const std::string& path, const std::string& node, ModelGeometry& out, std::string& error);

// The box about the node's origin that holds its mesh, from the accessors' bounds.
bool gltfNodeExtent(const std::string& path, const std::string& node, Vec3& size, std::string& error);

}  // namespace bw
