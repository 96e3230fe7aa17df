// The game in a window: SDL2, OpenGL 3.3 core (or GLES 3), Dear ImGui
// widgets, SDL2_mixer sound. The engine steps once per drawn frame.
#include "app/window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <iterator>
#include <utility>
#include <vector>

#include "app/heap_probe.h"
#include "platform/driving.h"
#include "platform/gl_renderer.h"
#include "platform/sdl_audio.h"
#include "platform/trigger.h"
#include "platform/window_input.h"
#include "platform/window_ui.h"

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct HeapMark {
  long all = 0, game = 0;
  HeapMark operator-(const HeapMark& o) const { return {all - o.all, game - o.game}; }
  HeapMark& operator+=(const HeapMark& o) {
    all += o.all;
    game += o.game;
    return *this;
  }
};

// Seconds since the process started (the kernel's clock, in its ticks), or -1.
double processAge() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start = 0;
  if (!(rest >> start)) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - static_cast<double>(start) / ticks;
}

HeapMark heapNow() { return {threadAllocations(), threadGameAllocations()}; }

bool savePng(const std::string& path, int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL rows run bottom-up; opaque alpha, whatever the framebuffer kept.
  std::vector<unsigned char> flipped(px.size());
  size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    std::copy_n(px.data() + static_cast<size_t>(h - 1 - y) * row, row, flipped.data() + static_cast<size_t>(y) * row);
    for (size_t x = 3; x < row; x += 4) flipped[static_cast<size_t>(y) * row + x] = 255;
  }
  return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

std::string stampedName(const std::string& dir) {
  std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "screenshot-%Y%m%d-%H%M%S.png", std::localtime(&t));
  return dir + "/" + buf;
}

std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The session as a script: inputs with the frames between them.
class SessionRecorder {
 public:
  bool open(const std::string& path) {
    out_.open(path);
    if (!out_) return false;
    out_ << "# A session recorded in the window; replay it with: busway sim --script " << path
         << " (on the same save data as the recording started with)\n";
    return true;
  }
  bool active() const { return out_.is_open(); }
  void stepped() { ++frames_; }
  // The frames after the last input, so that a replay runs as long.
  void finish() {
    if (active() && frames_) out_ << "frames " << frames_ << '\n';
    frames_ = 0;
  }
  void line(const std::string& l) {
    if (!active()) return;
    if (frames_) out_ << "frames " << frames_ << '\n';
    frames_ = 0;
    out_ << l << '\n';
    out_.flush();
  }

 private:
  std::ofstream out_;
  long frames_ = 0;
};

// The script, fed line by line between frames; waits become frames drawn.
class ScriptFeed {
 public:
  bool open(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string l; std::getline(in, l);) lines_.push_back(l);
    return true;
  }
  bool active() const { return !lines_.empty() || done_; }
  bool done() const { return done_; }
  int exitCode(const sim::Runner& r) const { return error_ ? 2 : r.failures() ? 1 : 0; }
  // Runs lines until one asks for frames; returns false when nothing is pending.
  void advance(sim::Runner& r, std::string& screenshot) {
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
        if (arg.empty() || (end && *end)) {
          std::cout << "error line " << lineNo << ": " << cmd << " needs a number\n";
          error_ = done_ = true;
          return;
        }
        pendingFrames_ = cmd == "frames" ? static_cast<long>(v) : std::lround(v * r.options().fps);
        if (pendingFrames_ > 0) return;
        continue;
      }
      if (cmd == "tap" || cmd == "keys") {
        // A player's own input, through the window's event queue: the widgets
        // see it as they see the mouse and keyboard.
        float x = 0, y = 0;
        if (cmd == "tap" && !(std::istringstream(l.substr(3)) >> x >> y)) {
          std::cout << "error line " << lineNo << ": tap X Y\n";
          error_ = done_ = true;
          return;
        }
        std::string text = cmd == "keys" ? l.substr(std::min(l.size(), l.find("keys") + 5)) : "";
        input(cmd, x, y, text);
        pendingFrames_ = 4;
        return;
      }
      if (!r.line(l, lineNo)) {
        error_ = done_ = true;
        return;
      }
      if (cmd == "screenshot") {
        // Taken from the next frame, drawn without a step, so the trace matches `busway sim`.
        screenshot = shotRequest();
        return;
      }
      if (!cmd.empty() && cmd[0] != '#') record(l);
      if (r.quit()) {
        done_ = true;
        return;
      }
    }
    done_ = true;
  }
  std::function<void(const std::string&, float, float, const std::string&)> input;
  std::function<void(const std::string&)> record;
  std::function<std::string()> shotRequest;
  // One frame of a pending wait was drawn.
  bool wantsStep() const { return pendingFrames_ > 0; }
  void stepped() { --pendingFrames_; }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  long pendingFrames_ = 0;
  bool done_ = false, error_ = false;
};

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
};

}  // namespace

int run(const Options& o) {
  auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    std::cerr << "busway: no display to open a window on; run `busway sim` for the headless game\n";
    return 3;
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    std::cerr << "busway: no display to open a window on (" << SDL_GetError()
              << "); run `busway sim` for the headless game\n";
    return 3;
  }
  // With no display SDL falls back to a headless driver; only a test asks for one on purpose.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string drv = driver ? driver : "";
  if (!std::getenv("SDL_VIDEODRIVER") && (drv == "offscreen" || drv == "dummy" || drv == "evdev" || drv.empty())) {
    std::cerr << "busway: no display to open a window on; run `busway sim` for the headless game\n";
    SDL_Quit();
    return 3;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  bool gles = false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* win = SDL_CreateWindow("Busway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
  SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
  if (win && !ctx) {
    // No desktop GL 3.3: a phone-class GLES 3 context runs the same shaders.
    SDL_DestroyWindow(win);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    win = SDL_CreateWindow("Busway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
    ctx = win ? SDL_GL_CreateContext(win) : nullptr;
    gles = true;
  }
  if (!ctx) {
    std::cerr << "busway: cannot open an OpenGL 3.3 window (" << SDL_GetError()
              << "); run `busway sim` for the headless game\n";
    if (win) SDL_DestroyWindow(win);
    SDL_Quit();
    return 3;
  }
  SDL_GL_MakeCurrent(win, ctx);
  bool bench = o.benchFrames > 0;
  SDL_GL_SetSwapInterval(bench ? 0 : 1);

  std::string error;
  if (!sim::setUpEngine(o.game, error)) {
    std::cerr << "busway: " << error << '\n';
    return 2;
  }
  bw::Engine& e = bw::engine();
  ScriptFeed script;
  SessionRecorder recorder;
  if (!o.script.empty() && !script.open(o.script)) {
    std::cerr << "busway: cannot read script " << o.script << '\n';
    return 2;
  }
  if (!o.record.empty() && !recorder.open(o.record)) {
    std::cerr << "busway: cannot write " << o.record << '\n';
    return 2;
  }
  // Scripts and recordings step like `busway sim`, so their traces agree.
  bool fixedStep = script.active() || recorder.active() || bench;
  e.director.setDeterministic(fixedStep);
  // A player's links open in the browser; a script's are only traced.
  e.app.setLinksOpenForReal(!script.active() && !bench);

  NullBuf nullBuf;
  std::ostream nullOut(&nullBuf);
  bool traceOut = script.active() || recorder.active();
  sim::Runner runner(o.game, traceOut ? std::cout : nullOut);
  if (!traceOut) bw::setTraceSink(nullptr);  // log lines go to stderr

  IMGUI_CHECKVERSION();
  ImGui::SetAllocatorFunctions(widgetAlloc, widgetFree);
  ImGui::CreateContext();
  bw::ui::Widgets widgets;
  widgets.init();
  ImGui_ImplSDL2_InitForOpenGL(win, ctx);
  ImGui_ImplOpenGL3_Init(gles ? "#version 300 es" : "#version 330 core");
  bw::gl::Renderer renderer;
  if (!renderer.init(gles)) {
    std::cerr << "busway: the shaders do not build on this OpenGL\n";
    return 2;
  }
  bw::sdl::MixerOutput mixer;
  if (mixer.open()) bw::setAudioOutput(&mixer);
  mixer.onVoice = [&](const std::string& words, float seconds) { widgets.caption(capitalised(words), seconds); };
  bw::input::DrivingControls controls;
  controls.loadSettings();
  auto rec = [&](const std::string& l) { recorder.line(l); };
  script.record = rec;
  // "screenshot FILE": a PNG of the window, relative to the working directory.
  std::string shotPath;
  sim::addCommand("screenshot", [&shotPath](sim::Runner&, const std::vector<std::string>&, const std::string& rest,
                                            std::string& why) {
    shotPath = rest;
    while (!shotPath.empty() && std::isspace(static_cast<unsigned char>(shotPath.back()))) shotPath.pop_back();
    if (shotPath.empty()) why = "screenshot FILE";
    return !shotPath.empty();
  });
  script.shotRequest = [&shotPath] { return std::exchange(shotPath, std::string()); };
  // A tap: the pointer moves there, presses a frame later and lets go the frame after.
  int tapStage = 0;
  float tapX = 0, tapY = 0;
  // Headless drivers give the window no mouse focus: taps place the pointer for the widgets.
  bool scriptPointer = false;
  auto mouseButton = [&](Uint32 type) {
    SDL_Event b{};
    b.type = type;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    b.button.windowID = SDL_GetWindowID(win);
    b.button.x = static_cast<int>(tapX);
    b.button.y = static_cast<int>(tapY);
    SDL_PushEvent(&b);
  };
  script.input = [&](const std::string& what, float x, float y, const std::string& text) {
    SDL_Event ev{};
    if (what == "tap") {
      SDL_WarpMouseInWindow(win, static_cast<int>(x), static_cast<int>(y));
      tapStage = 1;
      scriptPointer = true;
      tapX = x;
      tapY = y;
    } else {
      ev.type = SDL_TEXTINPUT;
      ev.text.windowID = SDL_GetWindowID(win);
      std::snprintf(ev.text.text, sizeof ev.text.text, "%s", text.c_str());
      SDL_PushEvent(&ev);
    }
  };
  if (recorder.active()) {
    widgets.setRecorder(rec);
    controls.setRecorder(rec);
  }

  const std::string dataDir = o.game.dataDir.empty() ? bw::defaultDataDir() : o.game.dataDir;
  if (bench) {
    int idx = e.director.buildIndexOf("gameplay");
    if (idx < 0 || !e.director.loadNow(idx)) {
      std::cerr << "busway: the gameplay scene does not load\n";
      return 2;
    }
    e.quality.setQualityLevel(1, true);
  } else if (!script.active()) {
    recorder.line("launch");
    runner.line("launch");
  }

  std::string fromScript, screenshotKey;
  bool running = true, background = false, firstFrameLogged = false;
  float pointerDx = 0;
  double benchCpu = 0, benchStep = 0, benchRender = 0, benchUi = 0, benchBuild = 0;
  long benchDone = 0;
  HeapMark heapStep, heapScene, heapUi;
  long heapFrames = 0;
  auto frameStart = Clock::now();
  auto benchStart = Clock::now();
  auto benchFrameStart = benchStart;
  std::vector<double> benchFrames;
  GLsync previousFrame = nullptr;
  benchFrames.reserve(static_cast<size_t>(std::max(0L, o.benchFrames)));
  const double step = 1.0 / std::max(1, o.game.fps);
  int exitCode = 0;

  while (running) {
    double cpu0 = threadSeconds();
    SDL_Event ev;
    if (tapStage == 1) mouseButton(SDL_MOUSEBUTTONDOWN);
    if (tapStage == 2) mouseButton(SDL_MOUSEBUTTONUP);
    tapStage = tapStage == 1 ? 2 : 0;
    while (SDL_PollEvent(&ev)) {
      ImGui_ImplSDL2_ProcessEvent(&ev);
      controls.handleEvent(ev);
      switch (ev.type) {
        case SDL_QUIT: running = false; break;
        case SDL_WINDOWEVENT: {
          if (script.active() || bench) break;
          bool away = background;
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) away = true;
          if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) away = false;
          if (away != background) {
            background = away;
            recorder.line(away ? "background" : "foreground");
            e.notifyBackground(away);
          }
          break;
        }
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_F11) {
            bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          } else if (ev.key.keysym.sym == SDLK_F12) {
            screenshotKey = stampedName(dataDir);
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT && !widgets.pointerCaptured() && !controls.pointerCaptured() &&
              !e.pointer.buttonHeld()) {
            recorder.line("pointer down");
            bw::trace("input", "pointer down");
            e.pointer.press();
          }
          break;
        case SDL_MOUSEBUTTONUP:
          if (ev.button.button == SDL_BUTTON_LEFT && e.pointer.buttonHeld()) {
            recorder.line("pointer up");
            bw::trace("input", "pointer up");
            e.pointer.release();
          }
          break;
        case SDL_MOUSEMOTION: pointerDx += static_cast<float>(ev.motion.xrel) * 0.1f; break;
        default: break;
      }
    }
    if (!running) break;

    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(win, &w, &h);
    const HeapMark heap0 = heapNow();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (scriptPointer) ImGui::GetIO().MousePos = ImVec2(tapX, tapY);
    ImGui::NewFrame();
    widgets.setBlocked(controls.settingsOpen());
    // The bus's on-screen controls are the window's own, drawn by `controls`.
    bw::SceneObject* driven = bw::findActiveWithTag("Player");
    bw::VehicleController* bus = driven ? driven->getComponent<bw::VehicleController>() : nullptr;
    widgets.setSkipped(bus ? bus->controls : nullptr);
    controls.setBus(bus);
    widgets.draw(w, h, renderer);
    controls.frame(w, h, widgets, ImGui::GetIO().WantTextInput);
    widgets.applyActions();
    const HeapMark heapWidgets = heapNow() - heap0;
    if (pointerDx != 0) {
      char l[48];
      std::snprintf(l, sizeof l, "pointer move %.6g", static_cast<double>(pointerDx));
      float v = std::strtof(l + 13, nullptr);
      recorder.line(l);
      bw::trace("input", l);
      e.pointer.move(v);
      pointerDx = 0;
    }

    bool doStep = !background;
    if (script.active()) {
      script.advance(runner, fromScript);
      doStep = script.wantsStep();
      if (script.done() && !script.wantsStep()) running = false;
    }
    double t0 = threadSeconds();
    const HeapMark heapStep0 = heapNow();
    if (doStep) {
      double dt = step;
      if (!fixedStep) {
        auto now = Clock::now();
        dt = std::clamp(std::chrono::duration<double>(now - frameStart).count(), 0.0, 0.1);
      }
      e.step(dt);
      if (script.active()) script.stepped();
      recorder.stepped();
    }
    frameStart = Clock::now();
    double t1 = threadSeconds();
    const HeapMark heapScene0 = heapNow();
    if (e.app.quitRequested()) running = false;

    renderer.draw(w, h);
    double tScene = threadSeconds();
    const HeapMark heapUi0 = heapNow();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    double t2 = threadSeconds();
    const HeapMark heapEnd = heapNow();
    for (std::string* shot : {&fromScript, &screenshotKey}) {
      if (shot->empty()) continue;
      if (savePng(*shot, w, h)) std::cout << "screenshot " << *shot << '\n';
      else std::cerr << "busway: cannot write " << *shot << '\n';
      shot->clear();
    }
    if (bench) {
      benchCpu += threadSeconds() - cpu0;
      benchStep += t1 - t0;
      benchRender += tScene - t1;
      benchBuild += renderer.stats().buildSeconds;
      benchUi += t2 - tScene;
      // Steady state: the first second loads textures and meshes on first sight.
      if (benchDone >= 60) {
        heapStep += heapScene0 - heapStep0;
        heapScene += heapUi0 - heapScene0;
        heapUi += heapWidgets;
        heapUi += heapEnd - heapUi0;
        ++heapFrames;
      }
      if (++benchDone >= o.benchFrames) running = false;
    }
    // An offscreen surface presents nothing, so nothing hands the frame to the
    // rasteriser or holds the game back: the flush does the one, and waiting for
    // the previous frame the other, as a double-buffered swap would. The next
    // frame's logic runs while this one is rasterised.
    GLsync frameDone = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (previousFrame) {
      glClientWaitSync(previousFrame, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      glDeleteSync(previousFrame);
    }
    previousFrame = frameDone;
    if (bench) {
      auto f1 = Clock::now();
      double frame = std::chrono::duration<double>(f1 - benchFrameStart).count();
      benchFrameStart = f1;
      if (benchDone > 60) benchFrames.push_back(frame);  // frames 61 on
    }
    SDL_GL_SwapWindow(win);
    if (!firstFrameLogged) {
      firstFrameLogged = true;
      glFinish();
      // On standard error: traces of the window and of `busway sim` stay alike.
      if (double age = processAge(); age >= 0)
        std::fprintf(stderr, "busway: first frame drawn %d ms after start\n", static_cast<int>(age * 1000 + 0.5));
    }
    if (!bench) {
      // Real time: scripts step once per 1/60 s, play keeps to the game's target
      // frame rate, whether or not the driver waits for vsync.
      int target = e.clock.targetFrameRate() > 0 ? e.clock.targetFrameRate() : 60;
      double period = fixedStep ? step : 1.0 / target;
      static auto next = Clock::now();
      next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
      auto now = Clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else if (now - next > std::chrono::milliseconds(100)) next = now;
    }
  }

  if (bench) {
    glFinish();  // the last frame counts once it is drawn
    double wall = std::chrono::duration<double>(Clock::now() - benchStart).count();
    double n = static_cast<double>(std::max(1L, benchDone));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(win, &w, &h);
    std::printf("bench: %ld frames of gameplay at quality %d (%s), %dx%d\n", benchDone, e.quality.current(),
                bw::QualitySettings::level(e.quality.current()).name, w, h);
    std::printf("bench: %.1f fps; main thread %.3f ms/frame (engine step %.3f, scene %.3f, widgets %.3f); %d drawn, "
                "%d culled, %ld triangles\n",
                n / wall, benchCpu / n * 1e3, benchStep / n * 1e3, benchRender / n * 1e3, benchUi / n * 1e3,
                renderer.stats().drawn, renderer.stats().culled, renderer.stats().triangles);
    std::sort(benchFrames.begin(), benchFrames.end());
    auto at = [&](double q) {
      return benchFrames.empty() ? 0.0 : benchFrames[static_cast<size_t>(q * static_cast<double>(benchFrames.size() - 1))];
    };
    auto over = benchFrames.end() - std::upper_bound(benchFrames.begin(), benchFrames.end(), 1.0 / 60);
    std::printf("bench: frame times after the first second: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms; "
                "%ld of %zu over 16.7 ms\n",
                at(0.5) * 1e3, at(0.95) * 1e3, at(1.0) * 1e3, static_cast<long>(over), benchFrames.size());
    // The game's own work, without the driver's: logic and physics, and the draw lists.
    std::printf("bench: own work %.3f ms/frame (engine step %.3f, draw lists %.3f)\n",
                (benchStep + benchBuild) / n * 1e3, benchStep / n * 1e3, benchBuild / n * 1e3);
    double hf = static_cast<double>(std::max(1L, heapFrames));
    auto per = [hf](long v) { return static_cast<double>(v) / hf; };
    std::printf("bench: heap allocations per frame after the first second, the game's (with the GL driver's): "
                "scene %.2f (%.2f), widgets %.2f (%.2f), engine step %.2f (%.2f)\n",
                per(heapScene.game), per(heapScene.all), per(heapUi.game), per(heapUi.all), per(heapStep.game),
                per(heapStep.all));
  }
  if (previousFrame) glDeleteSync(previousFrame);
  if (script.active()) exitCode = script.exitCode(runner);
  recorder.finish();
  e.shutdown();
  bw::setAudioOutput(nullptr);
  mixer.close();
  renderer.release();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return exitCode;
}

}  // namespace window
