#include "platform/gl/gl_draw_list.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace bw::gl {

namespace {

// A limb's swing from the figure it hangs from.
void applyLimb(const Limb& l, const Gait& g, Quat& lq) {
  const bool leg = l.kind == "leg";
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
  const std::string& m = a.motion;
  bool on = a.parameter.empty() || a.getBool(a.parameter);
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
                       std::cos(half * 0.6f), std::tan(half), l.beam, dist});
}

// The quad on its ground plane that holds what a spot lights: the bounds
// of where its axis and eight rays along its edge meet the plane, each
// stopped at the light's range.
void placePools(DrawLists& out, const Camera& cam) {
  auto& pools = out.pools;
  auto& spots = out.spots;
  pools.clear();
  std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.dist < b.dist; });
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
  motions.reserve(256);
}

void buildDrawLists(DrawLists& out, Engine& e, Camera& cam, const QualityLevel& q, const DrawView& v, MeshSource& meshes) {
  const Vec3 eye = v.eye;
  const Quat rot = v.rot;
  const float nearClip = v.nearClip, farClip = v.farClip;
  // Culling asks the camera itself, with the frame's draw distance as its far clip.
  const float savedFar = cam.farClipPlane;
  cam.farClipPlane = farClip;
  out.opaque.clear();
  out.transparent.clear();
  out.added.clear();
  out.casters.clear();
  out.blobs.clear();
  out.lights.clear();
  out.spots.clear();
  out.rainFall = {};
  out.snowFall = {};
  out.drawn = out.culled = 0;
  out.sunDir = Vec3{0.35f, -0.8f, 0.45f}.normalized();
  out.sun = {1.0f, 0.96f, 0.88f, 1};
  out.sunIntensity = 0.85f;
  bool haveSun = false;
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
  // Level of detail: what covers less than this many pixels on screen is not drawn.
  const float pixelsPerRadian = static_cast<float>(v.heightPx) * 0.5f / std::tan(cam.fieldOfView * 0.5f * kDegToRad);
  const float minPixels = q.pixelLighting ? 0.75f : 1.5f;
  const bool shadowMap = v.shadowMap;
  // The shadow map covers a square about the ground in front of the eye;
  // its place is known once the walk found the sun, so casters are kept by
  // their distance from that ground point.
  // The camera's own sphere test (Camera::sees), with its axes found once a frame.
  const Quat invRot = rot.inverse();
  const float tanY = std::tan(cam.fieldOfView * 0.5f * kDegToRad), tanX = tanY * v.aspect;
  const float normY = std::sqrt(1 + tanY * tanY), normX = std::sqrt(1 + tanX * tanX);
  auto inView = [&](const Vec3& center, float radius) {
    Vec3 p = invRot * (center - eye);
    if (p.z + radius < nearClip || p.z - radius > farClip) return false;
    return (std::fabs(p.x) - tanX * p.z) / normX <= radius && (std::fabs(p.y) - tanY * p.z) / normY <= radius;
  };
  const Vec3 flatFwd = Vec3{camFwd.x, 0, camFwd.z}.normalized();
  const Vec3 shadowCenter = out.shadowCenter = eye + flatFwd * (kShadowHalf * 0.6f);

  for (auto& up : e.world.objects()) {
    if (up->parent() || !up->activeInHierarchy() || up->pendingDestroy()) continue;
    // Widget trees hold no meshes: the walk skips them whole.
    bool canvas = false;
    for (auto& c : up->components()) canvas |= typeid(*c) == typeid(UiCanvas);
    if (canvas) continue;
    out.stack.push_back({up.get(), Pose{}, Gait{}});
    while (!out.stack.empty()) {
      DrawLists::Frame f = out.stack.back();
      out.stack.pop_back();
      SceneObject& o = *f.obj;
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
        const std::type_info& t = typeid(*c);
        if (t == typeid(MeshComponent)) mesh = static_cast<const MeshComponent*>(c.get());
        else if (t == typeid(RenderComponent)) rc = static_cast<const RenderComponent*>(c.get());
        else if (t == typeid(AnimationController)) anim = static_cast<const AnimationController*>(c.get());
        else if (t == typeid(LightComponent)) light = static_cast<const LightComponent*>(c.get());
        else if (t == typeid(ShadowCaster)) shadow = static_cast<const ShadowCaster*>(c.get());
        else if (t == typeid(Limb)) limb = static_cast<const Limb*>(c.get());
        else if (t == typeid(Precipitation)) fall = static_cast<const Precipitation*>(c.get());
      }
      Gait gait = f.gait;
      if (anim) applyMotion(out, *anim, lp, lq, gait);
      if (limb) applyLimb(*limb, gait, lq);
      Pose w = f.parent.then(lp, lq, o.localScale());
      for (SceneObject* ch : o.children()) out.stack.push_back({ch, w, gait});

      if (light && light->enabled()) {
        float k = light->intensity * (light->night ? darkness : 1.0f);
        Vec3 c{light->color.r * k, light->color.g * k, light->color.b * k};
        if (light->directional) {
          if (!haveSun) {
            haveSun = true;
            out.sunDir = (w.q * Vec3{0, 0, 1}).normalized();
            out.sun = light->color;
            out.sunIntensity = light->intensity;
          }
        } else if (k > 0.01f) {
          out.lights.push_back({w.p, c, std::max(light->range, 0.1f), distance(w.p, eye)});
          if (light->spotAngle > 0) addSpot(out, *light, w, f.parent, c, distance(w.p, eye));
        }
      }
      if (fall && fall->enabled()) {
        Fall& slot = fall->kind == "snow" ? out.snowFall : out.rainFall;
        if (!slot.on) slot = {true, std::clamp(fall->count, 0, kMaxFall), std::max(fall->radius, 1.0f), fall->speed};
      }
      if (shadow && q.shadowDetail > 0 && !shadowMap && shadow->enabled() && shadow->kind == "blob") {
        float r = shadow->radius;
        if (inView(w.p, r)) out.blobs.push_back({w.p, r * std::max(std::fabs(w.s.x), std::fabs(w.s.z))});
      }
      if (!mesh || !mesh->mesh || !rc || !rc->enabled() || !mesh->enabled()) continue;
      if (darkness < 0.01f && addedLight(rc->sharedMaterial())) continue;
      // The mesh's GPU copy is looked up only for what is drawn: most of the town is culled.
      float r = rc->boundsRadius() * std::max({std::fabs(w.s.x), std::fabs(w.s.y), std::fabs(w.s.z)});
      const Material* mat = rc->sharedMaterial();
      const float near = mesh->mesh->drawDistance;
      const bool tooFar = near > 0 && distance(w.p, eye) - r > near;
      if (shadowMap && !tooFar && !seeThrough(mat) && !addedLight(mat) && distance(w.p, shadowCenter) < kShadowHalf * 1.5f + r)
        out.casters.push_back({&meshes.meshOf(mesh->mesh), mat, w, 0});
      float depth = dot(w.p - eye, camFwd);
      if (tooFar || !inView(w.p, r) || (depth > r && r * pixelsPerRadian < minPixels * depth)) {
        ++out.culled;
        continue;
      }
      const GpuMesh& g = meshes.meshOf(mesh->mesh);
      auto listOf = [&](const Material* m) -> std::vector<DrawItem>& {
        return addedLight(m) ? out.added : seeThrough(m) ? out.transparent : out.opaque;
      };
      if (g.parts.empty()) listOf(mat).push_back({&g, mat, w, depth});
      for (const GpuPart& part : g.parts) {
        const Material* pm = part.material ? part.material : mat;
        if (darkness < 0.01f && addedLight(pm)) continue;
        listOf(pm).push_back({&g, pm, w, depth, &part});
      }
      ++out.drawn;
    }
  }
  placePools(out, cam);
  cam.farClipPlane = savedFar;
  std::sort(out.lights.begin(), out.lights.end(), [](const PointLight& a, const PointLight& b) { return a.dist < b.dist; });
  // Opaque front to back (cheaper fill), see-through back to front.
  std::sort(out.opaque.begin(), out.opaque.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
  std::sort(out.transparent.begin(), out.transparent.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
}

}  // namespace bw::gl
