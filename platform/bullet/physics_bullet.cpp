// The physics world on Bullet (single precision): the backend behind
// PhysicsWorld, linked into tests and tools, a module of its own for the game
// (busway-physics.so, loaded at the first physics use). Bodies and colliders
// register themselves while enabled; the world builds and rebuilds its Bullet
// objects lazily at the start of a step, so component order on an object and
// activation order do not matter.
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletDynamics/ConstraintSolver/btJacobianEntry.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/mainloop.h"
#include "platform/services/physics.h"
#include "platform/core/trigger.h"

namespace bw {

namespace {

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat quat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Quat rotationOf(const btTransform& t) {
  btQuaternion q;
  t.getBasis().getRotation(q);
  return quat(q).normalized();
}
Vec3 absv(const Vec3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// What a Bullet collision object stands for, in its user index.
enum ObjectKind : int { kKindBody = 1, kKindStatic = 2, kKindSensor = 3 };

constexpr int kMaskStatic = kGroupBody | kGroupVehicle | kGroupWheelRay | kGroupQuery;
constexpr int kMaskBody = kGroupStatic | kGroupBody | kGroupVehicle | kGroupSensor | kGroupWheelRay | kGroupQuery;
constexpr int kMaskVehicle = kGroupStatic | kGroupBody | kGroupVehicle | kGroupSensor | kGroupQuery;
// Sensors pair with nothing in the world's own pipeline, which sees contacts
// as they were before the step moved the bodies; the world tests bodies
// against sensors itself after every step.
constexpr int kMaskSensor = 0;

struct Pose {
  Vec3 p;
  Quat q;
};

// Where a ray enters a box: the slab test in the box's own frame (inv: world
// to box), the ray from a to a + d there, leaving at the latest at `leave`.
struct Slab {
  bool hit = false;
  btScalar enter = 0;
  int axis = -1;  // the face it enters by; -1: it starts inside
  btScalar side = 0;
  btVector3 d;
};

// Both inlined where the wheel rays test their boxes: called, each result
// went out through memory and back: a seventh of a wheel ray's instructions.
[[gnu::always_inline]] inline Slab slab(const btTransform& inv, const btVector3& h, const btVector3& from,
                                        const btVector3& to, btScalar leave) {
  Slab s;
  btVector3 a = inv(from);
  s.d = inv(to) - a;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(s.d[k]) < 1e-12f) {
      if (a[k] < -h[k] || a[k] > h[k]) return s;
      continue;
    }
    btScalar t1 = (-h[k] - a[k]) / s.d[k], t2 = (h[k] - a[k]) / s.d[k];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > s.enter) {
      s.enter = t1;
      s.axis = k;
      s.side = s.d[k] > 0 ? -1 : 1;
    }
    leave = std::min(leave, t2);
    if (s.enter > leave) return s;
  }
  s.hit = true;
  return s;
}

[[gnu::always_inline]] inline btVector3 slabNormal(const btMatrix3x3& basis, const Slab& s) {
  btVector3 n(0, 0, 0);
  if (s.axis >= 0) n[s.axis] = s.side;
  else n = -s.d;  // starts inside: push back along the ray
  return (basis * n).normalized();
}

// Bullet casts rays at convex shapes iteratively, centimetres off on large
// boxes, which makes raycast wheels shake. Every shape here is made of boxes,
// so rays are tested against them exactly, during the broadphase walk.
struct BoxRay : btCollisionWorld::RayResultCallback {
  btVector3 from, to;
  mutable btScalar best = 1;
  mutable const btCollisionObject* hit = nullptr;
  mutable btVector3 normal{0, 1, 0};

  BoxRay(const btVector3& a, const btVector3& b, int group, int mask) : from(a), to(b) {
    m_collisionFilterGroup = group;
    m_collisionFilterMask = mask;
  }
  bool needsCollision(btBroadphaseProxy* p) const override {
    if (RayResultCallback::needsCollision(p)) {
      auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
      test(o, o->getCollisionShape(), o->getWorldTransform());
    }
    return false;  // tested here; Bullet's own test is not wanted
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override { return best; }

  void test(const btCollisionObject* o, const btCollisionShape* s, const btTransform& t) const {
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      testBox(o, *static_cast<const btBoxShape*>(s), t);
    } else if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      auto* c = static_cast<const btCompoundShape*>(s);
      for (int i = 0; i < c->getNumChildShapes(); ++i) test(o, c->getChildShape(i), t * c->getChildTransform(i));
    }
  }
  void testBox(const btCollisionObject* o, const btBoxShape& box, const btTransform& t) const {
    Slab s = slab(t.inverse(), box.getHalfExtentsWithMargin(), from, to, best);
    if (!s.hit || s.enter >= best) return;
    best = s.enter;
    hit = o;
    normal = slabNormal(t.getBasis(), s);
  }
};

// The static boxes a wheel may stand on, as a flat list with what the slab
// test needs kept from their last placing: a wheel ray is short and meets one
// to three of them, which their bounds find without a tree walk. The world's
// walk order only decides between boxes the ray enters at the same distance;
// such a tie gives the same result whichever wins unless their normals differ,
// and then the caller walks the tree.
class WheelGround {
 public:
  struct Box {
    const btCollisionObject* object;
    btTransform inv;
    btMatrix3x3 basis;
    btVector3 half;
  };
  struct Bounds {
    float lo[3], hi[3];
  };
  std::vector<Box> boxes;
  std::vector<Bounds> bounds;  // of each box, apart so that the reject walks only these
  uint64_t builtFor = 0;       // the statics' version the list was made at
  bool usable = false;         // no bodies but vehicles, which wheel rays never see

  void clear() {
    boxes.clear();
    bounds.clear();
  }
  void add(const btCollisionObject* o, const btBoxShape& shape) {
    const btTransform& t = o->getWorldTransform();
    Box b{o, t.inverse(), t.getBasis(), shape.getHalfExtentsWithMargin()};
    Bounds w;
    for (int k = 0; k < 3; ++k) {
      btScalar e = btFabs(b.basis[k][0]) * b.half[0] + btFabs(b.basis[k][1]) * b.half[1] + btFabs(b.basis[k][2]) * b.half[2];
      // Wide enough for the slab test's rounding at any size.
      btScalar margin = btScalar(0.01) + btScalar(1e-4) * (btFabs(t.getOrigin()[k]) + e);
      w.lo[k] = t.getOrigin()[k] - e - margin;
      w.hi[k] = t.getOrigin()[k] + e + margin;
    }
    boxes.push_back(b);
    bounds.push_back(w);
  }

  // The boxes whose bounds meet the box lo-hi, in list order.
  void near(const float lo[3], const float hi[3], std::vector<uint32_t>& out) const {
    out.clear();
    out.reserve(bounds.size());  // once per wheel: a steady step allocates nothing
    for (size_t i = 0; i < bounds.size(); ++i) {
      const Bounds& w = bounds[i];
      if (lo[0] > w.hi[0] || hi[0] < w.lo[0] || lo[1] > w.hi[1] || hi[1] < w.lo[1] || lo[2] > w.hi[2] || hi[2] < w.lo[2])
        continue;
      out.push_back(static_cast<uint32_t>(i));
    }
  }

  // False when the list cannot decide the hit (see above). Only the boxes in
  // `only`, when given: those near the ray, which hold every box it can meet.
  bool cast(const btVector3& from, const btVector3& to, BoxRay& ray, const std::vector<uint32_t>* only = nullptr) const {
    const float lo[3] = {std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::min(from.z(), to.z())};
    const float hi[3] = {std::max(from.x(), to.x()), std::max(from.y(), to.y()), std::max(from.z(), to.z())};
    Best best{ray.best, -1, {}, ray.normal, ray.hit != nullptr};
    bool tie = false;
    const size_t count = only ? only->size() : bounds.size();
    for (size_t k = 0; k < count; ++k) {
      const size_t i = only ? (*only)[k] : k;
      const Bounds& w = bounds[i];
      if (lo[0] > w.hi[0] || hi[0] < w.lo[0] || lo[1] > w.hi[1] || hi[1] < w.lo[1] || lo[2] > w.hi[2] || hi[2] < w.lo[2])
        continue;
      const Box& b = boxes[i];
      Slab s = slab(b.inv, b.half, from, to, 1);
      if (!s.hit || s.enter > best.at) continue;
      if (s.enter == best.at) {
        if (!best.hit) continue;
        const btVector3 n = slabNormal(b.basis, s);
        if (std::memcmp(&n, &best.normal(boxes), 3 * sizeof(btScalar)) != 0) tie = true;
        continue;
      }
      best = {s.enter, static_cast<int>(i), s, {}, true, false};
      tie = false;
    }
    if (best.box >= 0) {
      ray.best = best.at;
      ray.hit = boxes[static_cast<size_t>(best.box)].object;
      ray.normal = best.normal(boxes);
    }
    return !tie;
  }

 private:
  // The nearest entry so far; its normal is worked out only when needed.
  struct Best {
    btScalar at;
    int box;  // -1: the ray's own
    Slab slab;
    btVector3 n;
    bool hit;
    bool known = true;
    const btVector3& normal(const std::vector<Box>& boxes) {
      if (!known) {
        n = slabNormal(boxes[static_cast<size_t>(box)].basis, slab);
        known = true;
      }
      return n;
    }
  };
};

// A ray through the broadphase as the world's rayTest walks it: the dynamic
// tree, then the fixed one, each depth first, so that of two boxes hit at the
// same distance the same one comes first. The fixed tree is walked in a copy
// that keeps only the boxes the ray can hit, in the same order, its volumes
// fitted to them: sensor volumes, which rays never hit, had made the fixed
// tree's volumes large, and walking them was most of a wheel ray's cost.
class RayWalk {
 public:
  void cast(const btDbvtBroadphase& bp, const btVector3& from, const btVector3& to, BoxRay& ray) {
    // The ray's slopes exactly as the world's rayTest computes them.
    btVector3 dir = to - from;
    dir.normalize();
    btVector3 inv;
    unsigned signs[3];
    for (int k = 0; k < 3; ++k) {
      inv[k] = dir[k] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[k];
      signs[k] = inv[k] < 0.0;
    }
    const btScalar lambdaMax = dir.dot(to - from);
    Leaves leaves(ray);
    const btVector3 none(0, 0, 0);
    bp.m_sets[0].rayTestInternal(bp.m_sets[0].m_root, from, to, inv, signs, lambdaMax, none, none, stack_, leaves);
    if (!current(bp, ray)) rebuild(bp, ray);
    if (!valid_) {
      bp.m_sets[1].rayTestInternal(bp.m_sets[1].m_root, from, to, inv, signs, lambdaMax, none, none, stack_, leaves);
      return;
    }
    if (root_ < 0) return;
    walk_.clear();
    walk_.push_back(root_);
    btVector3 bounds[2];
    do {
      const Node& n = nodes_[static_cast<size_t>(walk_.back())];
      walk_.pop_back();
      bounds[0] = n.lo;
      bounds[1] = n.hi;
      btScalar tmin = 1, lambdaMin = 0;
      if (!btRayAabb2(from, inv, signs, bounds, tmin, lambdaMin, lambdaMax)) continue;
      if (n.leaf) {
        leaves.Process(n.leaf);
      } else {
        walk_.push_back(n.child[0]);
        walk_.push_back(n.child[1]);
      }
    } while (!walk_.empty());
  }
  void forget() { valid_ = false; }

 private:
  struct Leaves : btDbvt::ICollide {
    explicit Leaves(BoxRay& r) : ray(&r) {}
    BoxRay* ray;
    void Process(const btDbvtNode* leaf) override { ray->needsCollision(static_cast<btBroadphaseProxy*>(leaf->data)); }
  };
  struct Node {
    btVector3 lo, hi;
    int child[2] = {-1, -1};
    const btDbvtNode* leaf = nullptr;
  };
  // The fixed tree is unchanged while Bullet neither optimises it nor moves a
  // box into it (either makes m_fixedleft non-zero or advances m_opath) nor
  // takes one out of it (fewer leaves).
  bool current(const btDbvtBroadphase& bp, const BoxRay& ray) const {
    const btDbvt& t = bp.m_sets[1];
    return valid_ && bp.m_fixedleft == 0 && t.m_root == root0_ && t.m_leaves == leaves0_ && t.m_opath == opath0_ &&
           ray.m_collisionFilterGroup == group_ && ray.m_collisionFilterMask == mask_;
  }
  void rebuild(const btDbvtBroadphase& bp, const BoxRay& ray) {
    valid_ = bp.m_fixedleft == 0;  // while Bullet still optimises the tree, its own walk
    if (!valid_) return;
    const btDbvt& t = bp.m_sets[1];
    root0_ = t.m_root;
    leaves0_ = t.m_leaves;
    opath0_ = t.m_opath;
    group_ = ray.m_collisionFilterGroup;
    mask_ = ray.m_collisionFilterMask;
    nodes_.clear();
    root_ = t.m_root ? copy(t.m_root) : -1;
  }
  int copy(const btDbvtNode* n) {
    if (n->isleaf()) {
      auto* p = static_cast<const btBroadphaseProxy*>(n->data);
      if (!(p->m_collisionFilterGroup & mask_) || !(group_ & p->m_collisionFilterMask)) return -1;
      nodes_.push_back({n->volume.Mins(), n->volume.Maxs(), {-1, -1}, n});
      return static_cast<int>(nodes_.size() - 1);
    }
    const int a = copy(n->childs[0]), b = copy(n->childs[1]);
    if (a < 0 || b < 0) return a < 0 ? b : a;
    Node joined;
    joined.lo = nodes_[static_cast<size_t>(a)].lo;
    joined.hi = nodes_[static_cast<size_t>(a)].hi;
    joined.lo.setMin(nodes_[static_cast<size_t>(b)].lo);
    joined.hi.setMax(nodes_[static_cast<size_t>(b)].hi);
    joined.child[0] = a;
    joined.child[1] = b;
    nodes_.push_back(joined);
    return static_cast<int>(nodes_.size() - 1);
  }

  bool valid_ = false;
  const btDbvtNode* root0_ = nullptr;
  int leaves0_ = 0;
  unsigned opath0_ = 0;
  int group_ = 0, mask_ = 0;
  std::vector<Node> nodes_;
  int root_ = -1;
  std::vector<int> walk_;
  btAlignedObjectArray<const btDbvtNode*> stack_;
};

// Wheel rays see static geometry and bodies only: never the chassis that
// casts them, other chassis, or sensor volumes.
struct WheelRaycaster : btVehicleRaycaster {
  const btDbvtBroadphase* broadphase;
  RayWalk* walk;
  const WheelGround* ground;
  WheelRaycaster(const btDbvtBroadphase* b, RayWalk* w, const WheelGround* g) : broadphase(b), walk(w), ground(g) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    return cast(from, to, result, -1);
  }
  // A wheel's ray moves a little at a step: the ground boxes near where it
  // was are kept for it, for as long as it stays in that reach.
  void* cast(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result, int wheel) {
    BoxRay ray(from, to, kGroupWheelRay, kGroupStatic | kGroupBody);
    const std::vector<uint32_t>* only = nullptr;
    if (wheel >= 0 && ground->usable) {
      if (near_.size() <= static_cast<size_t>(wheel)) near_.resize(static_cast<size_t>(wheel) + 1);
      Near& n = near_[static_cast<size_t>(wheel)];
      const float lo[3] = {std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::min(from.z(), to.z())};
      const float hi[3] = {std::max(from.x(), to.x()), std::max(from.y(), to.y()), std::max(from.z(), to.z())};
      bool within = n.version == ground->builtFor;
      for (int k = 0; k < 3 && within; ++k) within = lo[k] >= n.lo[k] && hi[k] <= n.hi[k];
      if (!within) {
        n.version = ground->builtFor;
        for (int k = 0; k < 3; ++k) {
          n.lo[k] = lo[k] - kReach;
          n.hi[k] = hi[k] + kReach;
        }
        ground->near(n.lo, n.hi, n.boxes);
      }
      only = &n.boxes;
    }
    if (!ground->usable || !ground->cast(from, to, ray, only)) {
      ray.best = 1;
      ray.hit = nullptr;
      walk->cast(*broadphase, from, to, ray);
    }
    if (!ray.hit) return nullptr;
    result.m_hitPointInWorld = from.lerp(to, ray.best);
    result.m_hitNormalInWorld = ray.normal;
    result.m_distFraction = ray.best;
    return const_cast<btCollisionObject*>(ray.hit);
  }

 private:
  static constexpr float kReach = 2;  // metres about the ray
  struct Near {
    uint64_t version = ~0ull;  // the ground's
    float lo[3] = {}, hi[3] = {};
    std::vector<uint32_t> boxes;
  };
  std::vector<Near> near_;  // by wheel
};

// The vehicle step below is altered from Bullet's btRaycastVehicle.cpp, whose
// licence asks that its notice appear in all copies:
//   Copyright (c) 2005 Erwin Coumans https://bulletphysics.org
//   Permission to use, copy, modify, distribute and sell this software
//   and its documentation for any purpose is hereby granted without fee,
//   provided that the above copyright notice appear in all copies.
//   Erwin Coumans makes no representations about the suitability
//   of this software for any purpose.
//   It is provided "as is" without express or implied warranty.
//
// Bullet's raycast vehicle step, operation for operation (the same
// expressions in the same order, so the same results to the bit), without what
// nothing reads: the world frame of each wheel is not posed again by the ray
// cast (the chassis has not moved in between), and of a wheel's pose only the
// axle that the friction reads is worked out, unless the chassis is kinematic
// (whose wheels are read from the step, see wheelInputs); the speed in km/h,
// which nothing reads, is not kept.
class WheelVehicle final : public btRaycastVehicle {
 public:
  WheelVehicle(const btVehicleTuning& tuning, btRigidBody* chassis, WheelRaycaster* rays)
      : btRaycastVehicle(tuning, chassis, rays), rays_(rays) {}

  void updateAction(btCollisionWorld*, btScalar step) override { updateVehicle(step); }

  void updateVehicle(btScalar step) override {
    btRigidBody& chassis = *getRigidBody();
    const int n = getNumWheels();
    const btTransform chassisTrans = chassis.getCenterOfMassTransform();
    const bool whole = chassis.isKinematicObject();
    for (int i = 0; i < n; ++i) placeWheel(m_wheelInfo[i], chassisTrans, whole);
    static btRigidBody& ground = getFixedBody();
    for (int i = 0; i < n; ++i) castWheel(m_wheelInfo[i], chassis, ground);
    suspend(chassis);
    for (int i = 0; i < n; ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      btScalar suspensionForce = wheel.m_wheelsSuspensionForce;
      if (suspensionForce > wheel.m_maxSuspensionForce) suspensionForce = wheel.m_maxSuspensionForce;
      btVector3 impulse = wheel.m_raycastInfo.m_contactNormalWS * suspensionForce * step;
      btVector3 relpos = wheel.m_raycastInfo.m_contactPointWS - chassis.getCenterOfMassPosition();
      chassis.applyImpulse(impulse, relpos);
    }
    friction(chassis, step);
    for (int i = 0; i < n; ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      btVector3 relpos = wheel.m_raycastInfo.m_hardPointWS - chassis.getCenterOfMassPosition();
      btVector3 vel = chassis.getVelocityInLocalPoint(relpos);
      if (wheel.m_raycastInfo.m_isInContact) {
        const btMatrix3x3& basis = chassis.getCenterOfMassTransform().getBasis();
        btVector3 fwd(basis[0][kForward], basis[1][kForward], basis[2][kForward]);
        btScalar proj = fwd.dot(wheel.m_raycastInfo.m_contactNormalWS);
        fwd -= wheel.m_raycastInfo.m_contactNormalWS * proj;
        btScalar proj2 = fwd.dot(vel);
        wheel.m_deltaRotation = (proj2 * step) / (wheel.m_wheelsRadius);
        wheel.m_rotation += wheel.m_deltaRotation;
      } else {
        wheel.m_rotation += wheel.m_deltaRotation;
      }
      wheel.m_deltaRotation *= btScalar(0.99);
    }
  }

 private:
  static constexpr int kRight = 0, kUp = 1, kForward = 2;  // as set by buildVehicle

  // Bullet's updateWheelTransform; see above for what it leaves out.
  static void placeWheel(btWheelInfo& wheel, const btTransform& chassisTrans, bool whole) {
    btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
    ray.m_isInContact = false;
    ray.m_hardPointWS = chassisTrans(wheel.m_chassisConnectionPointCS);
    ray.m_wheelDirectionWS = chassisTrans.getBasis() * wheel.m_wheelDirectionCS;
    ray.m_wheelAxleWS = chassisTrans.getBasis() * wheel.m_wheelAxleCS;
    btVector3 up = -ray.m_wheelDirectionWS;
    const btVector3& right = ray.m_wheelAxleWS;
    btQuaternion steeringOrn(up, wheel.m_steering);
    btMatrix3x3 steeringMat(steeringOrn);
    btQuaternion rotatingOrn(right, -wheel.m_rotation);
    btMatrix3x3 rotatingMat(rotatingOrn);
    btMatrix3x3& basis = wheel.m_worldTransform.getBasis();
    if (whole) {
      btVector3 fwd = up.cross(right);
      fwd = fwd.normalize();
      btMatrix3x3 basis2;
      for (int k = 0; k < 3; ++k) {
        basis2[k][kRight] = -right[k];
        basis2[k][kUp] = up[k];
        basis2[k][kForward] = fwd[k];
      }
      basis = steeringMat * rotatingMat * basis2;
      wheel.m_worldTransform.setOrigin(ray.m_hardPointWS + ray.m_wheelDirectionWS * ray.m_suspensionLength);
      return;
    }
    // The axle column alone, as the product's tdotx works it out.
    const btMatrix3x3 turned = steeringMat * rotatingMat;
    for (int k = 0; k < 3; ++k)
      basis[k][kRight] = -right[0] * turned[k][0] + -right[1] * turned[k][1] + -right[2] * turned[k][2];
  }

  void castWheel(btWheelInfo& wheel, btRigidBody& chassis, btRigidBody& ground) {
    btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
    btScalar raylen = wheel.getSuspensionRestLength() + wheel.m_wheelsRadius;
    btVector3 rayvector = ray.m_wheelDirectionWS * (raylen);
    const btVector3& source = ray.m_hardPointWS;
    ray.m_contactPointWS = source + rayvector;
    const btVector3& target = ray.m_contactPointWS;
    btVehicleRaycaster::btVehicleRaycasterResult hit;
    void* object = rays_->cast(source, target, hit, static_cast<int>(&wheel - &m_wheelInfo[0]));
    ray.m_groundObject = nullptr;
    if (!object) {
      ray.m_suspensionLength = wheel.getSuspensionRestLength();
      wheel.m_suspensionRelativeVelocity = btScalar(0.0);
      ray.m_contactNormalWS = -ray.m_wheelDirectionWS;
      wheel.m_clippedInvContactDotSuspension = btScalar(1.0);
      return;
    }
    btScalar param = hit.m_distFraction;
    ray.m_contactNormalWS = hit.m_hitNormalInWorld;
    ray.m_isInContact = true;
    ray.m_groundObject = &ground;
    btScalar hitDistance = param * raylen;
    ray.m_suspensionLength = hitDistance - wheel.m_wheelsRadius;
    btScalar minSuspensionLength = wheel.getSuspensionRestLength() - wheel.m_maxSuspensionTravelCm * btScalar(0.01);
    btScalar maxSuspensionLength = wheel.getSuspensionRestLength() + wheel.m_maxSuspensionTravelCm * btScalar(0.01);
    if (ray.m_suspensionLength < minSuspensionLength) ray.m_suspensionLength = minSuspensionLength;
    if (ray.m_suspensionLength > maxSuspensionLength) ray.m_suspensionLength = maxSuspensionLength;
    ray.m_contactPointWS = hit.m_hitPointInWorld;
    btScalar denominator = ray.m_contactNormalWS.dot(ray.m_wheelDirectionWS);
    btVector3 relpos = ray.m_contactPointWS - chassis.getCenterOfMassPosition();
    btVector3 velocity = chassis.getVelocityInLocalPoint(relpos);
    btScalar projVel = ray.m_contactNormalWS.dot(velocity);
    if (denominator >= btScalar(-0.1)) {
      wheel.m_suspensionRelativeVelocity = btScalar(0.0);
      wheel.m_clippedInvContactDotSuspension = btScalar(1.0) / btScalar(0.1);
    } else {
      btScalar inv = btScalar(-1.) / denominator;
      wheel.m_suspensionRelativeVelocity = projVel * inv;
      wheel.m_clippedInvContactDotSuspension = inv;
    }
  }

  // Bullet's updateSuspension.
  void suspend(const btRigidBody& chassis) {
    btScalar chassisMass = btScalar(1.) / chassis.getInvMass();
    for (int i = 0; i < getNumWheels(); ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      if (!wheel.m_raycastInfo.m_isInContact) {
        wheel.m_wheelsSuspensionForce = btScalar(0.0);
        continue;
      }
      btScalar length_diff = (wheel.getSuspensionRestLength() - wheel.m_raycastInfo.m_suspensionLength);
      btScalar force = wheel.m_suspensionStiffness * length_diff * wheel.m_clippedInvContactDotSuspension;
      btScalar projected_rel_vel = wheel.m_suspensionRelativeVelocity;
      btScalar susp_damping = projected_rel_vel < btScalar(0.0) ? wheel.m_wheelsDampingCompression : wheel.m_wheelsDampingRelaxation;
      force -= susp_damping * projected_rel_vel;
      wheel.m_wheelsSuspensionForce = force * chassisMass;
      if (wheel.m_wheelsSuspensionForce < btScalar(0.)) wheel.m_wheelsSuspensionForce = btScalar(0.);
    }
  }

  // The ground a wheel stands on is Bullet's fixed body (castWheel): no mass,
  // no inertia, never moving. Its terms below are zeros (at finite contact
  // points) and are left out: its share of a denominator adds nothing to the
  // chassis' positive one, its velocity takes nothing from the chassis' (at
  // most the sign of a zero, which reaches no state: an impulse of either zero
  // is not applied and squares to the same), and an impulse on it is dropped.

  // Bullet's resolveSingleBilateral against the ground, whose Jacobian's
  // relative velocity it works out and then does not use.
  static btScalar bilateral(btRigidBody& body1, const btVector3& pos1, const btVector3& normal) {
    btScalar normalLenSqr = normal.length2();
    if (normalLenSqr > btScalar(1.1)) return btScalar(0.);
    btVector3 rel_pos1 = pos1 - body1.getCenterOfMassPosition();
    btVector3 vel = body1.getVelocityInLocalPoint(rel_pos1);
    // btJacobianEntry's diagonal, the chassis' half.
    const btVector3 aJ = body1.getCenterOfMassTransform().getBasis().transpose() * (rel_pos1.cross(normal));
    const btVector3 MinvJt = body1.getInvInertiaDiagLocal() * aJ;
    btScalar jacDiagAB = body1.getInvMass() + MinvJt.dot(aJ);
    btScalar jacDiagABInv = btScalar(1.) / jacDiagAB;
    btScalar rel_vel = normal.dot(vel);
    btScalar contactDamping = btScalar(0.2);
    return -contactDamping * rel_vel * jacDiagABInv;
  }

  // Bullet's calcRollingFriction against the ground, with its contact point's denominator.
  static btScalar rollingFriction(btRigidBody& body0, const btVector3& pos, const btVector3& dir, btScalar maxImpulse,
                                  int numWheelsOnGround) {
    btScalar denom0 = body0.computeImpulseDenominator(pos, dir);
    btScalar relaxation = 1.f;
    btScalar jacDiagABInv = relaxation / denom0;
    btVector3 rel_pos1 = pos - body0.getCenterOfMassPosition();
    btVector3 vel = body0.getVelocityInLocalPoint(rel_pos1);
    btScalar vrel = dir.dot(vel);
    btScalar j1 = -vrel * jacDiagABInv / btScalar(numWheelsOnGround);
    btSetMin(j1, maxImpulse);
    btSetMax(j1, -maxImpulse);
    return j1;
  }

  // Bullet's updateFriction, its side friction stiffness being 1.
  void friction(btRigidBody& chassis, btScalar timeStep) {
    const int n = getNumWheels();
    if (n > kMaxWheels) return btRaycastVehicle::updateFriction(timeStep);
    btVector3 forwardWS[kMaxWheels], axle[kMaxWheels];
    btScalar forwardImpulse[kMaxWheels], sideImpulse[kMaxWheels];
    int numWheelsOnGround = 0;
    for (int i = 0; i < n; ++i) {
      if (m_wheelInfo[i].m_raycastInfo.m_groundObject) numWheelsOnGround++;
      sideImpulse[i] = btScalar(0.);
      forwardImpulse[i] = btScalar(0.);
    }
    for (int i = 0; i < n; ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      auto* groundObject = static_cast<btRigidBody*>(wheel.m_raycastInfo.m_groundObject);
      if (!groundObject) continue;
      const btMatrix3x3& wheelBasis0 = wheel.m_worldTransform.getBasis();
      axle[i] = -btVector3(wheelBasis0[0][kRight], wheelBasis0[1][kRight], wheelBasis0[2][kRight]);
      const btVector3& surfNormalWS = wheel.m_raycastInfo.m_contactNormalWS;
      btScalar proj = axle[i].dot(surfNormalWS);
      axle[i] -= surfNormalWS * proj;
      axle[i] = axle[i].normalize();
      forwardWS[i] = surfNormalWS.cross(axle[i]);
      forwardWS[i].normalize();
      sideImpulse[i] = bilateral(chassis, wheel.m_raycastInfo.m_contactPointWS, axle[i]);
    }
    btScalar sideFactor = btScalar(1.);
    btScalar fwdFactor = 0.5;
    bool sliding = false;
    for (int i = 0; i < n; ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      auto* groundObject = static_cast<btRigidBody*>(wheel.m_raycastInfo.m_groundObject);
      btScalar rolling = 0.f;
      if (groundObject) {
        if (wheel.m_engineForce != 0.f) {
          rolling = wheel.m_engineForce * timeStep;
        } else {
          btScalar maxImpulse = wheel.m_brake ? wheel.m_brake : btScalar(0.f);
          rolling = rollingFriction(chassis, wheel.m_raycastInfo.m_contactPointWS, forwardWS[i], maxImpulse,
                                    numWheelsOnGround);
        }
      }
      forwardImpulse[i] = btScalar(0.);
      wheel.m_skidInfo = btScalar(1.);
      if (!groundObject) continue;
      btScalar maximp = wheel.m_wheelsSuspensionForce * timeStep * wheel.m_frictionSlip;
      btScalar maximpSide = maximp;
      btScalar maximpSquared = maximp * maximpSide;
      forwardImpulse[i] = rolling;
      btScalar x = (forwardImpulse[i]) * fwdFactor;
      btScalar y = (sideImpulse[i]) * sideFactor;
      btScalar impulseSquared = (x * x + y * y);
      if (impulseSquared > maximpSquared) {
        sliding = true;
        btScalar factor = maximp / btSqrt(impulseSquared);
        wheel.m_skidInfo *= factor;
      }
    }
    if (sliding) {
      for (int i = 0; i < n; ++i) {
        if (sideImpulse[i] != btScalar(0.) && m_wheelInfo[i].m_skidInfo < btScalar(1.)) {
          forwardImpulse[i] *= m_wheelInfo[i].m_skidInfo;
          sideImpulse[i] *= m_wheelInfo[i].m_skidInfo;
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      btWheelInfo& wheel = m_wheelInfo[i];
      btVector3 rel_pos = wheel.m_raycastInfo.m_contactPointWS - chassis.getCenterOfMassPosition();
      if (forwardImpulse[i] != btScalar(0.)) chassis.applyImpulse(forwardWS[i] * (forwardImpulse[i]), rel_pos);
      if (sideImpulse[i] != btScalar(0.)) {
        btVector3 sideImp = axle[i] * sideImpulse[i];
        btVector3 vChassisWorldUp = chassis.getCenterOfMassTransform().getBasis().getColumn(kUp);
        rel_pos -= vChassisWorldUp * (vChassisWorldUp.dot(rel_pos) * (1.f - wheel.m_rollInfluence));
        chassis.applyImpulse(sideImp, rel_pos);
      }
    }
  }

  static constexpr int kMaxWheels = 8;
  WheelRaycaster* rays_;
};

// The collider's shape values as last built, to notice edits.
struct ColliderShape {
  Vec3 size, center, scale;
  bool trigger = false;
  friend bool operator==(const ColliderShape&, const ColliderShape&) = default;
};

ColliderShape shapeOf(const BoxCollider& c, const Vec3& size, const Vec3& center, bool trigger) {
  return {size, center, absv(c.object().lossyScale()), trigger};
}

}  // namespace

struct ColliderRecord {
  BoxCollider* collider = nullptr;
  uint64_t serial = 0;
  BodyRecord* owner = nullptr;                 // a solid part of this body's shape
  PhysicsBody* carrier = nullptr;              // the body that carries the collider's object
  std::unique_ptr<btCollisionObject> object;   // standalone: static geometry or a sensor
  std::unique_ptr<btBoxShape> shape;
  ColliderShape built;
  Pose placed;                                 // standalone: world pose of the box
  uint32_t seenPose = 0;                       // standalone: the object's pose version when placed
  uint32_t placings = 0;                       // standalone: how often its Bullet object was made or moved
  uint32_t boxedAt = ~0u;                      // static: the placing its broadphase box was computed at
  bool parked = false;                         // static: its proxy off the broadphase's stage lists (StepWorld)
};

struct BodyRecord {
  PhysicsBody* body = nullptr;
  uint64_t serial = 0;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btBoxShape>> boxes;
  std::vector<ColliderRecord*> parts;
  std::vector<ColliderShape> partShapes;
  bool needsRebuild = true;
  float builtMass = 0;
  bool builtKinematic = false;
  Vec3 builtCom, builtScale;
  Vec3 com;  // centre of mass offset in the object's frame, scaled
  Pose prev, curr;
  Vec3 writtenPos;  // the object's local pose as the world last left it
  Quat writtenRot;
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  uint32_t wheelsVersion = 0;
  // The chassis as it stood when the wheels were last posed (when they were
  // added and after every step; a teleport leaves them), unless they keep
  // the pose the step itself gave them.
  btTransform wheelsPosedAt;
  bool wheelsFromStep = false;
};

struct PhysicsAccess {
  static BodyRecord*& record(PhysicsBody& b) { return b.record_; }
  static const BodyRecord* record(const PhysicsBody& b) { return b.record_; }
  static ColliderRecord*& record(BoxCollider& c) { return c.record_; }
  static Vec3& storedVelocity(PhysicsBody& b) { return b.velocity_; }
  static Vec3& storedSpin(PhysicsBody& b) { return b.angularVelocity_; }
  static const std::vector<WheelSetup>& wheels(const PhysicsBody& b) { return b.wheels_; }
  static const SuspensionSetup& suspension(const PhysicsBody& b) { return b.suspension_; }
  static uint32_t wheelsVersion(const PhysicsBody& b) { return b.wheelsVersion_; }
  static const auto& drive(const PhysicsBody& b) { return b.drive_; }
};

namespace {

// Bullet recomputes the broadphase box of every object not asleep at every
// step, and static objects never sleep. For a static box still at the pose its
// box was computed at, that update finds the same box and its whole effect is
// to move the proxy onto the current stage's list (Bullet's setAabb, in the
// dynamic set, with a box its leaf already holds), which keeps it out of the
// list that the broadphase moves into its fixed tree. Such a proxy is taken
// off the stage lists instead ("parked") and left out of the step's walk: no
// list is walked that would have held it, and it goes back onto the list it
// would be on (that of the last step) before Bullet itself updates or removes
// it (unpark). Only the update count, which nothing here reads, is kept.
class StepWorld final : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btCollisionDispatcher* d, btDbvtBroadphase* bp, btConstraintSolver* s, btCollisionConfiguration* c)
      : btDiscreteDynamicsWorld(d, bp, s, c), broadphase_(bp) {}

  // Sensors never take part in a step (see buildStandalone): the loop below
  // walks the other objects, in the world's order.
  void addCollisionObject(btCollisionObject* o, int group, int mask) override {
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    listed_ = false;
  }
  void removeCollisionObject(btCollisionObject* o) override {
    unpark(o);
    btDiscreteDynamicsWorld::removeCollisionObject(o);
    listed_ = false;
  }
  // A static box moved by the game.
  void moveStatic(btCollisionObject* o) {
    unpark(o);
    updateSingleAabb(o);
  }
  void removeRigidBody(btRigidBody* b) override {
    btDiscreteDynamicsWorld::removeRigidBody(b);
    std::erase(bodies_, b);
    listed_ = false;
  }

  // Bullet predicts every body's motion here and uses the prediction only
  // for continuous collision, which no body here asks for (a motion
  // threshold); without it, all that is left is to reset the hit fractions.
  void createPredictiveContacts(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (getDispatchInfo().m_useContinuous && m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0)
        return btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.f);
  }

  // Bullet walks every object for the kinematic bodies; each is saved on its
  // own, so a walk of the bodies alone does the same.
  void saveKinematicState(btScalar timeStep) override {
    for (btRigidBody* b : bodies_)
      if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject()) b->saveKinematicState(timeStep);
  }
  void addRigidBody(btRigidBody* b) override {
    btDiscreteDynamicsWorld::addRigidBody(b);
    if (b->getCollisionShape()) bodies_.push_back(b);
    listed_ = false;
  }
  void addRigidBody(btRigidBody* b, int group, int mask) override {
    btDiscreteDynamicsWorld::addRigidBody(b, group, mask);
    if (b->getCollisionShape()) bodies_.push_back(b);
    listed_ = false;
  }

  void updateAabbs() override {
    btDbvtBroadphase& bp = *broadphase_;
    if (m_forceUpdateAllAabbs) unparkAll();
    if (!listed_ || m_forceUpdateAllAabbs) {
      stepping_.clear();
      for (int i = 0; i < m_collisionObjects.size(); ++i)
        if (m_forceUpdateAllAabbs || !(isSensor(*m_collisionObjects[i]) || isParked(*m_collisionObjects[i])))
          stepping_.push_back(m_collisionObjects[i]);
      listed_ = !m_forceUpdateAllAabbs;
    }
    stage_ = bp.m_stageCurrent;
    bp.m_updates_call += parkedCount_;
    size_t kept = 0;
    for (btCollisionObject* o : stepping_) {
      stepping_[kept++] = o;
      if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
      if (o->getUserIndex() != kKindStatic) {
        updateSingleAabb(o);
        continue;
      }
      auto& r = *static_cast<ColliderRecord*>(o->getUserPointer());
      if (r.boxedAt == r.placings && !m_forceUpdateAllAabbs && park(r, static_cast<btDbvtProxy*>(o->getBroadphaseHandle()))) {
        --kept;
        continue;
      }
      updateSingleAabb(o);
      r.boxedAt = r.placings;
    }
    stepping_.resize(kept);
  }

 private:
  // Inactive for good: a sensor is made so and never activated.
  static bool isSensor(const btCollisionObject& o) {
    return o.getUserIndex() == kKindSensor && o.getActivationState() == DISABLE_SIMULATION;
  }
  static bool isParked(const btCollisionObject& o) {
    return o.getUserIndex() == kKindStatic && static_cast<const ColliderRecord*>(o.getUserPointer())->parked;
  }
  // Where Bullet's own update would find the same box and only move the
  // proxy between stage lists (see above): off the lists, counted as updated.
  // Statics never sleep, so none would have been left out of the walk later.
  bool park(ColliderRecord& r, btDbvtProxy* p) {
    btDbvtBroadphase& bp = *broadphase_;
    // In the fixed set, or a leaf that does not hold the box: the real update moves the tree.
    if (p->stage == btDbvtBroadphase::STAGECOUNT || !p->leaf->volume.Contain(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax)))
      return false;
    ++bp.m_updates_call;
    btDbvtProxy*& from = bp.m_stageRoots[p->stage];
    if (p->links[0]) p->links[0]->links[1] = p->links[1];
    else from = p->links[1];
    if (p->links[1]) p->links[1]->links[0] = p->links[0];
    p->links[0] = p->links[1] = nullptr;
    r.parked = true;
    ++parkedCount_;
    return true;
  }
  void unpark(btCollisionObject* o) {
    if (o->getUserIndex() != kKindStatic) return;
    auto& r = *static_cast<ColliderRecord*>(o->getUserPointer());
    if (!r.parked) return;
    r.parked = false;
    --parkedCount_;
    listed_ = false;
    auto* p = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
    btDbvtProxy*& to = broadphase_->m_stageRoots[stage_];
    p->links[0] = nullptr;
    p->links[1] = to;
    if (to) to->links[0] = p;
    to = p;
    p->stage = stage_;
  }
  void unparkAll() {
    for (int i = 0; i < m_collisionObjects.size() && parkedCount_ > 0; ++i) unpark(m_collisionObjects[i]);
  }

  btDbvtBroadphase* broadphase_;
  std::vector<btRigidBody*> bodies_;  // in the world, with a shape
  std::vector<btCollisionObject*> stepping_;
  bool listed_ = false;
  int parkedCount_ = 0;
  int stage_ = 0;  // the stage of the last walk, which a parked proxy would be on
};

struct Impl {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<StepWorld> world;
  RayWalk wheelRays;
  WheelGround ground;
  uint64_t staticsVersion = 1;  // changes whenever a static box is made, moved or taken out
  Vec3 gravity{0, -9.81f, 0};

  std::vector<PhysicsBody*> bodies;        // registered, in registration order
  std::vector<BoxCollider*> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodyRecords;
  std::vector<std::unique_ptr<ColliderRecord>> colliderRecords;
  std::vector<PhysicsStepListener*> listeners;
  bool dirty = true;
  bool walkingListeners = false;
  uint64_t nextSerial = 1;

  struct Inside {
    BodyRecord* body;
    ColliderRecord* sensor;
    uint64_t bodySerial, sensorSerial;
    bool operator<(const Inside& o) const {
      return bodySerial != o.bodySerial ? bodySerial < o.bodySerial : sensorSerial < o.sensorSerial;
    }
    bool operator==(const Inside& o) const { return body == o.body && sensor == o.sensor; }
  };
  std::vector<Inside> inside, touching;
  struct Entry {
    SceneObject* body;
    SceneObject* volume;
  };
  std::vector<Entry> entries;
  std::vector<ColliderRecord*> sensors;  // see sensorRecords
  uint64_t sensorsFor = 0;
  btAlignedObjectArray<const btDbvtNode*> treeStack;

  Impl() {
    inside.reserve(64);
    touching.reserve(64);
    entries.reserve(16);
    createWorld();
  }
  ~Impl() { dropAll(); }

  void createWorld() {
    // Bullet's default pools (4096 manifolds and algorithms, 4 MB zeroed) were
    // most of a headless start; past a pool's size Bullet allocates each one.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    wheelRays.forget();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<StepWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(bt(gravity));
    // Boxes of objects the step does not move are kept by sync(), not recomputed at every step.
    world->setForceUpdateAllAabbs(false);
  }

  // Every Bullet object goes; the components stay registered and are built again.
  void dropAll() {
    for (auto& r : bodyRecords) {
      destroyBodyObjects(*r, true);
      PhysicsAccess::record(*r->body) = nullptr;
    }
    for (auto& r : colliderRecords) {
      removeStandalone(*r);
      PhysicsAccess::record(*r->collider) = nullptr;
    }
    bodyRecords.clear();
    colliderRecords.clear();
    inside.clear();
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
  }

  // --- registration ---

  void add(PhysicsBody* b) {
    if (std::find(bodies.begin(), bodies.end(), b) == bodies.end()) bodies.push_back(b);
    dirty = true;
  }
  void add(BoxCollider* c) {
    if (std::find(colliders.begin(), colliders.end(), c) == colliders.end()) colliders.push_back(c);
    dirty = true;
  }
  void remove(PhysicsBody* b) {
    std::erase(bodies, b);
    for (auto& c : colliderRecords)
      if (c->carrier == b) c->carrier = nullptr;
    if (BodyRecord* r = PhysicsAccess::record(*b)) {
      for (auto& c : colliderRecords)
        if (c->owner == r) c->owner = nullptr;
      forgetInside(r, nullptr);
      destroyBodyObjects(*r, true);
      std::erase_if(bodyRecords, [r](const auto& p) { return p.get() == r; });
      PhysicsAccess::record(*b) = nullptr;
    }
    dirty = true;
  }
  void remove(BoxCollider* c) {
    std::erase(colliders, c);
    if (ColliderRecord* r = PhysicsAccess::record(*c)) {
      if (r->owner) r->owner->needsRebuild = true;
      forgetInside(nullptr, r);
      removeStandalone(*r);
      std::erase_if(colliderRecords, [r](const auto& p) { return p.get() == r; });
      PhysicsAccess::record(*c) = nullptr;
    }
    dirty = true;
  }
  void forgetInside(BodyRecord* b, ColliderRecord* s) {
    std::erase_if(inside, [&](const Inside& i) { return (b && i.body == b) || (s && i.sensor == s); });
  }

  // --- building ---

  PhysicsBody* bodyAbove(SceneObject& o) const {
    for (SceneObject* a = &o; a; a = a->parent())
      for (PhysicsBody* b : bodies)
        if (&b->object() == a) return b;
    return nullptr;
  }

  BodyRecord& recordFor(PhysicsBody& b) {
    BodyRecord*& r = PhysicsAccess::record(b);
    if (!r) {
      auto rec = std::make_unique<BodyRecord>();
      rec->body = &b;
      rec->serial = nextSerial++;
      r = rec.get();
      bodyRecords.push_back(std::move(rec));
    }
    return *r;
  }

  ColliderRecord& recordFor(BoxCollider& c) {
    ColliderRecord*& r = PhysicsAccess::record(c);
    if (!r) {
      auto rec = std::make_unique<ColliderRecord>();
      rec->collider = &c;
      rec->serial = nextSerial++;
      r = rec.get();
      colliderRecords.push_back(std::move(rec));
    }
    return *r;
  }

  // Who owns which collider: solid colliders belong to the nearest body on
  // their object or above it; the rest stand alone.
  void assignColliders() {
    dirty = false;
    // Records in registration order keep the Bullet world's insertion order, and with it the results, reproducible.
    for (PhysicsBody* b : bodies) recordFor(*b);
    for (BoxCollider* c : colliders) {
      ColliderRecord& r = recordFor(*c);
      r.carrier = bodyAbove(c->object());
      PhysicsBody* ob = c->isTrigger ? nullptr : r.carrier;
      BodyRecord* owner = ob ? PhysicsAccess::record(*ob) : nullptr;
      if (r.owner != owner) {
        if (r.owner) r.owner->needsRebuild = true;
        if (owner) owner->needsRebuild = true;
        removeStandalone(r);
        r.owner = owner;
      }
    }
    for (auto& br : bodyRecords) {
      std::vector<ColliderRecord*> parts;
      for (BoxCollider* c : colliders)
        if (PhysicsAccess::record(*c)->owner == br.get()) parts.push_back(PhysicsAccess::record(*c));
      if (parts != br->parts) {
        br->parts = std::move(parts);
        br->needsRebuild = true;
      }
    }
  }

  Pose objectPose(const SceneObject& o) const { return {o.position(), o.rotation()}; }

  btTransform comTransform(const Pose& p, const Vec3& com) const {
    return btTransform(bt(p.q), bt(p.p + p.q * com));
  }

  Pose poseFromCom(const btTransform& t, const Vec3& com) const {
    Quat q = quat(t.getRotation()).normalized();
    return {vec(t.getOrigin()) - q * com, q};
  }

  void removeStandalone(ColliderRecord& r) {
    if (r.object) {
      ++staticsVersion;
      if (world) world->removeCollisionObject(r.object.get());
      r.object.reset();
      r.shape.reset();
    }
  }

  Pose colliderPose(const BoxCollider& c) const {
    const SceneObject& o = c.object();
    Quat q = o.rotation();
    return {o.position() + q * scale(o.lossyScale(), c.center), q};
  }

  void buildStandalone(ColliderRecord& r) {
    removeStandalone(r);
    ++r.placings;  // a new proxy holds the box without the contact threshold
    ++staticsVersion;
    BoxCollider& c = *r.collider;
    r.built = shapeOf(c, c.size, c.center, c.isTrigger);
    Vec3 half = scale(absv(c.size), r.built.scale) * 0.5f;
    r.shape = std::make_unique<btBoxShape>(bt(half));
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.placed = colliderPose(c);
    r.object->setWorldTransform(btTransform(bt(r.placed.q), bt(r.placed.p)));
    r.object->setUserPointer(&r);
    if (c.isTrigger) {
      // Left out of the world's own step: it pairs with nothing there (the
      // world tests bodies against sensors itself, see findEntries, which
      // kinematic bodies reach as well), and its box is updated here whenever
      // its object moves, so the step need not recompute it. Static, so that
      // the step's islands leave it out too (each sensor was an island of its
      // own, sorted, walked and handed to the solver at every step).
      r.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
      r.object->setActivationState(DISABLE_SIMULATION);
      r.object->setUserIndex(kKindSensor);
      world->addCollisionObject(r.object.get(), kGroupSensor, kMaskSensor);
    } else {
      r.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      r.object->setFriction(0.8f);
      r.object->setUserIndex(kKindStatic);
      world->addCollisionObject(r.object.get(), kGroupStatic, kMaskStatic);
    }
  }

  void destroyBodyObjects(BodyRecord& r, bool keepVelocity) {
    if (r.vehicle) {
      if (world) world->removeAction(r.vehicle.get());
      r.vehicle.reset();
      r.raycaster.reset();
    }
    if (r.rb) {
      if (keepVelocity) {
        PhysicsAccess::storedVelocity(*r.body) = vec(r.rb->getLinearVelocity());
        PhysicsAccess::storedSpin(*r.body) = vec(r.rb->getAngularVelocity());
      }
      if (world) world->removeRigidBody(r.rb.get());
      r.rb.reset();
    }
    r.shape.reset();
    r.boxes.clear();
  }

  void buildBody(BodyRecord& r) {
    destroyBodyObjects(r, true);
    r.needsRebuild = false;
    PhysicsBody& b = *r.body;
    SceneObject& o = b.object();
    Vec3 objScale = absv(o.lossyScale());
    r.builtMass = b.mass;
    r.builtKinematic = b.isKinematic;
    r.builtCom = b.centerOfMass;
    r.builtScale = objScale;
    r.com = scale(objScale, b.centerOfMass);
    Pose pose = objectPose(o);
    r.partShapes.clear();
    if (r.parts.empty()) {
      r.shape = std::make_unique<btEmptyShape>();
    } else {
      auto compound = std::make_unique<btCompoundShape>();
      for (ColliderRecord* part : r.parts) {
        BoxCollider& c = *part->collider;
        part->built = shapeOf(c, c.size, c.center, c.isTrigger);
        r.partShapes.push_back(part->built);
        Vec3 half = scale(absv(c.size), part->built.scale) * 0.5f;
        auto box = std::make_unique<btBoxShape>(bt(half));
        Pose cp = colliderPose(c);
        Quat inv = pose.q.inverse();
        Vec3 local = inv * (cp.p - pose.p) - r.com;
        Quat localRot = (inv * cp.q).normalized();
        compound->addChildShape(btTransform(bt(localRot), bt(local)), box.get());
        r.boxes.push_back(std::move(box));
      }
      r.shape = std::move(compound);
    }
    float mass = b.isKinematic ? 0.0f : std::max(b.mass, 1e-3f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0 && !r.parts.empty()) r.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, r.shape.get(), inertia);
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    info.m_linearDamping = 0;   // drag is applied by the world, see PhysicsBody::drag
    info.m_angularDamping = 0;
    info.m_startWorldTransform = comTransform(pose, r.com);
    r.rb = std::make_unique<btRigidBody>(info);
    r.rb->setUserPointer(&r);
    r.rb->setUserIndex(kKindBody);
    if (b.isKinematic) {
      r.rb->setCollisionFlags(r.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      r.rb->setActivationState(DISABLE_DEACTIVATION);
    }
    bool isVehicle = !PhysicsAccess::wheels(b).empty();
    world->addRigidBody(r.rb.get(), isVehicle ? kGroupVehicle : kGroupBody, isVehicle ? kMaskVehicle : kMaskBody);
    if (!b.useGravity) {
      r.rb->setFlags(r.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      r.rb->setGravity(btVector3(0, 0, 0));
    }
    if (!b.isKinematic) {
      r.rb->setLinearVelocity(bt(PhysicsAccess::storedVelocity(b)));
      r.rb->setAngularVelocity(bt(PhysicsAccess::storedSpin(b)));
    }
    r.prev = r.curr = pose;
    r.writtenPos = o.localPosition();
    r.writtenRot = o.localRotation();
    if (isVehicle) buildVehicle(r);
    r.wheelsVersion = PhysicsAccess::wheelsVersion(b);
  }

  void buildVehicle(BodyRecord& r) {
    const PhysicsBody& b = *r.body;
    const SuspensionSetup& s = PhysicsAccess::suspension(b);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = s.stiffness;
    tuning.m_suspensionCompression = s.compressionDamping;
    tuning.m_suspensionDamping = s.relaxationDamping;
    tuning.m_maxSuspensionTravelCm = s.maxTravel * 100.0f;
    tuning.m_frictionSlip = s.frictionSlip;
    // The suspension force is capped per wheel; a coach needs far more than the default.
    tuning.m_maxSuspensionForce = std::max(b.mass, 1.0f) * 9.81f * 4.0f;
    r.raycaster = std::make_unique<WheelRaycaster>(broadphase.get(), &wheelRays, &ground);
    r.vehicle = std::make_unique<WheelVehicle>(tuning, r.rb.get(), r.raycaster.get());
    r.vehicle->setCoordinateSystem(0, 1, 2);
    for (const WheelSetup& w : PhysicsAccess::wheels(b)) {
      btVector3 at = bt(scale(r.builtScale, w.position) - r.com);
      btWheelInfo& wi = r.vehicle->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), s.restLength, w.radius,
                                           tuning, w.front);
      wi.m_rollInfluence = s.rollInfluence;
    }
    r.wheelsPosedAt = r.rb->getCenterOfMassTransform();
    r.wheelsFromStep = false;
    r.rb->setActivationState(DISABLE_DEACTIVATION);
    world->addAction(r.vehicle.get());
  }

  // --- one step ---

  bool shapeChanged(const BodyRecord& r) const {
    const PhysicsBody& b = *r.body;
    if (b.mass != r.builtMass || b.isKinematic != r.builtKinematic || !(b.centerOfMass == r.builtCom) ||
        PhysicsAccess::wheelsVersion(b) != r.wheelsVersion)
      return true;
    if (!(absv(b.object().lossyScale()) == r.builtScale)) return true;
    for (size_t i = 0; i < r.parts.size(); ++i) {
      const BoxCollider& c = *r.parts[i]->collider;
      if (!(shapeOf(c, c.size, c.center, c.isTrigger) == r.partShapes[i])) return true;
    }
    return false;
  }

  void teleport(BodyRecord& r) {
    SceneObject& o = r.body->object();
    Pose p = objectPose(o);
    r.rb->setWorldTransform(comTransform(p, r.com));
    r.rb->setInterpolationWorldTransform(r.rb->getWorldTransform());
    r.rb->activate(true);
    world->updateSingleAabb(r.rb.get());
    r.prev = r.curr = p;
    r.writtenPos = o.localPosition();
    r.writtenRot = o.localRotation();
  }

  bool movedByGame(const BodyRecord& r) const {
    const SceneObject& o = r.body->object();
    return !(o.localPosition() == r.writtenPos) || !(o.localRotation() == r.writtenRot);
  }

  // Nothing to place or build for any collider (the common step): one pass.
  bool collidersSettled() const {
    if (dirty) return false;
    for (BoxCollider* c : colliders) {
      const ColliderRecord* r = PhysicsAccess::record(*c);
      if (!r || r->built.trigger != c->isTrigger) return false;
      if (r->owner) continue;
      if (!r->object || c->object().poseVersion() != r->seenPose || !(c->size == r->built.size) ||
          !(c->center == r->built.center))
        return false;
    }
    return true;
  }

  void sync() {
    if (!collidersSettled()) syncColliders();
    syncBodies();
    placeGround();
  }

  void syncColliders() {
    for (BoxCollider* c : colliders) {
      ColliderRecord* r = PhysicsAccess::record(*c);
      if (r && r->built.trigger != c->isTrigger) dirty = true;
    }
    if (dirty) assignColliders();
    // Static geometry and sensors: only those whose object moved or whose box was edited.
    for (BoxCollider* c : colliders) {
      ColliderRecord& r = *PhysicsAccess::record(*c);
      if (r.owner) continue;
      const SceneObject& o = c->object();
      if (r.object && o.poseVersion() == r.seenPose && c->size == r.built.size && c->center == r.built.center &&
          c->isTrigger == r.built.trigger)
        continue;
      if (!r.object || !(shapeOf(*c, c->size, c->center, c->isTrigger) == r.built)) {
        buildStandalone(r);
      } else {
        Pose p = colliderPose(*c);
        if (!(p.p == r.placed.p) || !(p.q == r.placed.q)) {
          r.placed = p;
          r.object->setWorldTransform(btTransform(bt(p.q), bt(p.p)));
          world->moveStatic(r.object.get());
          ++r.placings;
          ++staticsVersion;
        }
      }
      r.seenPose = o.poseVersion();  // read after the pose, which it describes
    }
  }

  void syncBodies() {
    for (auto& rp : bodyRecords) {
      BodyRecord& r = *rp;
      if (!r.rb || r.needsRebuild || shapeChanged(r)) {
        buildBody(r);
        continue;
      }
      if (r.body->isKinematic) {
        Pose p = objectPose(r.body->object());
        r.rb->setWorldTransform(comTransform(p, r.com));
        world->updateSingleAabb(r.rb.get());
        r.prev = r.curr = p;
      } else if (movedByGame(r)) {
        teleport(r);
      }
    }
  }

  void placeGround() {
    ground.usable = std::none_of(bodyRecords.begin(), bodyRecords.end(), [](const auto& r) { return r->rb && !r->vehicle; });
    if (ground.builtFor == staticsVersion) return;
    ground.builtFor = staticsVersion;
    ground.clear();
    for (auto& r : colliderRecords)
      if (r->object && r->object->getUserIndex() == kKindStatic) ground.add(r->object.get(), *r->shape);
  }

  void beforeStep(float dt) {
    walkingListeners = true;
    for (size_t i = 0; i < listeners.size(); ++i)
      if (listeners[i]) listeners[i]->beforePhysicsStep(dt);
    walkingListeners = false;
    std::erase(listeners, nullptr);
    // A listener may have enabled or disabled components.
    if (dirty) sync();
    for (auto& rp : bodyRecords) {
      BodyRecord& r = *rp;
      PhysicsBody& b = *r.body;
      if (!r.rb || b.isKinematic) continue;
      float keep = std::max(0.0f, 1.0f - b.drag * dt);
      float keepSpin = std::max(0.0f, 1.0f - b.angularDrag * dt);
      r.rb->setLinearVelocity(r.rb->getLinearVelocity() * keep);
      r.rb->setAngularVelocity(r.rb->getAngularVelocity() * keepSpin);
      if (r.vehicle) {
        const auto& drive = PhysicsAccess::drive(b);
        for (int i = 0; i < r.vehicle->getNumWheels() && i < static_cast<int>(drive.size()); ++i) {
          r.vehicle->applyEngineForce(drive[static_cast<size_t>(i)].engine, i);
          // The vehicle takes its brake as the largest impulse per step.
          r.vehicle->setBrake(drive[static_cast<size_t>(i)].brake * dt, i);
          r.vehicle->setSteeringValue(drive[static_cast<size_t>(i)].steer * kDegToRad, i);
        }
      }
    }
  }

  void afterStep() {
    for (auto& rp : bodyRecords) {
      BodyRecord& r = *rp;
      if (!r.rb) continue;
      // A moving chassis' wheels are posed on it as the step left it, but only
      // when read (wheelInputs): the next step poses them again anyway. A
      // kinematic one's keep the pose they had during the step.
      if (r.vehicle) r.wheelsFromStep = r.body->isKinematic;
      if (r.body->isKinematic) continue;
      r.prev = r.curr;
      r.curr = poseFromCom(r.rb->getWorldTransform(), r.com);
      if (r.vehicle) r.wheelsPosedAt = r.rb->getCenterOfMassTransform();
    }
    findEntries();
  }

  // Whether a narrow-phase query found a point inside the other shape.
  struct Reaches : btDiscreteCollisionDetectorInterface::Result {
    bool inside = false;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
      if (depth < 0) inside = true;
    }
  };

  // Whether a body's boxes reach into a sensor's box, as the world's contact
  // test finds it: the dispatcher's compound algorithm takes the children
  // whose boxes in the body's tree meet the sensor's box in the body's frame,
  // then those whose world boxes meet the sensor's, and hands each to the
  // box-box detector, which the pair's algorithm calls only when the pair
  // needs collision. Here the same steps run without making and freeing the
  // algorithms and their manifolds for every pair at every step.
  bool reaches(const btCollisionObject& body, const btCollisionObject& sensor) {
    if (!dispatcher->needsCollision(&body, &sensor)) return false;
    const auto& compound = static_cast<const btCompoundShape&>(*body.getCollisionShape());
    const auto& box = static_cast<const btBoxShape&>(*sensor.getCollisionShape());
    const btTransform& bodyT = body.getWorldTransform();
    const btTransform& sensorT = sensor.getWorldTransform();
    btVector3 lo, hi;
    box.getAabb(bodyT.inverse() * sensorT, lo, hi);
    const btDbvtVolume local = btDbvtVolume::FromMM(lo, hi);
    btVector3 sensorLo, sensorHi;
    box.getAabb(sensorT, sensorLo, sensorHi);
    struct Children : btDbvt::ICollide {
      const btCompoundShape* compound;
      const btBoxShape* box;
      const btTransform* bodyT;
      const btTransform* sensorT;
      btVector3 sensorLo, sensorHi;
      Reaches result;
      void Process(const btDbvtNode* leaf) override {
        const int i = leaf->dataAsInt;
        const btTransform child = *bodyT * compound->getChildTransform(i);
        const auto* part = static_cast<const btBoxShape*>(compound->getChildShape(i));
        btVector3 lo, hi;
        part->getAabb(child, lo, hi);
        if (!TestAabbAgainstAabb2(lo, hi, sensorLo, sensorHi)) return;
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
        input.m_transformA = child;
        input.m_transformB = *sensorT;
        btBoxBoxDetector(part, box).getClosestPoints(input, result, nullptr);
      }
    } children;
    children.compound = &compound;
    children.box = &box;
    children.bodyT = &bodyT;
    children.sensorT = &sensorT;
    children.sensorLo = sensorLo;
    children.sensorHi = sensorHi;
    const btDbvt* tree = compound.getDynamicAabbTree();
    tree->collideTVNoStackAlloc(tree->m_root, local, treeStack, children);
    return children.result.inside;
  }

  // The records of the sensors, in record order, made again when a
  // standalone box is made or taken out.
  const std::vector<ColliderRecord*>& sensorRecords() {
    if (sensorsFor != staticsVersion) {
      sensorsFor = staticsVersion;
      sensors.clear();
      for (auto& cr : colliderRecords)
        if (cr->object && cr->object->getUserIndex() == kKindSensor) sensors.push_back(cr.get());
    }
    return sensors;
  }

  // Sensors that a body reaches into, at the poses the step has just reached:
  // what the world's contact test finds, a sensor at a time. Its broadphase
  // walk visits exactly the leaves whose box meets the body's; the sensors are
  // few, so their leaves are tested in a plain loop (the set is sorted below,
  // so their order does not matter).
  void findEntries() {
    touching.clear();
    for (auto& rp : bodyRecords) {
      if (!rp->rb || rp->parts.empty()) continue;
      btCollisionObject* body = rp->rb.get();
      btVector3 lo, hi;
      body->getCollisionShape()->getAabb(body->getWorldTransform(), lo, hi);
      const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
      for (ColliderRecord* cr : sensorRecords()) {
        btCollisionObject* sensor = cr->object.get();
        if (cr->carrier == rp->body) continue;
        if (!Intersect(static_cast<btDbvtProxy*>(sensor->getBroadphaseHandle())->leaf->volume, bounds)) continue;
        if (reaches(*body, *sensor)) touching.push_back({rp.get(), cr, rp->serial, cr->serial});
      }
    }
    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    entries.clear();
    for (const Inside& t : touching)
      if (!std::binary_search(inside.begin(), inside.end(), t))
        entries.push_back({&t.body->body->object(), &t.sensor->collider->object()});
    inside.swap(touching);
  }

  void deliverEntries() {
    // Handlers may enable or disable colliders, which edits the records; the
    // objects themselves live at least until the end of the frame.
    for (size_t e = 0; e < entries.size(); ++e) {
      deliverTriggerEnter(*entries[e].body, *entries[e].volume);
    }
    entries.clear();
  }

  void writePoses(float alpha) {
    for (auto& rp : bodyRecords) {
      BodyRecord& r = *rp;
      if (!r.rb || r.body->isKinematic) continue;
      if (movedByGame(r)) {
        teleport(r);
        continue;
      }
      SceneObject& o = r.body->object();
      Pose p = r.body->interpolate ? Pose{lerp(r.prev.p, r.curr.p, alpha), slerp(r.prev.q, r.curr.q, alpha)} : r.curr;
      o.setPosition(p.p);
      o.setRotation(p.q);
      r.writtenPos = o.localPosition();
      r.writtenRot = o.localRotation();
    }
  }
};

// Poses a wheel from its inputs on a vehicle of its own, by the very code the
// step poses a vehicle's wheels with, so that the pose is the one the real
// wheel had when the inputs were taken.
class WheelPoser {
 public:
  WheelPoser() {
    btRaycastVehicle::btVehicleTuning tuning;
    vehicle_.setCoordinateSystem(0, 1, 2);
    vehicle_.addWheel(btVector3(0, 0, 0), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.5f, 0.5f, tuning, false);
  }
  const btTransform& pose(const WheelInputs& in) {
    const Vec3* b = in.chassisBasis;
    chassis_.setWorldTransform(btTransform(btMatrix3x3(b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z, b[2].x, b[2].y, b[2].z),
                                           bt(in.chassisOrigin)));
    btWheelInfo& w = vehicle_.getWheelInfo(0);
    w.m_chassisConnectionPointCS = bt(in.mount);
    w.m_wheelDirectionCS = bt(in.down);
    w.m_wheelAxleCS = bt(in.axle);
    w.m_steering = in.steering;
    w.m_rotation = in.spin;
    w.m_raycastInfo.m_suspensionLength = in.suspension;
    vehicle_.updateWheelTransform(0, false);
    return w.m_worldTransform;
  }

 private:
  struct NoRays : btVehicleRaycaster {
    void* castRay(const btVector3&, const btVector3&, btVehicleRaycasterResult&) override { return nullptr; }
  };
  btEmptyShape shape_;
  btRigidBody chassis_{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &shape_)};
  NoRays rays_;
  btRaycastVehicle vehicle_{btRaycastVehicle::btVehicleTuning(), &chassis_, &rays_};
};

// --- the world ---

class BulletWorld final : public PhysicsWorld {
 public:
  Vec3 gravity() const override { return m.gravity; }
  void setGravity(const Vec3& g) override {
    m.gravity = g;
    m.world->setGravity(bt(g));
  }
  bool raycast(const Vec3& from, const Vec3& to, RayHit& hit) const override;
  void addStepListener(PhysicsStepListener* l) override;
  void removeStepListener(PhysicsStepListener* l) override;

  void add(PhysicsBody& b) override { m.add(&b); }
  void add(BoxCollider& c) override { m.add(&c); }
  void remove(PhysicsBody& b) override { m.remove(&b); }
  void remove(BoxCollider& c) override { m.remove(&c); }
  bool motion(const PhysicsBody& b, BodyMotion& out) const override;
  void setMotion(PhysicsBody& b, const Vec3* velocity, const Vec3* spin) override;
  WheelInputs wheelInputs(const PhysicsBody& b, int wheel) const override;
  WheelState wheelState(const WheelInputs& in) const override;

 protected:
  void simulateStep() override {
    m.sync();
    m.beforeStep(kPhysicsStep);
    m.world->stepSimulation(kPhysicsStep, 0, kPhysicsStep);
  }
  void finishStep() override {
    m.afterStep();
    m.deliverEntries();
  }
  void writePoses(float alpha) override { m.writePoses(alpha); }
  void resetWorld(bool stepped) override;

 private:
  Impl m;
  mutable WheelPoser poser_;
};

bool BulletWorld::raycast(const Vec3& from, const Vec3& to, RayHit& hit) const {
  BoxRay ray(bt(from), bt(to), kGroupQuery, kGroupStatic | kGroupBody | kGroupVehicle);
  m.world->rayTest(bt(from), bt(to), ray);
  if (!ray.hit) return false;
  hit.point = lerp(from, to, ray.best);
  hit.normal = vec(ray.normal);
  hit.distance = distance(from, to) * ray.best;
  hit.object = nullptr;
  const btCollisionObject* o = ray.hit;
  if (o->getUserIndex() == kKindBody) hit.object = &static_cast<BodyRecord*>(o->getUserPointer())->body->object();
  if (o->getUserIndex() == kKindStatic)
    hit.object = &static_cast<ColliderRecord*>(o->getUserPointer())->collider->object();
  return true;
}

void BulletWorld::addStepListener(PhysicsStepListener* l) {
  if (std::find(m.listeners.begin(), m.listeners.end(), l) == m.listeners.end()) m.listeners.push_back(l);
}
void BulletWorld::removeStepListener(PhysicsStepListener* l) {
  auto it = std::find(m.listeners.begin(), m.listeners.end(), l);
  if (it == m.listeners.end()) return;
  *it = nullptr;  // the list may be walked right now
  if (!m.walkingListeners) std::erase(m.listeners, nullptr);
}

void BulletWorld::resetWorld(bool stepped) {
  // A world that never stepped holds nothing: it is kept, not built again (a
  // second build was a tenth of a headless start).
  if (stepped || !m.bodyRecords.empty() || !m.colliderRecords.empty()) {
    m.dropAll();
    m.createWorld();
  }
  m.gravity = {0, -9.81f, 0};
  m.world->setGravity(bt(m.gravity));
  m.dirty = true;
}

bool BulletWorld::motion(const PhysicsBody& b, BodyMotion& out) const {
  const BodyRecord* r = PhysicsAccess::record(b);
  if (!r || !r->rb) return false;
  out = {vec(r->rb->getLinearVelocity()), vec(r->rb->getAngularVelocity()), r->curr.p, r->curr.q};
  return true;
}

void BulletWorld::setMotion(PhysicsBody& b, const Vec3* velocity, const Vec3* spin) {
  BodyRecord* r = PhysicsAccess::record(b);
  if (!r || !r->rb) return;
  if (velocity) r->rb->setLinearVelocity(bt(*velocity));
  if (spin) r->rb->setAngularVelocity(bt(*spin));
  r->rb->activate(true);
}

WheelInputs BulletWorld::wheelInputs(const PhysicsBody& b, int wheel) const {
  WheelInputs in;
  const BodyRecord* r = PhysicsAccess::record(b);
  if (!r || !r->vehicle || wheel < 0 || wheel >= r->vehicle->getNumWheels()) return in;
  const btWheelInfo& w = r->vehicle->getWheelInfo(wheel);
  in.present = true;
  in.grounded = w.m_raycastInfo.m_isInContact;
  in.skid = w.m_skidInfo;
  if (r->wheelsFromStep) {
    in.posed = true;
    in.position = vec(w.m_worldTransform.getOrigin());
    in.rotation = rotationOf(w.m_worldTransform);
    return in;
  }
  const btTransform& t = r->wheelsPosedAt;
  in.chassisOrigin = vec(t.getOrigin());
  for (int k = 0; k < 3; ++k) in.chassisBasis[k] = vec(t.getBasis()[k]);
  in.mount = vec(w.m_chassisConnectionPointCS);
  in.down = vec(w.m_wheelDirectionCS);
  in.axle = vec(w.m_wheelAxleCS);
  in.steering = w.m_steering;
  in.spin = w.m_rotation;
  in.suspension = w.m_raycastInfo.m_suspensionLength;
  return in;
}

WheelState BulletWorld::wheelState(const WheelInputs& in) const {
  WheelState s;
  if (!in.present) return s;
  s.present = true;
  s.grounded = in.grounded;
  s.skid = in.skid;
  if (in.posed) {
    s.position = in.position;
    s.rotation = in.rotation;
    return s;
  }
  const btTransform& t = poser_.pose(in);
  s.position = vec(t.getOrigin());
  s.rotation = rotationOf(t);
  return s;
}

// Linked in or loaded as the module, the backend makes itself known.
const bool registered = (setPhysicsBackend([]() -> PhysicsWorld* { return new BulletWorld; }), true);

}  // namespace

}  // namespace bw
