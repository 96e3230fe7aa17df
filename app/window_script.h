// A window script fed between frames, and the window's session recorded as a
// script that `busway sim` replays.
#pragma once
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/sim.h"

namespace window {

// The session as a script: inputs with the frames between them.
class SessionRecorder {
 public:
  bool open(const std::string& path);
  bool active() const { return out_.is_open(); }
  void stepped() { ++frames_; }
  // The frames after the last input, so that a replay runs as long.
  void finish();
  void line(const std::string& l);

 private:
  std::ofstream out_;
  long frames_ = 0;
};

// A player's own input that a window script makes through the event queue.
struct PlayerInput {
  enum Kind { Tap, Text, KeyDown, KeyUp, FingerDown, FingerMove, FingerUp } kind = Tap;
  float x = 0, y = 0;
  long long finger = 0;  // the finger's id
  std::string text;  // typed text, or a key's name
};

// The script, fed line by line between frames; waits become frames drawn.
class ScriptFeed {
 public:
  bool open(const std::string& path);
  bool active() const { return !lines_.empty() || done_; }
  bool done() const { return done_; }
  int exitCode(const sim::Runner& r) const { return error_ ? 2 : r.failures() ? 1 : 0; }
  // Runs lines until one asks for frames (a wait, a screenshot, player input).
  void advance(sim::Runner& r, std::string& screenshot);
  // A frame of a pending wait is due; it was drawn.
  bool wantsStep() const { return pendingFrames_ > 0; }
  void stepped() { --pendingFrames_; }

  std::function<void(const PlayerInput&)> input;
  std::function<void(const std::string&)> record;
  std::function<std::string()> shotRequest;

 private:
  bool playerLine(const std::string& cmd, const std::string& l, int lineNo);
  bool fail(int lineNo, const std::string& what);
  std::vector<std::string> lines_;
  size_t next_ = 0;
  long pendingFrames_ = 0;
  bool done_ = false, error_ = false;
};

}  // namespace window
