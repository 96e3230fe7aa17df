// Pointer input as the game reads it; the window (or the runner) feeds it.
#pragma once
#include <string_view>

namespace bw {

class PointerInput {
 public:
  // The primary button went down in this frame / is held.
  bool buttonDown() const { return down_; }
  bool buttonHeld() const { return held_; }
  // Horizontal pointer movement of this frame ("Mouse X").
  float axis(std::string_view name) const { return name == "Mouse X" ? axisX_ : 0.0f; }

  void press() { down_ = !held_; held_ = true; }
  void release() { held_ = false; }
  void move(float dx) { axisX_ += dx; }
  // The frame loop clears the per-frame parts after the frame.
  void endFrame() { down_ = false; axisX_ = 0; }
  void reset() { *this = PointerInput(); }

 private:
  bool down_ = false, held_ = false;
  float axisX_ = 0;
};

}  // namespace bw
