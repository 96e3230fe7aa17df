// One session of the game in a window, advanced by a host one frame at a
// time: the desktop's loop, or the browser's animation frame.
#pragma once
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "app/window.h"
#include "app/window_bench.h"
#include "app/window_script.h"
#include "platform/gl/gl_renderer.h"
#include "platform/services/quality_auto.h"
#include "platform/sdl/window_input.h"
#include "platform/widgets/window_ui.h"

union SDL_Event;

namespace window {

class Window;

class Session {
 public:
  Session(Window& w, const Options& o);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The engine, the script, the recording, the renderer and the sound; false
  // with the exit code and the reason when one of them cannot start.
  bool start(int& code, std::string& why);
  // One frame: events, widgets, the engine's step, the draw, the hand-over to
  // the screen. False once the session is over (quit, script done, bench done).
  bool step();
  // Once the last frame is in: the bench's report, the recording's end.
  void finish();
  int exitCode() const;
  // Seconds a real-time host gives each frame; 0 for as fast as it can.
  double period() const;
  // The application leaves the screen or returns (a minimised window, a hidden page).
  void setBackground(bool away);
  const bw::KeyValueStore& store() const;

 private:
  void events();
  void handle(const SDL_Event& ev);
  void widgetsFrame(int w, int h, FrameWork& work);
  void present(int w, int h);
  void scriptInput(const PlayerInput& in);
  void mouseButton(unsigned type);
  void quality();
  bool benchDriveLeadIn(std::string& why);
  void closeInterstitial();
  void fullScreen();

  struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
  };

  Window& win_;
  Options o_;
  NullBuf nullBuf_;
  std::ostream nullOut_{&nullBuf_};
  std::unique_ptr<sim::Runner> runner_;
  ScriptFeed script_;
  SessionRecorder recorder_;
  bw::ui::Widgets widgets_;
  bw::gl::Renderer renderer_;
  bw::input::DrivingControls controls_;
  Bench bench_;
  bool shadingCounted_ = false;  // the bench counts the rasteriser's pixel work
  bool engineUp_ = false, soundLate_ = false, running_ = true, background_ = false, firstFrameLogged_ = false, fixedStep_ = false;
  std::string dataDir_, shotPath_, fromScript_, screenshotKey_;
  // A tap: the pointer moves there, presses a frame later and lets go the frame after.
  int tapStage_ = 0;
  float tapX_ = 0, tapY_ = 0;
  // Headless drivers give the window no mouse focus: taps place the pointer for the widgets.
  bool scriptPointer_ = false;
  float pointerDx_ = 0;
  double fixedDt_ = 1.0 / 60;
  std::chrono::steady_clock::time_point frameStart_ = std::chrono::steady_clock::now();
  void* previousFrame_ = nullptr;  // the fence of the frame in flight
  // Graphics quality: Auto's ladder, the tier it started from, the level it set.
  bw::AutoQuality auto_;
  int autoTier_ = -1;
  int fullSeen_ = -1;  // the full-screen choice last applied (-1: none yet)
  double lastCost_ = 0;  // the last frame's time in step(), the host's wait left out
  long autoSettledFrame_ = 0, frames_ = 0;
  std::chrono::steady_clock::time_point benchStart_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point autoSettledAt_ = std::chrono::steady_clock::now();
};

}  // namespace window
