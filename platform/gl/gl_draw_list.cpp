#include "platform/gl/gl_draw_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <typeindex>

namespace bw::gl {

namespace {

// Sized before their bytes: most names differ in length.
bool is(const std::string& s, std::string_view what) { return std::string_view(s) == what; }

// A limb's swing from the figure it hangs from.
void applyLimb(const Limb& l, const Gait& g, Quat& lq) {
  const bool leg = is(l.kind, "leg");
  if (g.seated) {
    lq = lq * Quat::angleAxis(leg ? -85.0f : -35.0f, {1, 0, 0});
  } else if (g.walking) {
    lq = lq * Quat::angleAxis(l.swing * std::sin(g.phase), {1, 0, 0});
  }
}

// Procedural offset of a motion, added to the object's local pose; a
// figure's walk or sit reaches its limbs through the gait.
void applyMotion(DrawLists& out, const AnimationController& a, Vec3& lp, Quat& lq, Gait& gait) {
  if (!a.activeAndEnabled() || a.motion.empty()) return;
  const std::string_view m = a.motion;
  const bool on = a.parameter.empty() || a.getBool(a.parameter);
  if (m == "door" || m == "barrier") {
    auto [it, fresh] = out.motions.try_emplace(&a);
    MotionState& s = it->second;
    double now = engine().clock.time();
    if (fresh) s.amount = on ? 1.0f : 0.0f;
    float step = static_cast<float>(now - s.lastTime) * 1.5f * std::max(a.speed, 0.01f);
    s.lastTime = now;
    s.amount = on ? std::min(1.0f, s.amount + step) : std::max(0.0f, s.amount - step);
    float e = s.amount * s.amount * (3 - 2 * s.amount);
    if (m == "door") lq = lq * Quat::angleAxis(-85.0f * e, {0, 1, 0});
    else lq = lq * Quat::angleAxis(80.0f * e, {0, 0, 1});
  } else if (m == "wiper") {
    if (on) lq = lq * Quat::angleAxis(45.0f * std::sin(a.phase() * 4.0f), {0, 0, 1});
  } else if (m == "walk") {
    if (on) {
      float t = a.phase() * 8.0f;
      lp.y += std::fabs(std::sin(t)) * 0.06f;
      lq = lq * Quat::angleAxis(3.0f * std::sin(t), {0, 0, 1});
      gait = {true, false, t * 0.5f};
    } else {
      gait = {};
    }
  } else if (m == "sit") {
    // Down onto the seat, knees forward.
    lp.y -= 0.4f;
    gait = {false, true, 0};
  }
}

void addSpot(DrawLists& out, const LightComponent& l, const Pose& w, const Pose& parent, const Vec3& color, float dist) {
  float half = std::clamp(l.spotAngle * 0.5f, 1.0f, 85.0f) * kDegToRad;
  out.spots.push_back({w.p, (w.q * Vec3{0, 0, 1}).normalized(), parent, color, std::max(l.range, 0.1f), std::cos(half),
                       std::cos(half * 0.6f), std::tan(half), l.beam, dist, l.serial()});
}

// The quad on its ground plane that holds what a spot lights: the bounds
// of where its axis and eight rays along its edge meet the plane, each
// stopped at the light's range.
void placePools(DrawLists& out, const Camera& cam) {
  auto& pools = out.pools;
  auto& spots = out.spots;
  pools.clear();
  std::sort(spots.begin(), spots.end(),
            [](const Spot& a, const Spot& b) { return a.dist < b.dist || (a.dist == b.dist && a.serial < b.serial); });
  for (const Spot& s : spots) {
    if (static_cast<int>(pools.size()) >= kMaxPools) break;
    const Pose& g = s.ground;
    Vec3 right = g.q * Vec3{1, 0, 0}, up = g.q * Vec3{0, 1, 0}, fwd = g.q * Vec3{0, 0, 1};
    Vec3 rel = s.pos - g.p;
    float height = dot(rel, up);
    if (height < 0.05f) continue;
    Vec3 a = cross(s.dir, std::fabs(s.dir.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}).normalized();
    Vec3 b = cross(s.dir, a);
    float sinH = std::sqrt(std::max(0.0f, 1 - s.cosOuter * s.cosOuter));
    float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
    auto reach = [&](const Vec3& ray) {
      float down = -dot(ray, up);
      float t = down > 1e-3f ? std::min(height / down, s.range) : s.range;
      Vec3 p = rel + ray * t;
      float px = dot(p, right), pz = dot(p, fwd);
      x0 = std::min(x0, px); x1 = std::max(x1, px);
      z0 = std::min(z0, pz); z1 = std::max(z1, pz);
    };
    reach(s.dir);
    for (int i = 0; i < 8; ++i) {
      float phi = static_cast<float>(i) * 0.785398f;
      reach(s.dir * s.cosOuter + (a * std::cos(phi) + b * std::sin(phi)) * sinH);
    }
    // Straight below lies inside the cone of a lamp pointing down.
    if (-dot(s.dir, up) > s.cosOuter) reach(up * -1.0f);
    // The hull of nine rays misses a little of the rim between them.
    float mx = (x1 - x0) * 0.12f, mz = (z1 - z0) * 0.12f;
    x0 -= mx; x1 += mx; z0 -= mz; z1 += mz;
    Vec3 base = g.p + up * 0.02f;
    auto at = [&](float x, float z) { return base + right * x + fwd * z; };
    Vec3 mid = at((x0 + x1) * 0.5f, (z0 + z1) * 0.5f);
    float radius = 0.5f * std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
    if (!cam.sees(mid, radius)) continue;
    pools.push_back({{at(x0, z0), at(x1, z0), at(x1, z1), at(x0, z1)}, &s});
  }
}

// The runs of a part's groups the eye (in the mesh's frame) may see the front of.
// A margin keeps a face it meets edge on.
void facing(DrawItem& d, const Sides& s, const Vec3& e) {
  constexpr float kMargin = 0.05f;
  const bool shown[Sides::kGroups] = {true, e.x > s.bound[0] - kMargin, e.z > s.bound[1] - kMargin,
                                      e.x < s.bound[2] + kMargin, e.z < s.bound[3] + kMargin};
  d.runs = 0;
  for (int g = 0; g < Sides::kGroups; ++g) {
    const int len = s.start[g + 1] - s.start[g];
    if (!shown[g] || len == 0) continue;
    if (d.runs && d.first[d.runs - 1] + d.count[d.runs - 1] == s.start[g]) {
      d.count[d.runs - 1] += len;
    } else {
      d.first[d.runs] = s.start[g];
      d.count[d.runs] = len;
      ++d.runs;
    }
  }
}

}  // namespace

DrawLists::DrawLists() {
  opaque.reserve(4096);
  transparent.reserve(1024);
  added.reserve(256);
  casters.reserve(4096);
  blobs.reserve(256);
  lights.reserve(64);
  spots.reserve(64);
  pools.reserve(kMaxPools);
  stack.reserve(1024);
  found.reserve(1024);
  roots.reserve(256);
  motions.reserve(256);
}

namespace {

// A world pose as the engine keeps it: the same sums the walk would do.
Pose worldPose(const SceneObject& o) { return {o.position(), o.rotation(), o.lossyScale()}; }

// The frame's view and the lists it fills, for what each shown component adds.
struct Frame {
  DrawLists& out;
  const QualityLevel& q;
  const DrawView& v;
  MeshSource& meshes;
  float darkness, pixelsPerRadian, minPixels;
  Vec3 camFwd, shadowCenter;
  Quat invRot;
  float tanX, tanY, normX, normY;
  uint64_t sunSerial = ~uint64_t{0}, rainSerial = ~uint64_t{0}, snowSerial = ~uint64_t{0};

  // The renderer's copy through a table of one slot per hash: most frames find it at the first look.
  const GpuMesh& gpuOf(const Mesh* m) {
    auto& slot = out.gpu[(reinterpret_cast<uintptr_t>(m) >> 4) % out.gpu.size()];
    if (slot.first != m) slot = {m, &meshes.meshOf(m)};
    return *slot.second;
  }

  // The copy drawn from this eye: the coarser one far away, or the one for
  // outside the mesh. e: the eye in the mesh's frame, unscaled.
  static const GpuMesh& detailOf(const GpuMesh& g, const Pose& w, float gap, const Vec3& e) {
    if (g.far && gap > g.farFrom) return *g.far;
    if (g.outside) {
      bool inside = std::fabs(e.x) <= g.half.x * std::fabs(w.s.x) && std::fabs(e.y) <= g.half.y * std::fabs(w.s.y) &&
                    std::fabs(e.z) <= g.half.z * std::fabs(w.s.z);
      if (!inside) return *g.outside;
    }
    return g;
  }

  // The camera's own sphere test (Camera::sees), with its axes found once a frame.
  bool inView(const Vec3& center, float radius) const {
    Vec3 p = invRot * (center - v.eye);
    if (p.z + radius < v.nearClip || p.z - radius > v.farClip) return false;
    return (std::fabs(p.x) - tanX * p.z) / normX <= radius && (std::fabs(p.y) - tanY * p.z) / normY <= radius;
  }

  // The sun and the first rain and snow are the earliest made of those shown.
  void light(const LightComponent& l, const Pose& w, const Pose& parent) {
    float k = l.intensity * (l.night ? darkness : 1.0f);
    Vec3 c{l.color.r * k, l.color.g * k, l.color.b * k};
    if (l.directional) {
      if (l.serial() < sunSerial) {
        sunSerial = l.serial();
        out.sunDir = (w.q * Vec3{0, 0, 1}).normalized();
        out.sun = l.color;
        out.sunIntensity = l.intensity;
      }
    } else if (k > 0.01f) {
      const float dist = distance(w.p, v.eye);
      // A spot lights what lies ahead of it, not what stands beside or
      // behind it (a headlight, its own bus): its point light sits out
      // along its beam, reaching as far ahead as the spot does.
      Vec3 at = w.p;
      float range = std::max(l.range, 0.1f);
      Vec3 ahead = w.q * Vec3{0, 0, 1};
      ahead.y = 0;
      if (l.spotAngle > 0 && ahead.magnitude() > 1e-3f) {
        at = w.p + ahead.normalized() * (range * 0.4f);
        range *= 0.6f;
      }
      out.lights.push_back({at, c, range, distance(at, v.eye), l.serial()});
      if (l.spotAngle > 0) addSpot(out, l, w, parent, c, dist);
    }
  }

  void fall(const Precipitation& f) {
    const bool snow = is(f.kind, "snow");
    uint64_t& first = snow ? snowSerial : rainSerial;
    if (f.serial() > first) return;
    first = f.serial();
    Fall& slot = snow ? out.snowFall : out.rainFall;
    slot.on = true;
    slot.count = std::clamp(f.count, 0, kMaxFall);
    slot.radius = std::max(f.radius, 1.0f);
    slot.speed = f.speed;
  }

  void shadow(const ShadowCaster& s, const Pose& w) {
    if (q.shadowDetail <= 0 || v.shadowMap || !is(s.kind, "blob")) return;
    if (inView(w.p, s.radius)) out.blobs.push_back({w.p, s.radius * std::max(std::fabs(w.s.x), std::fabs(w.s.z))});
  }

  void mesh(const RenderComponent& rc, const MeshComponent& mc, const Pose& w) {
    const Mesh* m = mc.mesh;
    const MeshComponent::Bounds& b = mc.bounds();
    float r = b.radius * std::max({std::fabs(w.s.x), std::fabs(w.s.y), std::fabs(w.s.z)});
    const float near = b.drawDistance;
    const float gap = distance(w.p, v.eye) - r;  // from the eye to the mesh's sphere
    const bool tooFar = near > 0 && gap > near;
    const float depth = dot(w.p - v.eye, camFwd);
    const bool shown = !tooFar && inView(w.p, r) && !(depth > r && r * pixelsPerRadian < minPixels * depth);
    const bool casts = v.shadowMap && !tooFar && distance(w.p, shadowCenter) < kShadowHalf * 1.5f + r;
    // Most of the town is culled: told by its place alone, before its material
    // or GPU copy is read (in a frame, rarely still in the cache).
    if (!shown && !casts) {
      ++out.culled;
      return;
    }
    const Material* mat = rc.sharedMaterial();
    if (darkness < 0.01f && addedLight(mat)) return;
    const Vec3 local = w.q.inverse() * (v.eye - w.p);  // the eye in the mesh's frame, unscaled
    if (casts && !seeThrough(mat) && !addedLight(mat)) out.casters.push_back({&detailOf(gpuOf(m), w, gap, local), mat, w});
    if (!shown) {
      ++out.culled;
      return;
    }
    const GpuMesh& g = detailOf(gpuOf(m), w, gap, local);
    auto listOf = [&](const Material* pm) -> DrawList& {
      return addedLight(pm) ? out.added : seeThrough(pm) ? out.transparent : out.opaque;
    };
    // Ties in depth (an object's parts) keep the order the parts and the objects were made in.
    const uint64_t order = rc.serial() << 16;
    // The eye in the mesh's own frame, for its sides; a mirrored or two-sided mesh shows every side.
    const bool sided = g.cull && w.s.x > 0 && w.s.y > 0 && w.s.z > 0;
    const Vec3 e = sided ? scale(local, {1 / w.s.x, 1 / w.s.y, 1 / w.s.z}) : Vec3{};
    auto push = [&](const Material* pm, const GpuPart* part, const Sides& sides, uint64_t at) {
      DrawList& list = listOf(pm);
      DrawItem& d = list.items.emplace_back(DrawItem{&g, pm, w, part});
      if (sided) {
        facing(d, sides, e);
      } else {
        d.runs = 1;
        d.first[0] = sides.start[0];
        d.count[0] = sides.start[Sides::kGroups] - sides.start[0];
      }
      if (d.runs) list.keys.push_back({depth, static_cast<uint32_t>(list.items.size() - 1), at});
      else list.items.pop_back();
    };
    if (g.parts.empty()) push(mat, nullptr, g.sides, order);
    for (size_t i = 0; i < g.parts.size(); ++i) {
      const GpuPart& part = g.parts[i];
      const Material* pm = part.material ? part.material : mat;
      if (darkness < 0.01f && addedLight(pm)) continue;
      push(pm, &part, part.sides, order | std::min<uint64_t>(i, 0xffff));
    }
    ++out.drawn;
  }
};

// A component's class is told by its class record: one compare of addresses.
struct Kinds {
  const ClassInfo *mesh, *render, *anim, *light, *shadow, *limb, *fall;
};
const Kinds& kinds() {
  static const Kinds k = [] {
    const Registry& r = Registry::get();
    return Kinds{r.find(typeid(MeshComponent)), r.find(typeid(RenderComponent)), r.find(typeid(AnimationController)),
                 r.find(typeid(LightComponent)), r.find(typeid(ShadowCaster)), r.find(typeid(Limb)),
                 r.find(typeid(Precipitation))};
  }();
  return k;
}

bool moves(const AnimationController& a) { return !a.motion.empty() && a.activeAndEnabled(); }

// Moving parts (doors, wipers, walking figures) are posed by the renderer on
// top of the engine's pose: the subtree below each outermost one is walked,
// its motion handed down, and what it holds is marked as found.
void walkMoving(Frame& f, SceneObject& root) {
  const Kinds& k = kinds();
  DrawLists& out = f.out;
  out.stack.push_back({&root, root.parent() ? worldPose(*root.parent()) : Pose{}, Gait{}});
  while (!out.stack.empty()) {
    DrawLists::Frame n = out.stack.back();
    out.stack.pop_back();
    SceneObject& o = *n.obj;
    if (!o.activeInHierarchy() || o.pendingDestroy()) continue;
    Vec3 lp = o.localPosition();
    Quat lq = o.localRotation();
    const MeshComponent* mesh = nullptr;
    const RenderComponent* rc = nullptr;
    const AnimationController* anim = nullptr;
    const LightComponent* light = nullptr;
    const ShadowCaster* shadow = nullptr;
    const Limb* limb = nullptr;
    const Precipitation* fall = nullptr;
    for (auto& c : o.components()) {
      const ClassInfo* t = &c->classInfo();
      if (t == k.mesh) mesh = static_cast<const MeshComponent*>(c.get());
      else if (t == k.render) rc = static_cast<const RenderComponent*>(c.get());
      else if (t == k.anim) anim = static_cast<const AnimationController*>(c.get());
      else if (t == k.light) light = static_cast<const LightComponent*>(c.get());
      else if (t == k.shadow) shadow = static_cast<const ShadowCaster*>(c.get());
      else if (t == k.limb) limb = static_cast<const Limb*>(c.get());
      else if (t == k.fall) fall = static_cast<const Precipitation*>(c.get());
      else continue;
      out.found.push_back(c.get());
    }
    Gait gait = n.gait;
    if (anim) applyMotion(out, *anim, lp, lq, gait);
    if (limb) applyLimb(*limb, gait, lq);
    Pose w = n.parent.then(lp, lq, o.localScale());
    for (SceneObject* ch : o.children()) out.stack.push_back({ch, w, gait});
    if (light && light->enabled()) f.light(*light, w, n.parent);
    if (fall && fall->enabled()) f.fall(*fall);
    if (shadow && shadow->enabled()) f.shadow(*shadow, w);
    if (mesh && mesh->mesh && rc && rc->enabled() && mesh->enabled()) f.mesh(*rc, *mesh, w);
  }
}

// Under another moving part: its walk covers this one.
bool underMoving(const SceneObject& o) {
  const Kinds& k = kinds();
  for (const SceneObject* a = o.parent(); a; a = a->parent())
    for (auto& c : a->components())
      if (&c->classInfo() == k.anim && moves(*static_cast<const AnimationController*>(c.get()))) return true;
  return false;
}

}  // namespace

void buildDrawLists(DrawLists& out, Engine& e, Camera& cam, const QualityLevel& q, const DrawView& v, MeshSource& meshes) {
  const Vec3 eye = v.eye;
  const Quat rot = v.rot;
  // Culling asks the camera itself, with the frame's draw distance as its far clip.
  const float savedFar = cam.farClipPlane;
  cam.farClipPlane = v.farClip;
  out.opaque.clear();
  out.transparent.clear();
  out.added.clear();
  out.casters.clear();
  out.blobs.clear();
  out.lights.clear();
  out.spots.clear();
  out.found.clear();
  out.roots.clear();
  out.rainFall = {};
  out.snowFall = {};
  out.drawn = out.culled = 0;
  out.sunDir = Vec3{0.35f, -0.8f, 0.45f}.normalized();
  out.sun = {1.0f, 0.96f, 0.88f, 1};
  out.sunIntensity = 0.85f;
  const Vec3 camFwd = out.camFwd = rot * Vec3{0, 0, 1};
  // Daylight follows the sky: a night sky dims the sun and the ambient light,
  // and the headlights and street lamps stand out.
  float daylight = 1;
  if (const Material* sky = e.environment.skybox) {
    float lum = 0.2126f * sky->color.r + 0.7152f * sky->color.g + 0.0722f * sky->color.b;
    daylight = std::clamp(lum / 0.55f, 0.15f, 1.0f);
  }
  const float darkness = std::clamp((1.0f - daylight) / 0.85f, 0.0f, 1.0f);
  out.daylight = daylight;
  out.darkness = darkness;
  // The shadow map covers a square about the ground in front of the eye;
  // casters are kept by their distance from that ground point.
  const Vec3 flatFwd = Vec3{camFwd.x, 0, camFwd.z}.normalized();
  out.shadowCenter = eye + flatFwd * (kShadowHalf * 0.6f);
  const float tanY = std::tan(cam.fieldOfView * 0.5f * kDegToRad), tanX = tanY * v.aspect;
  // Level of detail: what covers less than this many pixels on screen is not drawn.
  Frame f{out, q, v, meshes, darkness, static_cast<float>(v.heightPx) * 0.5f / tanY, q.pixelLighting ? 0.75f : 1.5f,
          camFwd, out.shadowCenter, rot.inverse(), tanX, tanY, std::sqrt(1 + tanX * tanX), std::sqrt(1 + tanY * tanY)};

  for (AnimationController* a : AnimationController::shown()) {
    SceneObject& o = a->object();
    if (!moves(*a) || o.pendingDestroy() || underMoving(o)) continue;
    if (std::find(out.roots.begin(), out.roots.end(), &o) != out.roots.end()) continue;
    out.roots.push_back(&o);
    walkMoving(f, o);
  }
  // Everything else stands where the engine keeps it.
  std::sort(out.found.begin(), out.found.end());
  auto walked = [&](const Component* c) { return !out.found.empty() && std::binary_search(out.found.begin(), out.found.end(), c); };
  for (const LightComponent* l : LightComponent::shown()) {
    const SceneObject& o = l->object();
    if (o.pendingDestroy() || walked(l)) continue;
    f.light(*l, worldPose(o), o.parent() ? worldPose(*o.parent()) : Pose{});
  }
  for (const Precipitation* p : Precipitation::shown())
    if (!p->object().pendingDestroy() && !walked(p)) f.fall(*p);
  for (const ShadowCaster* s : ShadowCaster::shown())
    if (!s->object().pendingDestroy() && !walked(s)) f.shadow(*s, worldPose(s->object()));
  for (const RenderComponent* rc : RenderComponent::shown()) {
    const SceneObject& o = rc->object();
    const MeshComponent* mc = rc->meshComponent();
    if (!mc || !mc->mesh || !mc->enabled() || o.pendingDestroy() || walked(rc)) continue;
    f.mesh(*rc, *mc, worldPose(o));
  }

  placePools(out, cam);
  cam.farClipPlane = savedFar;
  std::sort(out.lights.begin(), out.lights.end(),
            [](const PointLight& a, const PointLight& b) { return a.dist < b.dist || (a.dist == b.dist && a.serial < b.serial); });
  // Opaque front to back (cheaper fill), see-through back to front.
  std::sort(out.opaque.keys.begin(), out.opaque.keys.end(),
            [](const DrawKey& a, const DrawKey& b) { return a.depth < b.depth || (a.depth == b.depth && a.order < b.order); });
  std::sort(out.transparent.keys.begin(), out.transparent.keys.end(),
            [](const DrawKey& a, const DrawKey& b) { return a.depth > b.depth || (a.depth == b.depth && a.order < b.order); });
}

}  // namespace bw::gl
