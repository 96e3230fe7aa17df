/*
 * Turns the mesh of a named node in a binary glTF file into vertices, indices and draw parts, or
 * into a size alone. Both entry points get the file from a cache of parsed models, then find the
 * node and its mesh. loadGltfNode reads the vertex data through Reader, which checks an accessor's
 * range once so that single reads need no check. Pictures are handed out as pointers into the
 * cached file, so the cached models must outlive the geometry.
 */
#include "platform/core/gltf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace bw {
namespace {

// Pictures stay encoded in the file's buffer: only the window decodes them, and
// only those it draws (pictureOf).
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // True tells the loader the picture was accepted; false would make the whole file fail.
  return true;
}

// Entries are never removed and each model has its own allocation, so returned pointers hold until
// the program ends. A file that fails is not stored, and the next call reads it again.
const tinygltf::Model* parsed(const std::string& path, std::string& error) {
  static std::map<std::string, std::unique_ptr<tinygltf::Model>, std::less<>> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second.get();
  auto model = std::make_unique<tinygltf::Model>();
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(skipImage, nullptr);
  std::string warn;
  bool ok = loader.LoadBinaryFromFile(model.get(), &error, &warn, path);
  if (!ok) {
    if (error.empty()) error = "cannot be read as binary glTF";
    return nullptr;
  }
  return cache.emplace(path, std::move(model)).first->second.get();
}

// The first node of that name is taken. Only its mesh is used: the node's own translation,
// rotation and scale are not applied.
const tinygltf::Mesh* nodeMesh(const tinygltf::Model& m, const std::string& node, std::string& error) {
  for (const auto& n : m.nodes)
    if (n.name == node) {
      if (n.mesh < 0 || n.mesh >= static_cast<int>(m.meshes.size())) {
        error = "node \"" + node + "\" has no mesh";
        return nullptr;
      }
      return &m.meshes[static_cast<size_t>(n.mesh)];
    }
  error = "no node \"" + node + "\"";
  return nullptr;
}

// Element k of an accessor as floats (normalised integers to 0..1).
struct Reader {
  const unsigned char* base = nullptr;
  size_t stride = 0;
  int type = 0, comps = 0;
  bool normalized = false;
  size_t count = 0;
  // An index of -1, which stands for a missing attribute, simply gives false. After false the
  // reader must not be used.
  bool open(const tinygltf::Model& m, int index) {
    if (index < 0 || index >= static_cast<int>(m.accessors.size())) return false;
    const auto& a = m.accessors[static_cast<size_t>(index)];
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size())) return false;
    const auto& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size())) return false;
    const auto& b = m.buffers[static_cast<size_t>(v.buffer)];
    type = a.componentType;
    comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(type));
    if (comps <= 0 || size <= 0) return false;
    // A stride of 0 means tightly packed elements: three floats give 12 bytes.
    stride = v.byteStride ? v.byteStride : static_cast<size_t>(comps * size);
    count = a.count;
    normalized = a.normalized;
    size_t start = v.byteOffset + a.byteOffset;
    // The last element needs its own bytes, not a whole stride: 3 elements of 12 bytes at stride
    // 32 need 2 * 32 + 12 = 76.
    if (count && start + stride * (count - 1) + static_cast<size_t>(comps * size) > b.data.size()) return false;
    base = b.data.data() + start;
    return true;
  }
  // k must be below count and c below comps. memcpy is used because the bytes may not be aligned
  // for their type. A normalised byte of 51 gives 0.2; component types without a case give 0.
  float get(size_t k, int c) const {
    const unsigned char* p = base + k * stride;
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p + 4 * c, 4); return f; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: { float v = p[c]; return normalized ? v / 255.0f : v; }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u; std::memcpy(&u, p + 2 * c, 2);
        return normalized ? static_cast<float>(u) / 65535.0f : static_cast<float>(u);
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { uint32_t u; std::memcpy(&u, p + 4 * c, 4); return static_cast<float>(u); }
      default: return 0;
    }
  }
  // Kept apart from get because a float cannot hold every whole number above 16777216.
  unsigned index(size_t k) const {
    const unsigned char* p = base + k * stride;
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return p[0];
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) { uint16_t u; std::memcpy(&u, p, 2); return u; }
    uint32_t u; std::memcpy(&u, p, 4); return u;
  }
};

// The bytes of the picture a material's base colour texture holds in the
// file's own buffer (a .glb's images live in buffer views).
ModelPart pictureOf(const tinygltf::Model& m, const tinygltf::Material& mat) {
  // Follows texture, image, buffer view and buffer. A broken link at any step returns the part
  // with no picture, which is not an error.
  ModelPart part;
  const int t = mat.pbrMetallicRoughness.baseColorTexture.index;
  if (t < 0 || t >= static_cast<int>(m.textures.size())) return part;
  const int src = m.textures[static_cast<size_t>(t)].source;
  if (src < 0 || src >= static_cast<int>(m.images.size())) return part;
  const int bv = m.images[static_cast<size_t>(src)].bufferView;
  if (bv < 0 || bv >= static_cast<int>(m.bufferViews.size())) return part;
  const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(bv)];
  if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size())) return part;
  const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(v.buffer)].data;
  if (v.byteOffset + v.byteLength > data.size() || v.byteLength == 0) return part;
  // Not copied: this points into the cached model's buffer.
  part.png = data.data() + v.byteOffset;
  part.pngSize = v.byteLength;
  return part;
}

// Red is the lowest byte and alpha the highest. Adding 0.5 rounds, and the clamp keeps a channel
// from spilling into the next: (1, 0.5, 0, 1) gives 0xff0080ff.
uint32_t packColor(float r, float g, float b, float a) {
  auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return q(r) | q(g) << 8 | q(b) << 16 | q(a) << 24;
}

}  // namespace

// Appends to out, one part for each run of primitives that draw alike. On failure out may already
// hold data from earlier primitives, so the caller must not use it.
bool loadGltfNode(const std::string& path, const std::string& node, ModelGeometry& out, std::string& error) {
  const tinygltf::Model* m = parsed(path, error);
  if (!m) return false;
  const tinygltf::Mesh* mesh = nodeMesh(*m, node, error);
  if (!mesh) return false;
  for (const auto& prim : mesh->primitives) {
    // Lines, points, strips and fans are passed over.
    if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
    auto attr = [&](const char* n) { auto it = prim.attributes.find(n); return it == prim.attributes.end() ? -1 : it->second; };
    Reader pos, nrm, col, uv, idx;
    if (!pos.open(*m, attr("POSITION")) || pos.comps != 3) {
      error = "node \"" + node + "\": a primitive without positions";
      return false;
    }
    // An optional attribute whose count differs from the positions is treated as absent, since the
    // loop below reads all of them with the same k.
    bool hasN = nrm.open(*m, attr("NORMAL")) && nrm.count == pos.count;
    bool hasC = col.open(*m, attr("COLOR_0")) && col.count == pos.count;
    bool hasT = uv.open(*m, attr("TEXCOORD_0")) && uv.count == pos.count;
    std::vector<double> base{1, 1, 1, 1};
    uint32_t glow = 0;
    ModelPart part;
    if (prim.material >= 0 && prim.material < static_cast<int>(m->materials.size())) {
      const tinygltf::Material& mat = m->materials[static_cast<size_t>(prim.material)];
      part = pictureOf(*m, mat);
      const tinygltf::Value& own = mat.extras.Get("material");
      if (own.IsString()) part.material = own.Get<std::string>();
      base = mat.pbrMetallicRoughness.baseColorFactor;
      const std::vector<double>& e = mat.emissiveFactor;
      const tinygltf::Value& snow = mat.extras.Get("snowCover");
      float cover = snow.IsNumber() ? static_cast<float>(snow.GetNumberAsDouble()) : 0.0f;
      // Snow cover takes the top byte and the emissive colour the lower three: cover 1 with pure
      // red gives 0xff0000ff.
      glow = packColor(0, 0, 0, cover);
      if (e.size() >= 3)
        glow |= packColor(static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2]), 0) & 0xffffffu;
    }
    // Indices in the file start at 0 for each primitive. With 100 vertices already in out, index 2
    // becomes 102.
    const auto first = static_cast<unsigned>(out.vertices.size());
    part.firstIndex = static_cast<unsigned>(out.indices.size());
    for (size_t k = 0; k < pos.count; ++k) {
      ModelVertex v{};
      // Negating X in positions and normals turns glTF's right-handed axes into left-handed ones.
      // The index order is kept, so corners that ran counterclockwise now run clockwise.
      v.p = {-pos.get(k, 0), pos.get(k, 1), pos.get(k, 2)};
      v.n = hasN ? Vec3{-nrm.get(k, 0), nrm.get(k, 1), nrm.get(k, 2)} : Vec3{0, 1, 0};
      if (hasT) v.uv = {uv.get(k, 0), uv.get(k, 1)};
      // Colours of three components leave alpha at 1. The alpha of the material's base colour is
      // not used.
      float c[4] = {1, 1, 1, 1};
      if (hasC)
        for (int i = 0; i < std::min(col.comps, 4); ++i) c[i] = col.get(k, i);
      // Without colours a model takes the material's colour whole.
      v.rgba = packColor(c[0] * static_cast<float>(base[0]), c[1] * static_cast<float>(base[1]),
                         c[2] * static_cast<float>(base[2]), hasC && col.comps == 4 ? c[3] : 1.0f);
      v.glow = glow;
      out.vertices.push_back(v);
    }
    if (idx.open(*m, prim.indices)) {
      for (size_t k = 0; k < idx.count; ++k) {
        unsigned i = idx.index(k);
        // Compared before the offset is added; otherwise a bad index could land on another
        // primitive's vertex.
        if (i >= pos.count) {
          error = "node \"" + node + "\": an index past its vertices";
          return false;
        }
        out.indices.push_back(first + i);
      }
    } else {
      // Without readable indices the vertices are taken in order, three to a triangle.
      for (size_t k = 0; k < pos.count; ++k) out.indices.push_back(first + static_cast<unsigned>(k));
    }
    part.indexCount = static_cast<unsigned>(out.indices.size()) - part.firstIndex;
    // Only the last part can grow, because a part is one unbroken run of indices: materials A, B,
    // A give three parts. Pictures are compared by address.
    if (!out.parts.empty() && out.parts.back().png == part.png && out.parts.back().material == part.material)
      out.parts.back().indexCount += part.indexCount;  // runs that draw alike draw as one
    else
      out.parts.push_back(std::move(part));
  }
  // A single part with no picture and no material name says no more than the whole index list, so
  // the list of parts is left empty.
  if (out.parts.size() == 1 && !out.parts[0].png && out.parts[0].material.empty()) out.parts.clear();
  if (out.indices.empty()) {
    error = "node \"" + node + "\" has no triangles";
    return false;
  }
  return true;
}

// Uses the bounds declared in the file and reads no vertices. The size is centred on the node's
// origin: x from -1 to 3 reaches 3, so the width is 6 and not 4. Negating X therefore changes
// nothing here.
bool gltfNodeExtent(const std::string& path, const std::string& node, Vec3& size, std::string& error) {
  const tinygltf::Model* m = parsed(path, error);
  if (!m) return false;
  const tinygltf::Mesh* mesh = nodeMesh(*m, node, error);
  if (!mesh) return false;
  Vec3 reach{};
  bool any = false;
  for (const auto& prim : mesh->primitives) {
    auto it = prim.attributes.find("POSITION");
    // A primitive without usable bounds is skipped; it is an error only when none has them.
    if (it == prim.attributes.end() || it->second < 0 || it->second >= static_cast<int>(m->accessors.size())) continue;
    const auto& a = m->accessors[static_cast<size_t>(it->second)];
    if (a.minValues.size() != 3 || a.maxValues.size() != 3) continue;
    for (int k = 0; k < 3; ++k) {
      float r = static_cast<float>(std::max(std::fabs(a.minValues[static_cast<size_t>(k)]), std::fabs(a.maxValues[static_cast<size_t>(k)])));
      float& c = k == 0 ? reach.x : k == 1 ? reach.y : reach.z;
      c = std::max(c, r);
    }
    any = true;
  }
  if (!any) {
    error = "node \"" + node + "\": no position bounds";
    return false;
  }
  size = reach * 2.0f;
  return true;
}

}  // namespace bw
