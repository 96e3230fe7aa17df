// Animation state machines and timelines.
#pragma once
#include <map>
#include <string>

#include "platform/core/object.h"
#include "platform/services/render.h"

namespace bw {

// Named boolean parameters; the component's enabled flag starts and stops it.
// `motion` names the procedural motion that the renderer plays ("door",
// "barrier", "wiper", "walk", ...), driven by `parameter`.
class AnimationController : public Component {
 public:
  std::string motion;
  std::string parameter;
  float speed = 1;
  void setBool(const std::string& name, bool v) { bools_[name] = v; }
  bool getBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
  }
  // Seconds the motion has run while enabled and its parameter set (or no parameter).
  float phase() const { return phase_; }
  void onFrame() override;
  static const std::vector<AnimationController*>& shown();
  void onEnable() override;
  void onDisable() override;
  ~AnimationController() override;
  static void describe(ClassBuilder<AnimationController>& c);

 private:
  std::map<std::string, bool> bools_;
  float phase_ = 0;
  ShownPlace place_;
};

// A pre-authored timeline on an object: plays while enabled, from its start.
// The timeline moves the object's first child along `offset` over `duration`.
class TimelinePlayer : public Component {
 public:
  float duration = 5;
  Vec3 offset{};
  bool playing() const { return enabled() && time_ < duration; }
  float time() const { return time_; }
  void onEnable() override;
  void onFrame() override;
  static void describe(ClassBuilder<TimelinePlayer>& c);

 private:
  float time_ = 0;
  Vec3 start_{};
  bool started_ = false;
};

}  // namespace bw
