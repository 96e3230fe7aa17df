/*
 * Keeps the lists of shown components, the mesh and material links of drawn objects, the active
 * cameras and the quality level, and answers whether an object is in view. Components join their
 * class's list when enabled and leave it when disabled or destroyed, each remembering its slot so
 * that leaving needs no search. A visibility question runs from a render component, through its
 * mesh's cached radius and the object's world scale, to the frustum test of the active cameras,
 * until one sees it.
 */
#include "platform/services/render.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "platform/core/engine.h"

namespace bw {

// The own copy is freed first, while entry 0 may still point at it, so `m` must not be that copy.
// Only the pointer is kept; the caller keeps the material alive.
void RenderComponent::setMaterial(const Material* m) {
  instance_.reset();
  if (materials.empty()) materials.push_back(m);
  else materials[0] = m;
}

void RenderComponent::setMaterialList(std::vector<const Material*> list) {
  instance_.reset();
  materials = std::move(list);
}

// The copy takes entry 0, so from then on sharedMaterial() returns it as well, and changes to it
// leave the original alone. It lasts until setMaterial() or setMaterialList() drops it.
Material& RenderComponent::ownMaterial() {
  if (!instance_) {
    instance_ = std::make_unique<Material>(sharedMaterial() ? *sharedMaterial() : Material{});
    instance_->name += " (Instance)";
    if (materials.empty()) materials.push_back(instance_.get());
    else materials[0] = instance_.get();
  }
  return *instance_;
}

// Half the diagonal, for a mesh centred on its origin: a unit cube gives about 0.87. A flag's full
// width counts instead: 2 wide and 1 high gives about 2.07.
float meshRadius(const Mesh* m) {
  Vec3 size = m ? m->size : Vec3{1, 1, 1};
  // A flag hangs from its pole at the origin and waves out to 0.08 of its width.
  if (m && std::string_view(m->primitive) == "flag") return Vec3{size.x, size.y * 0.5f, size.x * 0.08f}.magnitude();
  return size.magnitude() * 0.5f;
}

namespace {
float meshRadius(const MeshComponent* mf) { return meshRadius(mf ? mf->mesh : nullptr); }

// Scenes loading in the background make their components on another thread.
std::atomic<uint64_t> nextSerial{0};

// Never freed: components going at exit still leave their lists.
template <class T> std::vector<T*>& shownOf() {
  static auto* v = new std::vector<T*>;
  return *v;
}

// Matches the exact type, so classes derived from MeshComponent are passed over; with several
// matches the last one is returned.
const MeshComponent* meshOf(const SceneObject& o) {
  const MeshComponent* found = nullptr;
  for (auto& c : o.components())
    if (typeid(*c) == typeid(MeshComponent)) found = static_cast<const MeshComponent*>(c.get());
  return found;
}
}  // namespace

ShownPlace::ShownPlace() : serial(nextSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

const std::vector<RenderComponent*>& RenderComponent::shown() { return shownOf<RenderComponent>(); }
void RenderComponent::onEnable() {
  // MeshComponent::onEnable() writes this link from the other side, so the two components can be
  // enabled in either order.
  mesh_.to = meshOf(object());
  enlist(shownOf<RenderComponent>(), this, place_);
}
void RenderComponent::onDisable() { unlist(shownOf<RenderComponent>(), place_, &RenderComponent::place_); }
// Does nothing after a disable, as the slot is then -1; otherwise it keeps a freed pointer out of
// the list.
RenderComponent::~RenderComponent() { unlist(shownOf<RenderComponent>(), place_, &RenderComponent::place_); }

const MeshComponent::Bounds& MeshComponent::bounds() const {
  const uint64_t g = engine().assets.generation();
  // The pointer alone would miss a mesh whose data changed in place, so the asset generation is
  // compared too.
  if (mesh != boundsOf_ || g != boundsGeneration_) {
    boundsOf_ = mesh;
    boundsGeneration_ = g;
    bounds_ = {meshRadius(mesh), mesh ? mesh->drawDistance : 0.0f};
  }
  return bounds_;
}

void MeshComponent::onEnable() {
  for (auto& c : object().components())
    if (typeid(*c) == typeid(RenderComponent)) static_cast<RenderComponent*>(c.get())->mesh_.to = this;
}

const std::vector<LightComponent*>& LightComponent::shown() { return shownOf<LightComponent>(); }
void LightComponent::onEnable() { enlist(shownOf<LightComponent>(), this, place_); }
void LightComponent::onDisable() { unlist(shownOf<LightComponent>(), place_, &LightComponent::place_); }
LightComponent::~LightComponent() { unlist(shownOf<LightComponent>(), place_, &LightComponent::place_); }

const std::vector<Precipitation*>& Precipitation::shown() { return shownOf<Precipitation>(); }
void Precipitation::onEnable() { enlist(shownOf<Precipitation>(), this, place_); }
void Precipitation::onDisable() { unlist(shownOf<Precipitation>(), place_, &Precipitation::place_); }
Precipitation::~Precipitation() { unlist(shownOf<Precipitation>(), place_, &Precipitation::place_); }

const std::vector<ShadowCaster*>& ShadowCaster::shown() { return shownOf<ShadowCaster>(); }
void ShadowCaster::onEnable() { enlist(shownOf<ShadowCaster>(), this, place_); }
void ShadowCaster::onDisable() { unlist(shownOf<ShadowCaster>(), place_, &ShadowCaster::place_); }
ShadowCaster::~ShadowCaster() { unlist(shownOf<ShadowCaster>(), place_, &ShadowCaster::place_); }

float RenderComponent::boundsRadius() const { return meshRadius(object().getComponent<MeshComponent>()); }

// Called every frame by every flipbook: the mesh is found by exact type, with
// no cast search, and nothing is computed when no camera is active.
bool RenderComponent::isVisible() const {
  const auto& cams = Camera::active();
  if (cams.empty() || !activeAndEnabled()) return false;
  auto* mf = static_cast<const MeshComponent*>(object().getComponent(typeid(MeshComponent)));
  Vec3 s = object().lossyScale();
  // Takes the largest axis scale by absolute value, since a mirrored axis is negative: scale (1,
  // -3, 2) with radius 0.5 gives 1.5.
  float r = (mf ? mf->bounds().radius : meshRadius(static_cast<const Mesh*>(nullptr))) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  Vec3 c = object().position();
  for (Camera* cam : cams)
    if (cam->sees(c, r)) return true;
  return false;
}

void RenderComponent::describe(ClassBuilder<RenderComponent>& c) {
  c.field("materials", &RenderComponent::materials);
}

void ShadowCaster::describe(ClassBuilder<ShadowCaster>& c) {
  c.field("kind", &ShadowCaster::kind).field("radius", &ShadowCaster::radius);
}

void Limb::describe(ClassBuilder<Limb>& c) { c.field("kind", &Limb::kind).field("swing", &Limb::swing); }

void MeshComponent::describe(ClassBuilder<MeshComponent>& c) { c.field("mesh", &MeshComponent::mesh).optional(); }

namespace {
std::vector<Camera*>& cameras() {
  static std::vector<Camera*> v;
  return v;
}
}  // namespace

void Camera::onEnable() { cameras().push_back(this); }
// Erasing keeps the others in the order they were enabled, which drawing() needs to settle ties;
// swapping in the last one would break that.
void Camera::onDisable() { std::erase(cameras(), this); }
const std::vector<Camera*>& Camera::active() { return cameras(); }

// With several tagged cameras the one enabled first wins. Null when no camera is active.
Camera* Camera::main() {
  for (Camera* c : cameras())
    if (c->object().tag() == "MainCamera") return c;
  return drawing();
}

Camera* Camera::drawing() {
  Camera* best = nullptr;
  for (Camera* c : cameras())
    if (!best || c->depth >= best->depth) best = c;
  return best;
}

bool Camera::sees(const Vec3& center, float radius) const {
  Quat r = object().rotation();
  Vec3 d = center - object().position();
  // Into camera space: x right, y up, z forward.
  Vec3 p = r.inverse() * d;
  if (p.z + radius < nearClip || p.z - radius > farClipPlane) return false;
  // Every renderer asks every frame; the angles rarely change.
  struct Sides {
    float fov = -1, aspect = 0;
    float tx = 0, ty = 0, nx = 1, ny = 1;
  };
  // One entry per thread, shared by all cameras: two with different angles make it recompute in
  // turn, and the results stay right. The starting fov of -1 makes the first call fill it.
  thread_local Sides last;
  if (fieldOfView != last.fov || aspect != last.aspect) {
    last.fov = fieldOfView;
    last.aspect = aspect;
    last.ty = std::tan(fieldOfView * 0.5f * kDegToRad);
    last.tx = last.ty * aspect;
    last.nx = std::sqrt(1 + last.tx * last.tx);
    last.ny = std::sqrt(1 + last.ty * last.ty);
  }
  // Distance from the side planes, each through the eye with normal (±cos, 0, -sin).
  auto outside = [&](float coord, float t, float n) { return (std::fabs(coord) - t * p.z) / n > radius; };
  // With 90 degrees and aspect 1, t is 1 and n about 1.41: a centre at x 12, z 10 lies 1.41 beyond
  // the side, so radius 1 is out and radius 2 is in. A sphere near a corner may pass though it is
  // just outside.
  return !outside(p.x, last.tx, last.nx) && !outside(p.y, last.ty, last.ny);
}

void Camera::describe(ClassBuilder<Camera>& c) {
  c.field("fieldOfView", &Camera::fieldOfView).field("nearClip", &Camera::nearClip)
      .field("farClipPlane", &Camera::farClipPlane).field("depth", &Camera::depth).field("aspect", &Camera::aspect);
}

void LightComponent::describe(ClassBuilder<LightComponent>& c) {
  c.field("color", &LightComponent::color).field("intensity", &LightComponent::intensity)
      .field("range", &LightComponent::range).field("directional", &LightComponent::directional)
      .field("spotAngle", &LightComponent::spotAngle).field("beam", &LightComponent::beam)
      .field("night", &LightComponent::night);
}

void Precipitation::describe(ClassBuilder<Precipitation>& c) {
  c.field("kind", &Precipitation::kind).field("count", &Precipitation::count).field("radius", &Precipitation::radius)
      .field("speed", &Precipitation::speed);
}

namespace {
// Resolution scale, anti-aliasing samples, shadow detail, draw distance, per-pixel lighting, detail textures.
constexpr QualityLevel kQuality[QualitySettings::kLevels] = {
    {"Very Low", 0.6f, 0, 0, 130, false, false},
    {"Low", 1.0f, 0, 1, 150, false, false},
    {"Medium", 1.0f, 2, 1, 220, true, true},
    {"High", 1.0f, 4, 2, 280, true, true},
    {"Ultra", 1.0f, 8, 2, 350, true, true},
};
}  // namespace

const QualityLevel& QualitySettings::level(int i) { return kQuality[std::clamp(i, 0, kLevels - 1)]; }

// Only records the clamped level and the flag for others to read back, and traces the level; an
// index of 7 becomes 4, "Ultra".
void QualitySettings::setQualityLevel(int index, bool applyExpensiveChanges) {
  current_ = std::clamp(index, 0, kLevels - 1);
  expensive_ = applyExpensiveChanges;
  trace("render", "quality " + std::to_string(current_));
}

}  // namespace bw
