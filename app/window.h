// The game in a window (SDL2 + OpenGL); absent from headless builds.
#pragma once
#include "app/sim.h"

namespace window {
struct Options {
  sim::Options game;
  std::string script;   // run a script at real time in the window
  std::string record;   // write the player's session as a script
  long benchFrames = 0;
  int benchQuality = 1;   // a level, or -1 for Auto
  bool benchDrive = false;  // the bench measures the autopilot's drive, not the level's opening
  bool benchShading = false;  // the bench counts each pass's fragment shader invocations
  int width = 0, height = 0;  // the window's size (0: 1280x720)
  bool fullscreen = false;
};
// Returns the exit code; prints one line and returns 3 when there is no display.
int run(const Options& o);
}  // namespace window
