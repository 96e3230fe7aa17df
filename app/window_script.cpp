/*
 * Writes a session out as a script and plays a script back into a running one. The recorder turns
 * the frames counted between inputs into "frames N" lines. The feed loads its whole file, then
 * runs lines on each advance until one asks for frames; the caller counts those down through
 * stepped() before more lines run. Player input goes out through a callback, and lines not handled
 * here go to the runner.
 */
#include "app/window_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace window {

bool SessionRecorder::open(const std::string& path) {
  out_.open(path);
  if (!out_) return false;
  out_ << "# A session recorded in the window; replay it with: busway sim --script " << path
       << " (on the same save data as the recording started with)\n";
  return true;
}

void SessionRecorder::finish() {
  // Writes the frames still owed and clears the count, so a second call adds no further line.
  if (active() && frames_) out_ << "frames " << frames_ << '\n';
  frames_ = 0;
  if (active()) out_.flush();
}

void SessionRecorder::line(const std::string& l) {
  if (!active()) return;
  // The frames come before the input: 30 steps and then a line give "frames 30" followed by that
  // line, so a replay applies it at the same point.
  if (frames_) out_ << "frames " << frames_ << '\n';
  frames_ = 0;
  out_ << l << '\n';
  out_.flush();
}

bool ScriptFeed::open(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string l; std::getline(in, l);) lines_.push_back(l);
  return true;
}

bool ScriptFeed::fail(int lineNo, const std::string& what) {
  std::cout << "error line " << lineNo << ": " << what << '\n';
  error_ = done_ = true;
  return false;
}

// "tap X Y", "keys TEXT", "key down|up NAME", "finger down|move|up ID X Y": false
// when the line is none of them.
bool ScriptFeed::playerLine(const std::string& cmd, const std::string& l, int lineNo) {
  PlayerInput in;
  std::istringstream words(l);
  std::string skip, dir;
  if (cmd == "tap") {
    // The comma drops fail()'s false and returns true: the line was recognised, so advance() stops
    // instead of passing it to the runner.
    if (!(words >> skip >> in.x >> in.y)) return fail(lineNo, "tap X Y"), true;
  } else if (cmd == "keys") {
    in.kind = PlayerInput::Text;
    in.text = l.substr(std::min(l.size(), l.find("keys") + 5));
  } else if (cmd == "key") {
    words >> skip >> dir;
    std::getline(words >> std::ws, in.text);
    if ((dir != "down" && dir != "up") || in.text.empty()) return fail(lineNo, "key down|up NAME"), true;
    in.kind = dir == "down" ? PlayerInput::KeyDown : PlayerInput::KeyUp;
  } else if (cmd == "finger") {
    if (!(words >> skip >> dir >> in.finger >> in.x >> in.y) || (dir != "down" && dir != "move" && dir != "up"))
      return fail(lineNo, "finger down|move|up ID X Y"), true;
    in.kind = dir == "down" ? PlayerInput::FingerDown : dir == "move" ? PlayerInput::FingerMove : PlayerInput::FingerUp;
  } else {
    return false;
  }
  // Through the window's event queue: the widgets and the driving controls
  // see it as they see the mouse and keyboard.
  if (input) input(in);
  // A tap is spread over several frames, so the next line waits until it has played out.
  pendingFrames_ = in.kind == PlayerInput::Tap || in.kind == PlayerInput::Text ? 4 : 1;
  return true;
}

void ScriptFeed::advance(sim::Runner& r, std::string& screenshot) {
  if (done_ || pendingFrames_ > 0) return;
  while (next_ < lines_.size()) {
    const std::string& l = lines_[next_++];
    int lineNo = static_cast<int>(next_);
    std::istringstream ws(l);
    std::string cmd, arg;
    ws >> cmd >> arg;
    if (cmd == "frames" || cmd == "wait") {
      char* end = nullptr;
      double v = std::strtod(arg.c_str(), &end);
      if (arg.empty() || (end && *end) || !std::isfinite(v) || v < 0)
        return void(fail(lineNo, cmd + " needs a number"));
      // "frames" truncates and "wait" rounds: at 60 fps "wait 0.51" is 30.6, so 31 frames. Zero
      // falls through to the next line.
      pendingFrames_ = cmd == "frames" ? static_cast<long>(v) : std::lround(v * r.options().fps);
      if (pendingFrames_ > 0) return;
      continue;
    }
    if (playerLine(cmd, l, lineNo)) return;
    if (!r.line(l, lineNo)) {
      error_ = done_ = true;
      return;
    }
    if (cmd == "screenshot") {
      // Taken from the next frame, drawn without a step, so the trace matches `busway sim`.
      screenshot = shotRequest();
      return;
    }
    // Waits and player input never get here; the recorder counts frames itself.
    if (!cmd.empty() && cmd[0] != '#' && record) record(l);
    if (r.quit()) {
      done_ = true;
      return;
    }
  }
  done_ = true;
}

}  // namespace window
