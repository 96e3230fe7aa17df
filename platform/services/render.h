// The render state that game code reads and changes: materials and meshes of
// objects, cameras, the sky and fog, and the quality level. The window's
// renderer draws it; the headless build keeps it and answers visibility.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/object.h"

namespace bw {

class MeshComponent;

// A component's place in the list of its class's shown ones (enabled on an
// object active in the hierarchy), which the window's renderer walks instead
// of the scene; and its number in the order components were made, which
// orders what the list's order would otherwise decide. A copy has no place.
struct ShownPlace {
  int slot = -1;
  uint64_t serial;
  ShownPlace();
  ShownPlace(const ShownPlace&) : ShownPlace() {}
  ShownPlace& operator=(const ShownPlace&) { return *this; }
};

// Into and out of a shown list; out swaps in the list's last, so a hide or a
// destroy costs one step and the list keeps no order.
template <class T> void enlist(std::vector<T*>& v, T* c, ShownPlace& p) {
  if (p.slot >= 0) return;
  p.slot = static_cast<int>(v.size());
  v.push_back(c);
}
template <class T> void unlist(std::vector<T*>& v, ShownPlace& p, ShownPlace T::*place) {
  if (p.slot < 0) return;
  T* last = v.back();
  v[static_cast<size_t>(p.slot)] = last;
  (last->*place).slot = p.slot;
  v.pop_back();
  p.slot = -1;
}

class RenderComponent : public Component {
 public:
  std::vector<const Material*> materials;  // entry 0 is the shared material

  const Material* sharedMaterial() const { return materials.empty() ? nullptr : materials[0]; }
  void setMaterial(const Material* m);
  const std::vector<const Material*>& materialList() const { return materials; }
  void setMaterialList(std::vector<const Material*> list);
  // This object's own copy of its first material, made on first use.
  Material& ownMaterial();
  // Visible to an active camera: inside its view frustum and far clip.
  bool isVisible() const;
  // Bounding sphere radius in the object's local units (from its mesh).
  float boundsRadius() const;
  // The object's mesh component, kept by both components' hooks (null: none).
  const MeshComponent* meshComponent() const { return mesh_.to; }
  uint64_t serial() const { return place_.serial; }
  static const std::vector<RenderComponent*>& shown();
  void onEnable() override;
  void onDisable() override;
  ~RenderComponent() override;
  static void describe(ClassBuilder<RenderComponent>& c);

 private:
  friend class MeshComponent;
  std::unique_ptr<Material> instance_;
  ShownPlace place_;
  struct MeshLink {
    const MeshComponent* to = nullptr;
    MeshLink() = default;
    MeshLink(const MeshLink&) {}
    MeshLink& operator=(const MeshLink&) { return *this; }
  };
  MeshLink mesh_;
};

// Radius about an object's origin of the sphere that holds the mesh, in its
// local units (a unit cube's without a mesh).
float meshRadius(const Mesh* m);

class MeshComponent : public Component {
 public:
  const Mesh* mesh = nullptr;
  const Mesh* sharedMesh() const { return mesh; }
  void setSharedMesh(const Mesh* m) { mesh = m; }
  // What the renderer asks of the mesh every frame, read again only when the
  // mesh or the asset tables change.
  struct Bounds {
    float radius = 0;        // meshRadius()
    float drawDistance = 0;  // the mesh's
  };
  const Bounds& bounds() const;
  void onEnable() override;
  static void describe(ClassBuilder<MeshComponent>& c);

 private:
  mutable const Mesh* boundsOf_ = nullptr;
  mutable uint64_t boundsGeneration_ = 0;
  mutable Bounds bounds_;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;         // among active cameras the deepest draws
  float aspect = 16.0f / 9.0f;

  void onEnable() override;
  void onDisable() override;
  // The active camera tagged "MainCamera", else the one that draws.
  static Camera* main();
  // The active camera with the greatest depth (the last enabled wins a tie).
  static Camera* drawing();
  static const std::vector<Camera*>& active();
  // Sphere test against the view frustum.
  bool sees(const Vec3& center, float radius) const;
  static void describe(ClassBuilder<Camera>& c);
};

// A light of the scene (the sun, headlights, street lamps). A spot (spotAngle
// above 0, the cone's full angle in degrees along the object's forward axis)
// lights a pool where its cone meets the ground plane of its parent (the bus,
// the lamp post), and shows its beam where `beam` is above 0. A night light
// shines only as much as the sky is dark.
class LightComponent : public Component {
 public:
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 30;
  bool directional = false;
  float spotAngle = 0;
  float beam = 0;
  bool night = false;
  uint64_t serial() const { return place_.serial; }
  static const std::vector<LightComponent*>& shown();
  void onEnable() override;
  void onDisable() override;
  ~LightComponent() override;
  static void describe(ClassBuilder<LightComponent>& c);

 private:
  ShownPlace place_;
};

// Rain or snow falling around the drawing camera while its object is shown:
// kind "rain" (streaks) or "snow" (flakes); `count` of them in a box reaching
// `radius` metres from the eye, falling at `speed` metres a second.
class Precipitation : public Component {
 public:
  std::string kind = "rain";
  int count = 1200;
  float radius = 16;
  float speed = 9;
  uint64_t serial() const { return place_.serial; }
  static const std::vector<Precipitation*>& shown();
  void onEnable() override;
  void onDisable() override;
  ~Precipitation() override;
  static void describe(ClassBuilder<Precipitation>& c);

 private:
  ShownPlace place_;
};

// What shadow an object casts where the renderer draws shadows: "blob", a soft
// disc of `radius` on the ground at the object's origin; "none".
class ShadowCaster : public Component {
 public:
  std::string kind = "blob";
  float radius = 0.5f;
  uint64_t serial() const { return place_.serial; }
  static const std::vector<ShadowCaster*>& shown();
  void onEnable() override;
  void onDisable() override;
  ~ShadowCaster() override;
  static void describe(ClassBuilder<ShadowCaster>& c);

 private:
  ShownPlace place_;
};

// A limb of a figure: it swings while the nearest walking ancestor walks
// (motion "walk") and bends when it sits (motion "sit"). kind "arm" or "leg";
// swing in degrees, its sign the way it swings first.
class Limb : public Component {
 public:
  std::string kind = "arm";
  float swing = 25;
  static void describe(ClassBuilder<Limb>& c);
};

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct RenderEnvironment {
  const Material* skybox = nullptr;
  bool fog = false;
  FogMode fogMode = FogMode::Linear;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  float fogDensity = 0.01f;
  Color ambient{0.4f, 0.4f, 0.45f, 1};
};

struct QualityLevel {
  const char* name;
  float resolutionScale;
  int msaa;
  int shadowDetail;  // 0 none, 1 blob, 2 soft
  float drawDistance;
  bool pixelLighting;   // else lit per vertex (fog stays per pixel)
  bool detailTextures;  // else generated noise is drawn as its mean colour
};

class QualitySettings {
 public:
  static constexpr int kLevels = 5;
  static const QualityLevel& level(int i);
  int current() const { return current_; }
  void setQualityLevel(int index, bool applyExpensiveChanges);
  bool expensiveApplied() const { return expensive_; }

 private:
  int current_ = 2;
  bool expensive_ = false;
};

}  // namespace bw
