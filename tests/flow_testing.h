// Fixture of the front-end tests: the real scenes on a fresh engine, with the
// ad manager that the first scene would have left behind.
#pragma once
#include <functional>

#include "ads/AdsManager.h"
#include "flow/keys.h"
#include "tests/testing.h"

class FlowTest : public EngineTest {
 protected:
  // The ad manager outlives scene loads; the menus expect one from the first scene.
  void adManager() {
    if (!AdsManager::instance) bw::engine().world.create("AdsManager").addComponent<AdsManager>();
  }
  void load(const char* scene) {
    adManager();
    int index = bw::engine().director.buildIndexOf(scene);
    ASSERT_GE(index, 0) << scene;
    ASSERT_TRUE(bw::engine().director.loadNow(index)) << scene;
  }
  // A new process on the same save data.
  void relaunch() {
    bw::engine().resetProcessState();
    trace.clear();
  }
  bw::SceneObject* obj(const char* path) {
    bw::SceneObject* o = bw::engine().world.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  bool active(const char* path) {
    bw::SceneObject* o = obj(path);
    return o && o->activeSelf();
  }
  bw::UiButton* button(const char* path) {
    bw::SceneObject* o = obj(path);
    return o ? o->getComponent<bw::UiButton>() : nullptr;
  }
  std::string text(const char* path) {
    bw::SceneObject* o = obj(path);
    auto* t = o ? o->getComponent<bw::UiText>() : nullptr;
    return t ? t->text : "<no text>";
  }
  bool click(const char* path) {
    bw::UiButton* b = button(path);
    return b && b->click() == bw::UiButton::Click::Done;
  }
  template <class T> T& live() {
    T* c = bw::engine().world.findComponent<T>();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  // A controller on an object of its own, its fields set before it is created.
  template <class T> T& makeController(const char* name, const std::function<void(T&)>& setFields) {
    bw::SceneObject& o = bw::engine().world.create(name);
    o.setActive(false);
    T& c = o.addComponent<T>();
    setFields(c);
    o.setActive(true);
    return c;
  }
  bw::SceneObject& makeObject(const std::string& name, bw::SceneObject* parent = nullptr) {
    return bw::engine().world.create(name, parent);
  }
  // Frames until the trace holds line, at most limit; -1 when it never comes.
  int framesUntil(const std::string& line, int limit) {
    for (int i = 0; i <= limit; ++i) {
      if (traced(line)) return i;
      frames(1);
    }
    return -1;
  }
  size_t count(const std::string& line) const { return static_cast<size_t>(std::count(trace.begin(), trace.end(), line)); }
  bw::KeyValueStore& store() { return bw::engine().store; }
};
