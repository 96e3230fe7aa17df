// Helpers shared by the effects tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "tests/testing.h"

// A described field of a component, read through the class description (the
// way the runner and scene files see it).
template <class T> T describedField(bw::Component& c, const std::string& name) {
  const bw::FieldDesc* f = c.classInfo().field(name);
  EXPECT_NE(f, nullptr) << name;
  if (!f) return T{};
  bw::Value v = bw::readValue(*f->type, f->addressIn(&c));
  const T* t = std::get_if<T>(&v);
  EXPECT_NE(t, nullptr) << name;
  return t ? *t : T{};
}

// Builds an object whose components are set up before it goes live, as a
// scene load does: onCreate sees the fields already set.
class Staged {
 public:
  explicit Staged(const std::string& name, bw::SceneObject* parent = nullptr)
      : obj(bw::engine().world.create(name, parent)) {
    obj.setActive(false);
  }
  template <class T> T& add() { return obj.addComponent<T>(); }
  bw::SceneObject& live() {
    obj.setActive(true);
    return obj;
  }
  bw::SceneObject& obj;
};

// Signed yaw of a rotation about +Y, in (-180, 180].
inline float yawOf(const bw::Quat& q) {
  float y = q.eulerAngles().y;
  return y > 180 ? y - 360 : y;
}
