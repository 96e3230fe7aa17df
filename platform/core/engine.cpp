/*
 * Drives the services through start, frame, pause and reset, and takes scene objects from linking
 * to their last hook. A frame runs component steps, then delayed calls and sequences, and leaves
 * scene changes and destroys to the end, so objects marked on the way outlast the code that still
 * uses them. Flags on each component record which hooks it has had, so that teardown answers only
 * those.
 */
#include "platform/core/engine.h"

#include <cstdio>

namespace bw {

namespace {
// Made apart from the look-up, which every component's frame calls: with the
// constructor inlined, each call saved and restored six registers.
[[gnu::noinline, gnu::cold]] Engine& makeEngine() {
  static Engine e;
  return e;
}
}  // namespace

Engine& engine() {
  // Bound by the first call, which builds the engine; later calls only test the guard.
  static Engine& e = makeEngine();
  return e;
}

bool Engine::init(const std::string& contentDir) {
  contentDir_ = contentDir;
  markMainThread();
  std::vector<std::string> errors;
  assets.open(contentDir);
  const bool ok = director.init(contentDir, errors);
  for (auto& e : errors) logError(e);
  return ok;
}

void Engine::step(double dt) {
  clock.advance(dt);
  flushQueuedLog();
  runPostedCallbacks();
  runFrameTickers(dt);
  AudioChannel::advanceAll(dt);
  // A component whose object was marked earlier in the frame still exists here, but its step is
  // skipped.
  frames.run([](Component& c) {
    if (!c.object().pendingDestroy()) c.onFrame();
  });
  delayed.runDue(clock.time());
  sequences.resumeDue(clock.time(), clock.frame());
  director.applyPending();
  world.destroyPending();
  pointer.endFrame();
}

void Engine::notifyBackground(bool paused) {
  if (paused) store.save();
  trace("app", paused ? "background" : "foreground");
  auto& objects = world.objects();
  // Sizes are read again at each turn, so a hook may add objects or components during the walk.
  for (size_t i = 0; i < objects.size(); ++i) {
    auto& comps = objects[i]->components();
    for (size_t k = 0; k < comps.size(); ++k) comps[k]->onApplicationPause(paused);
  }
}

void Engine::shutdown() { store.save(); }

void Engine::resetProcessState() {
  world.clear();
  frames.clear();
  sequences.clear();
  delayed.clear();
  Registry::get().resetClassWide();
  clock.reset();
  environment = RenderEnvironment();
  quality = QualitySettings();
  masterVolume = 1;
  pointer.reset();
  random.setSeed(1);
  // The device's memory size is carried over the reset of the app services.
  int memory = app.deviceMemoryMB();
  app.reset();
  app.setDeviceMemoryMB(memory);
  director.reset();
  runResetHooks();
}

Value callByName(Component& c, std::string_view op, const Value* arg) {
  const OpDesc* d = c.classInfo().op(op);
  if (!d) {
    logError(c.classInfo().name + " on " + c.object().path() + ": no operation named \"" + std::string(op) + "\"");
    return {};
  }
  return d->call(c, arg);
}

// Linked first, because activity comes from the parent; a root counts as having an active one.
void EngineAccess::goLive(SceneObject& o, SceneObject* parent) {
  if (parent) link(o, *parent);
  o.live_ = true;
  o.refreshActive(parent ? parent->activeInHierarchy_ : true, true);
  if (parent && parent->pendingDestroy()) o.destroy();  // made under a doomed parent, it goes with it
}

// Every object is live and its activity settled before the first hook runs, so onCreate can look
// at objects later in the list.
void EngineAccess::activateScene(const std::vector<SceneObject*>& objs) {
  for (auto* o : objs) o->live_ = true;
  for (auto* o : objs)
    if (!o->parent_) o->refreshActive(true, false);
  for (auto* o : objs) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      // A hook may deactivate its own object, which leaves the remaining components uncreated for
      // now.
      if (!o->activeInHierarchy_) break;
      Component& c = *o->components_[i];
      if (!c.created_) {
        c.created_ = true;
        c.onCreate();
      }
      if (c.enabled_ && !c.hookEnabled_ && o->activeInHierarchy_) c.deliverEnable();
    }
  }
}

// Sequences and delayed calls are stopped after the hooks, so ones started in a hook go too.
void EngineAccess::finish(SceneObject& o) {
  o.finished_ = true;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.hookEnabled_) c.deliverDisable();
    if (c.created_) c.onDestroy();
    engine().sequences.stopAll(&c);
    engine().delayed.cancelAll(&c);
  }
}

void EngineAccess::dropDoomedChildren(SceneObject& parent) {
  parent.children_.eraseIf([](SceneObject* c) {
    if (!c->pendingDestroy()) return false;
    c->parent_ = nullptr;
    c->moved();
    return true;
  });
}

}  // namespace bw
