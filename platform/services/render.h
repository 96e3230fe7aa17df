// The render state that game code reads and changes: materials and meshes of
// objects, cameras, the sky and fog, and the quality level. The window's
// renderer draws it; the headless build keeps it and answers visibility.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/object.h"

namespace bw {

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
  static void describe(ClassBuilder<RenderComponent>& c);

 private:
  std::unique_ptr<Material> instance_;
};

class MeshComponent : public Component {
 public:
  const Mesh* mesh = nullptr;
  const Mesh* sharedMesh() const { return mesh; }
  void setSharedMesh(const Mesh* m) { mesh = m; }
  static void describe(ClassBuilder<MeshComponent>& c);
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
  static void describe(ClassBuilder<LightComponent>& c);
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
  static void describe(ClassBuilder<Precipitation>& c);
};

// What shadow an object casts where the renderer draws shadows: "blob", a soft
// disc of `radius` on the ground at the object's origin; "none".
class ShadowCaster : public Component {
 public:
  std::string kind = "blob";
  float radius = 0.5f;
  static void describe(ClassBuilder<ShadowCaster>& c);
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
