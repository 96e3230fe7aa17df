// Small level fixtures built in code for the route controllers' tests.
#pragma once
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "flow/VehicleSelection.h"
#include "flow/levelSelection.h"
#include "packages/vehicle/driving.h"
#include "packages/paths/path.h"
#include "platform/services/physics.h"
#include "platform/core/trigger.h"
#include "tests/testing.h"

class RouteTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bw::registerPhysicsClasses();
    bw::registerPathClasses();
    bw::registerDrivingClasses();
    levelSelection::levelNo = 0;
    VehicleSelection::_index = 0;
    bw::engine().world.create("Ads").addComponent<AdsManager>();
    door.length = 0.5f;
  }

  bw::SceneObject* make(const std::string& name, bool active = true) {
    bw::SceneObject& o = bw::engine().world.create(name);
    o.setActive(active);
    return &o;
  }
  std::vector<bw::SceneObject*> makeMany(const std::string& name, int n, bool active) {
    std::vector<bw::SceneObject*> v;
    for (int i = 0; i < n; ++i) v.push_back(make(name + std::to_string(i), active));
    return v;
  }
  template <class T> T* with(const std::string& name, bool active = true) {
    return &make(name, active)->addComponent<T>();
  }
  // A channel whose clip ends, so that every play of it shows in the trace.
  bw::AudioChannel* sound(const std::string& name) {
    auto* c = with<bw::AudioChannel>(name);
    c->clip = &door;
    return c;
  }
  // The engine's delivery of a trigger entry to every component of the bus.
  static void enter(bw::SceneObject& bus, const std::string& tag) {
    bw::SceneObject& volume = bw::engine().world.create("Volume");
    volume.setTag(tag);
    bw::deliverTriggerEnter(bus, volume);
    volume.destroy();
  }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), line));
  }
  std::vector<std::string> traced(const std::string& kind) const {
    std::vector<std::string> v;
    for (auto& t : trace)
      if (t.rfind(kind + " ", 0) == 0) v.push_back(t);
    return v;
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }

  bw::SoundClip door;
};

// First frame, counted from its start, at which each named condition held.
class Timeline {
 public:
  void watch(const std::string& name, std::function<bool()> when) { rows_.push_back({name, std::move(when), -1}); }
  bool seen(const std::string& name) const { return frameOf(name) >= 0; }
  int frameOf(const std::string& name) const {
    for (auto& r : rows_)
      if (r.name == name) return r.frame;
    return -2;
  }
  // Samples now (frame 0), then after each of n frames.
  void run(const std::function<void()>& step, int n) {
    for (int f = 0; f <= n; ++f) {
      if (f > 0) step();
      for (auto& r : rows_)
        if (r.frame < 0 && r.when()) r.frame = f;
    }
  }

 private:
  struct Row {
    std::string name;
    std::function<bool()> when;
    int frame;
  };
  std::vector<Row> rows_;
};

inline int frameAt(double seconds) { return static_cast<int>(std::lround(seconds * 60)); }
