// The main thread's half of a drawn frame: the scene's walk from the drawing
// camera, what it culls, the sun, lights, weather and blob shadows it finds,
// and the draw lists in the order the renderer's passes draw them. No GL here.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/gl/gl_mesh.h"

namespace bw::gl {

constexpr int kMaxPools = 12;
constexpr int kMaxFall = 4000;
constexpr float kShadowHalf = 40;  // metres from the shadow map's centre to its edge

// World pose composed as the engine composes it (no shear).
struct Pose {
  Vec3 p{};
  Quat q{};
  Vec3 s{1, 1, 1};
  Pose then(const Vec3& lp, const Quat& lq, const Vec3& ls) const {
    return {p + q * scale(s, lp), q * lq, scale(s, ls)};
  }
};

// A run of a model's indices drawn with its own picture (0: the material's
// texture) or in its own material (null: the object's).
struct GpuPart {
  int first = 0, count = 0;
  unsigned picture = 0;
  const Material* material = nullptr;
  Sides sides;
};

struct GpuMesh {
  unsigned vao = 0, vbo = 0, ibo = 0;
  int count = 0;
  float radius = 0;
  bool cull = true;
  std::vector<GpuPart> parts;  // empty: drawn whole with its material
  Sides sides;                 // of the whole, when it has no parts
  // Coarser copies drawn in its place: far past farFrom metres from the eye,
  // outside while the eye is outside the box of half extents half.
  const GpuMesh* far = nullptr;
  const GpuMesh* outside = nullptr;
  float farFrom = 0;
  Vec3 half{};
};

// The renderer's GPU copy of a mesh, made on first use.
struct MeshSource {
  virtual const GpuMesh& meshOf(const Mesh* m) = 0;

 protected:
  ~MeshSource() = default;
};

// See-through materials draw after the opaque pass, blended, without depth writes.
inline bool seeThrough(const Material* m) { return m && m->color.a < 0.999f; }
// Light of its own laid on what lies below (a lamp's pool): added after the
// see-through pass, its colour times the night's darkness, nothing by day.
inline bool addedLight(const Material* m) { return m && std::string_view(m->shader) == "glow"; }
// The shadow map is drawn at the levels with soft shadows and per-pixel light.
inline bool mapsShadows(const QualityLevel& q) { return q.shadowDetail >= 2 && q.pixelLighting; }

// A spot light of the frame: where it is, where it points, the ground plane
// of what it hangs from, its colour and cone.
struct Spot {
  Vec3 pos, dir;
  Pose ground;
  Vec3 color;
  float range, cosOuter, cosInner, tanHalf, beam;
  float dist;
  uint64_t serial;  // among equal distances (a bus's two headlights)
};

// A pool's quad on the ground and the spot that lights it.
struct PoolQuad {
  Vec3 corner[4];
  const Spot* spot;
};

// The first shown rain and snow of the frame.
struct Fall {
  bool on = false;
  int count = 0;
  float radius = 0, speed = 0;
};

struct DrawItem {
  const GpuMesh* mesh;
  const Material* material;
  Pose pose;
  const GpuPart* part = nullptr;  // null: the whole mesh
  // The runs of indices drawn: the part's (or the mesh's) less its sides facing away from the eye.
  int runs = 0;
  int first[3] = {}, count[3] = {};
};

// An item's place in its pass: its depth along the view, ties in the order
// the objects and their parts were made. Sorted in place of the items.
struct DrawKey {
  float depth;
  uint32_t item;  // in the list's items
  uint64_t order;
};

// A pass's items as the walk found them, and the order they draw in.
struct DrawList {
  std::vector<DrawItem> items;
  std::vector<DrawKey> keys;
  size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
  // The i-th to draw.
  const DrawItem& operator[](size_t i) const { return items[keys[i].item]; }
  const DrawItem& front() const { return (*this)[0]; }
  void clear() {
    items.clear();
    keys.clear();
  }
  void reserve(size_t n) {
    items.reserve(n);
    keys.reserve(n);
  }
};

struct Blob {
  Vec3 at;
  float radius;
};

struct PointLight {
  Vec3 pos;
  Vec3 color;
  float range;
  float dist;
  uint64_t serial;
};

// How a figure moves, handed down to its limbs.
struct Gait {
  bool walking = false, seated = false;
  float phase = 0;  // radians of the stride
};

// Open amount of a door or barrier, eased toward its parameter.
struct MotionState {
  float amount = 0;
  double lastTime = 0;
};

// Where the frame is seen from, at the level it is drawn at.
struct DrawView {
  Vec3 eye;
  Quat rot;
  float aspect = 1, nearClip = 0.01f, farClip = 1000;
  int heightPx = 1;  // of the 3D view, for the level of detail
  bool shadowMap = false;
};

// The frame's lists, kept between frames so a steady frame allocates nothing.
struct DrawLists {
  DrawList opaque, transparent, added;  // added: in the order found
  std::vector<DrawItem> casters;
  std::vector<Blob> blobs;
  std::vector<PointLight> lights;  // nearest first
  std::vector<Spot> spots;
  std::vector<PoolQuad> pools;
  Fall rainFall, snowFall;
  Vec3 sunDir;
  Color sun;
  float sunIntensity = 0;
  float daylight = 1, darkness = 0;
  Vec3 camFwd, shadowCenter;
  int drawn = 0, culled = 0;

  // The mesh source's copies last looked up (kept while it keeps them).
  std::array<std::pair<const Mesh*, const GpuMesh*>, 512> gpu{};
  // Forgets what the mesh source and the motions kept, as they go.
  void release() {
    gpu.fill({});
    motions.clear();
  }

  // Doors' and barriers' eased motion, by their controller.
  std::unordered_map<const AnimationController*, MotionState> motions;

  struct Frame {
    SceneObject* obj;
    Pose parent;
    Gait gait;
  };
  std::vector<Frame> stack;  // of the walks below moving parts
  std::vector<const Component*> found;  // by those walks
  std::vector<const SceneObject*> roots;

  DrawLists();
};

// Goes through what is shown from the camera and fills the lists: opaque front to back,
// see-through back to front.
void buildDrawLists(DrawLists& out, Engine& e, Camera& cam, const QualityLevel& q, const DrawView& v, MeshSource& meshes);

}  // namespace bw::gl
