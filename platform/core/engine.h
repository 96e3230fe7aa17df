// The engine: one instance per process, holding every service the game uses.
#pragma once
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/services/anim.h"
#include "platform/services/app.h"
#include "platform/core/assets.h"
#include "platform/services/audio.h"
#include "platform/core/clock.h"
#include "platform/core/delayed.h"
#include "platform/core/director.h"
#include "platform/core/framelist.h"
#include "platform/services/input.h"
#include "platform/core/log.h"
#include "platform/core/mainloop.h"
#include "platform/core/random.h"
#include "platform/services/render.h"
#include "platform/core/sequence.h"
#include "platform/services/store.h"
#include "platform/services/ui.h"
#include "platform/core/world.h"

namespace bw {

class Engine {
 public:
  GameClock clock;
  KeyValueStore store;
  AssetLibrary assets;
  World world;
  FrameList frames;
  SequenceRunner sequences;
  DelayedCalls delayed;
  SceneDirector director;
  AppServices app;
  RandomSource random;
  PointerInput pointer;
  RenderEnvironment environment;
  QualitySettings quality;
  float masterVolume = 1;

  // Reads the build list and names content/ to the assets, which are read at
  // their first look-up; false with errors printed.
  bool init(const std::string& contentDir);
  const std::string& contentDir() const { return contentDir_; }

  // One frame, in this order:
  //   1. the clock advances; queued log lines are written;
  //   2. callbacks posted since the last frame (the SDKs' completions and events);
  //   3. the frame services, in FrameService order: physics (whole steps of
  //      scaled time, then trigger entries), the ad network's clock, analytics jobs;
  //   4. audio channels advance;
  //   5. the per-frame steps of enabled components, in creation order;
  //   6. delayed calls that are due, then sequences that are due;
  //   7. requested scene loads, then destroys (the safe point).
  void step(double unscaledDt);
  // The application goes to the background (true) or returns (false).
  // Pending store writes are saved on the way out.
  void notifyBackground(bool paused);
  // Saves pending writes; called when the game quits.
  void shutdown();

  // Every class-wide value back to its start value, the scene unloaded, the
  // clock and services at their start: a fresh process without a new process.
  void resetProcessState();

 private:
  std::string contentDir_;
};

Engine& engine();

// Calls an operation of c by its exact name; an unknown name is an error line.
Value callByName(Component& c, std::string_view op, const Value* arg = nullptr);

// Engine-internal access to object and component state.
struct EngineAccess {
  static void goLive(SceneObject& o, SceneObject* parent);
  static void setActiveQuietly(SceneObject& o, bool on) { o.activeSelf_ = on; }
  static void setEnabledQuietly(Component& c, bool on) { c.enabled_ = on; }
  // A component made from its class's own description: attach need not look the class up.
  static void describeAs(Component& c, const ClassInfo& info) {
    if (std::type_index(typeid(c)) == info.type) c.info_ = &info;
  }
  static void link(SceneObject& child, SceneObject& parent) {
    child.parent_ = &parent;
    parent.children_.push_back(&child);
    child.moved();
  }
  static void activateScene(const std::vector<SceneObject*>& inFileOrder);
  static void finish(SceneObject& o);
  static bool finished(const SceneObject& o) { return o.finished_; }
  // Unlinks every child marked for destroy.
  static void dropDoomedChildren(SceneObject& parent);
  static uint64_t order(const Component& c) { return c.order_; }
  static uint32_t& frameSlot(Component& c) { return c.frameSlot_; }
  static Sequence::promise_type*& sequences(Component& c) { return c.sequences_; }
  static Sequence::promise_type* sequences(const Component& c) { return c.sequences_; }
  static uint32_t& delayedTable(Component& c) { return c.delayedTable_; }
  static uint32_t delayedTable(const Component& c) { return c.delayedTable_; }
};

}  // namespace bw
