// Small value types of the engine: vectors, colours and unit quaternions.
// Rotations follow the engine's convention: Euler angles in degrees, applied
// in the order Z, then X, then Y (yaw outermost), left-handed, +Y up, +Z forward.
#pragma once
#include <algorithm>
#include <cmath>

namespace bw {

constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 1.0f / 57.29578f;

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  friend bool operator==(const Vec3&, const Vec3&) = default;
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // A length of 1e-12 or less gives the zero vector instead of a huge quotient; lookRotation tests
  // for that result.
  Vec3 normalized() const { float m = magnitude(); return m > 1e-12f ? *this / m : Vec3{}; }
};

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the operands sets the sign: up {0, 1, 0} with forward {0, 0, 1} gives right, {1, 0,
// 0}.
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(const Vec3& a, const Vec3& b) { return (a - b).magnitude(); }

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend bool operator==(const Quat&, const Quat&) = default;

  static Quat identity() { return {}; }
  // The axis may have any length but zero. Quaternions hold half the angle: 90 degrees about {0,
  // 1, 0} gives y = w = 0.707.
  static Quat angleAxis(float degrees, const Vec3& axis) {
    Vec3 n = axis.normalized();
    float h = degrees * kDegToRad * 0.5f, s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }
  // Z first, then X, then Y.
  static Quat euler(const Vec3& deg) {
    return angleAxis(deg.y, {0, 1, 0}) * angleAxis(deg.x, {1, 0, 0}) * angleAxis(deg.z, {0, 0, 1});
  }
  // The product turns by q first and by this one second, so swapping the operands changes the
  // result.
  Quat operator*(const Quat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w,
            w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates without building a matrix, which holds only for a unit quaternion. For 90 degrees
  // about +Y and v = {0, 0, 1}, t is {1.414, 0, 0}; t * w adds {1, 0, 0} and the last cross
  // product adds {0, 0, -1}, which leaves {1, 0, 0}.
  Vec3 operator*(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
  // The conjugate, which equals the inverse only at unit length.
  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    return m > 1e-12f ? Quat{x / m, y / m, z / m, w / m} : Quat{};
  }
  // Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const {
    Quat q = normalized();
    float sinx = 2.0f * (q.w * q.x - q.y * q.z);
    // Rounding can push the sine just past 1, where asin would return NaN.
    sinx = std::clamp(sinx, -1.0f, 1.0f);
    float ax = std::asin(sinx);
    float ay, az;
    // Reached within about 0.26 degrees of straight up or down, where the y and z turns share one
    // axis and cannot be told apart. At x = 90, y = 30 and z = 10 come back as y = 20 and z = 0:
    // the same rotation in other angles.
    if (std::fabs(sinx) > 0.99999f) {  // gimbal lock: fold z into y
      ay = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
      az = 0;
    } else {
      ay = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
      az = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    // fmod keeps the sign, so -90 becomes 270. A tiny negative such as -0.000001 rounds to exactly
    // 360 once 360 is added, and the last test turns that into 0.
    auto wrap = [](float d) { d = std::fmod(d, 360.0f); if (d < 0) d += 360.0f; return d >= 360.0f ? 0.0f : d; };
    return {wrap(ax * kRadToDeg), wrap(ay * kRadToDeg), wrap(az * kRadToDeg)};
  }
  Vec3 forward() const { return *this * Vec3{0, 0, 1}; }
  Vec3 up() const { return *this * Vec3{0, 1, 0}; }
  Vec3 right() const { return *this * Vec3{1, 0, 0}; }
};

inline float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Spherical interpolation along the shorter arc, t clamped to [0, 1].
inline Quat slerp(const Quat& a, Quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float c = dot(a, b);
  // b and -b are the same rotation; a negative dot product means that the blend would go the long
  // way round, so b is flipped.
  if (c < 0) { b = {-b.x, -b.y, -b.z, -b.w}; c = -c; }
  // For nearly equal rotations sin(th) approaches zero and the division below loses its precision,
  // so a straight blend, normalised, takes its place.
  if (c > 0.9995f) {
    Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    return r.normalized();
  }
  float th = std::acos(c), s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// Turns +Z onto forward and keeps +Y as near to up as that allows. A zero forward gives the
// identity.
inline Quat lookRotation(const Vec3& forward, const Vec3& up = {0, 1, 0}) {
  Vec3 f = forward.normalized();
  if (f.sqrMagnitude() < 1e-12f) return {};
  Vec3 r = cross(up, f).normalized();
  // With forward parallel to up the cross product vanishes and leaves right undefined, so the x
  // axis stands in.
  if (r.sqrMagnitude() < 1e-12f) r = {1, 0, 0};
  Vec3 u = cross(f, r);
  // rotation matrix columns r, u, f -> quaternion
  float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  // The trace is 4w² - 1, so a positive one means |w| is above one half. Otherwise the largest
  // diagonal entry picks the largest of x, y and z. Either way s is four times the chosen
  // component and at least about 2, so no division is by a value near zero. Forward {0, 0, -1} has
  // trace -1 and takes the m11 branch with s = 4, giving {0, 1, 0, 0}, a half turn about y.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

}  // namespace bw
