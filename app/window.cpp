// The game in a window: SDL2, OpenGL 3.3 core (or GLES 3), Dear ImGui
// widgets, SDL2_mixer sound. The engine steps once per drawn frame; the host
// here is the desktop's loop, or the browser's animation frame.
#include "app/window.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "app/window_context.h"
#include "app/window_frame.h"

#ifdef __EMSCRIPTEN__
#include "app/window_web.h"
#endif

namespace window {

namespace {

// Opens the window and starts the session in it; null with the exit code when either fails.
std::unique_ptr<Session> start(Window& win, const Options& o, int& code) {
  std::string why;
  if (!win.open(o.fullscreen, o.benchFrames <= 0, why)) {
    std::cerr << "busway: " << why << "; run `busway sim` for the headless game\n";
    code = 3;
    return nullptr;
  }
  auto s = std::make_unique<Session>(win, o);
  if (!s->start(code, why)) {
    std::cerr << "busway: " << why << '\n';
    return nullptr;
  }
  return s;
}

// Keeps to the session's frame period on the steady clock.
class Pacer {
 public:
  void wait(double period) {
    using Clock = std::chrono::steady_clock;
    if (period <= 0) return;
    next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
    auto now = Clock::now();
    if (next_ > now) std::this_thread::sleep_until(next_);
    else if (now - next_ > std::chrono::milliseconds(100)) next_ = now;
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

}  // namespace

int run(const Options& o) {
#ifdef __EMSCRIPTEN__
  return web::run(o, start);
#else
  int code = 0;
  Window win;
  std::unique_ptr<Session> session = start(win, o, code);
  if (!session) return code;
  Pacer pacer;
  while (session->step()) pacer.wait(session->period());
  session->finish();
  return session->exitCode();
#endif
}

}  // namespace window
