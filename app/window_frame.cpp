#include "app/window_frame.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <utility>
#include <vector>

#include "app/window_context.h"
#include "platform/services/audio.h"
#include "platform/services/player_settings.h"
#include "platform/widgets/window_settings.h"
#include "packages/sdk/adsdk.h"
#include "packages/vehicle/driving.h"
#include "platform/core/trigger.h"

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

// Game seconds the bench plays the launch scene before the level: past the ad
// manager's start-up loads (its last comes six seconds in).
constexpr double kLaunchSeconds = 10;

// Sound opened late: what already plays is handed to it where it has got to.
void openSoundLate(Window& win) {
  if (!win.openSound()) return;
  bw::AudioOutput& out = win.mixer();
  out.master(bw::MasterVolume::get());
  for (auto& obj : bw::engine().world.objects())
    for (auto& c : obj->components())
      if (auto* ch = dynamic_cast<bw::AudioChannel*>(c.get()); ch && ch->isPlaying()) {
        out.start(*ch, ch->position());
        out.volume(*ch);
      }
}

// Returns once everything asked of the GPU is drawn. A browser's finish only
// flushes; reading a pixel back waits for the frame.
void waitUntilDrawn() {
  if (!kBrowser) return glFinish();
  unsigned char px[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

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

// The bus whose on-screen controls the window draws itself.
bw::VehicleController* drivenBus() {
  bw::SceneObject* driven = bw::findActiveWithTag("Player");
  return driven ? driven->getComponent<bw::VehicleController>() : nullptr;
}

}  // namespace

Session::Session(Window& w, const Options& o) : win_(w), o_(o), bench_(o.benchFrames) {}

Session::~Session() {
  if (previousFrame_) glDeleteSync(static_cast<GLsync>(previousFrame_));
  recorder_.finish();
  if (engineUp_) bw::engine().shutdown();
  renderer_.release();
}

bool Session::start(int& code, std::string& why) {
  code = 2;
  if (!sim::setUpEngine(o_.game, why)) return false;
  engineUp_ = true;
  bw::Engine& e = bw::engine();
  if (!o_.script.empty() && !script_.open(o_.script)) return why = "cannot read script " + o_.script, false;
  if (!o_.record.empty() && !recorder_.open(o_.record)) return why = "cannot write " + o_.record, false;
  // Scripts and recordings step like `busway sim`, so their traces agree.
  fixedStep_ = script_.active() || recorder_.active() || bench_.active();
  fixedDt_ = 1.0 / std::max(1, o_.game.fps);
  e.director.setDeterministic(fixedStep_);
  // A player's links open in the browser; a script's are only traced.
  e.app.setLinksOpenForReal(!script_.active() && !bench_.active());
  bool traceOut = script_.active() || recorder_.active();
  runner_ = std::make_unique<sim::Runner>(o_.game, traceOut ? std::cout : nullOut_);
  if (!traceOut) bw::setTraceSink(nullptr);  // log lines go to stderr

  if (o_.width > 0 && o_.height > 0) SDL_SetWindowSize(win_.sdl(), o_.width, o_.height);
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  widgets_.init();
  if (!renderer_.init(win_.gles())) return why = "the shaders do not build on this OpenGL", false;
  // A browser plays no sound before the player's first touch: its clips are
  // rendered once the first frame is on screen, not before it.
  if (!kBrowser) win_.openSound();
  win_.mixer().onVoice = [this](const std::string& words, float seconds) {
    widgets_.caption(capitalised(words), seconds);
  };
  controls_.loadSettings();
  // A --fullscreen run stays so; otherwise the stored choice applies from the first frame.
  fullSeen_ = o_.fullscreen || bench_.active() ? bw::playerSettings().fullScreen : -1;
  auto rec = [this](const std::string& l) { recorder_.line(l); };
  script_.record = rec;
  // "screenshot FILE": a PNG of the window, relative to the working directory.
  sim::addCommand("screenshot", [this](sim::Runner&, const std::vector<std::string>&, const std::string& rest,
                                      std::string& error) {
    shotPath_ = rest;
    while (!shotPath_.empty() && std::isspace(static_cast<unsigned char>(shotPath_.back()))) shotPath_.pop_back();
    if (shotPath_.empty()) error = "screenshot FILE";
    return !shotPath_.empty();
  });
  script_.shotRequest = [this] { return std::exchange(shotPath_, std::string()); };
  // "expect-layout": the frame just drawn keeps the layout's rules (each fault fails).
  sim::addCommand("expect-layout", [this](sim::Runner& r, const std::vector<std::string>& w, const std::string&, std::string& error) {
    if (w.size() != 1) return error = "expect-layout takes nothing", false;
    for (const std::string& f : widgets_.layoutFaults()) r.fail("layout: " + f);
    return true;
  });
  script_.input = [this](const PlayerInput& in) { scriptInput(in); };
  if (recorder_.active()) {
    widgets_.setRecorder(rec);
    controls_.setRecorder(rec);
  }

  dataDir_ = o_.game.dataDir.empty() ? bw::defaultDataDir() : o_.game.dataDir;
  if (bench_.active()) {
    // The launch scene first, played through its start-up as a player's is
    // before any level: what it keeps across loads (the ad manager, its ads
    // loaded) is there in the level as when a player reaches it.
    int idx = e.director.buildIndexOf("gameplay");
    if (idx < 0) return why = "the gameplay scene is not in the build list", false;
    if (!e.director.loadNow(0)) return why = "the launch scene does not load", false;
    runner_->seconds(kLaunchSeconds);
    closeInterstitial();  // the launch's
    if (!e.director.loadNow(idx)) return why = "the gameplay scene does not load", false;
    e.quality.setQualityLevel(o_.benchQuality < 0 ? e.quality.current() : o_.benchQuality, true);
    quality();
    if (o_.benchDrive && !benchDriveLeadIn(why)) return false;
    // Counting slows the software rasteriser: only when asked, in a run of its own.
    shadingCounted_ = o_.benchShading && renderer_.countShading();
    bench_.begin();
    benchStart_ = Clock::now();
  } else if (!script_.active()) {
    recorder_.line("launch");
    runner_->line("launch");
  }
  code = 0;
  return true;
}

// As a player closes one, if one is on screen.
void Session::closeInterstitial() {
  if (bw::adSdk().fullScreenOnScreen()) runner_->line("ad close");
}

// The bench's drive: past the opening as a player leaves it (skip, start the
// engine) with the autopilot at the wheel, stepped without drawing until the
// passengers have boarded and the driving controls show.
bool Session::benchDriveLeadIn(std::string& why) {
  runner_->frames(1);
  if (!runner_->line("click /Canvas/Hud/Skip")) return why = "the bench's drive: no skip button in the level's opening", false;
  runner_->seconds(0.5);
  closeInterstitial();  // the skip's
  if (!runner_->line("click /Canvas/StartEngine") || !runner_->line("drive auto"))
    return why = "the bench's drive: the engine does not start or the bus has no autopilot", false;
  for (double t = 0; t < 120; t += fixedDt_) {
    if (bw::VehicleController* bus = drivenBus(); bus && bus->controls && bus->controlsActive()) {
      closeInterstitial();
      return true;
    }
    runner_->frames(1);
  }
  return why = "the bench's drive: the driving controls did not show within 120 s", false;
}

// Before each draw: the player's level, or Auto following the time the frames
// take. Auto starts from the level a scene set (the device tier, at a level's
// start) and keeps its place across scenes while the tier stays the same.
void Session::quality() {
  bw::Engine& e = bw::engine();
  int choice = bench_.active() ? o_.benchQuality : bw::storedQualityChoice();
  // The renderer draws at the choice; the game's own quality stays as its rules set it.
  if (choice != bw::kQualityAuto) {
    renderer_.setDrawLevel(choice);
    renderer_.setResolutionScale(1);
    return;
  }
  int tier = e.quality.current();
  if (tier != autoTier_) {
    auto_.start(tier);
    autoTier_ = tier;
    autoSettledFrame_ = frames_;
    autoSettledAt_ = Clock::now();
  } else if (lastCost_ > 0 && auto_.frame(lastCost_)) {
    autoSettledFrame_ = frames_;
    autoSettledAt_ = Clock::now();
  }
  renderer_.setDrawLevel(auto_.level());
  renderer_.setResolutionScale(auto_.resolutionScale());
}

// The player's full-screen choice (F11, the settings), applied when it changes.
void Session::fullScreen() {
  int want = bw::playerSettings().fullScreen ? 1 : 0;
  if (want == fullSeen_) return;
  fullSeen_ = want;
  if ((want == 1) != win_.fullscreen()) win_.setFullscreen(want == 1);
}

void Session::mouseButton(unsigned type) {
  SDL_Event b{};
  b.type = type;
  b.button.button = SDL_BUTTON_LEFT;
  b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  b.button.windowID = SDL_GetWindowID(win_.sdl());
  b.button.x = static_cast<int>(tapX_);
  b.button.y = static_cast<int>(tapY_);
  SDL_PushEvent(&b);
}

void Session::scriptInput(const PlayerInput& in) {
  SDL_Event ev{};
  if (in.kind == PlayerInput::Tap) {
    SDL_WarpMouseInWindow(win_.sdl(), static_cast<int>(in.x), static_cast<int>(in.y));
    tapStage_ = 1;
    scriptPointer_ = true;
    tapX_ = in.x;
    tapY_ = in.y;
  } else if (in.kind == PlayerInput::Text) {
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = SDL_GetWindowID(win_.sdl());
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", in.text.c_str());
    SDL_PushEvent(&ev);
  } else if (in.kind == PlayerInput::FingerDown || in.kind == PlayerInput::FingerMove || in.kind == PlayerInput::FingerUp) {
    // As a touchscreen reports it: a fraction of the window.
    int w = 0, h = 0;
    win_.drawableSize(w, h);
    ev.type = in.kind == PlayerInput::FingerDown ? SDL_FINGERDOWN : in.kind == PlayerInput::FingerMove ? SDL_FINGERMOTION : SDL_FINGERUP;
    ev.tfinger.touchId = 1;
    ev.tfinger.fingerId = in.finger;
    ev.tfinger.x = in.x / static_cast<float>(std::max(1, w));
    ev.tfinger.y = in.y / static_cast<float>(std::max(1, h));
    ev.tfinger.pressure = in.kind == PlayerInput::FingerUp ? 0.0f : 1.0f;
    ev.tfinger.windowID = SDL_GetWindowID(win_.sdl());
    SDL_PushEvent(&ev);
  } else {
    ev.type = in.kind == PlayerInput::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = SDL_GetWindowID(win_.sdl());
    ev.key.state = in.kind == PlayerInput::KeyDown ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = SDL_GetScancodeFromName(in.text.c_str());
    ev.key.keysym.sym = SDL_GetKeyFromScancode(ev.key.keysym.scancode);
    SDL_PushEvent(&ev);
  }
}

void Session::setBackground(bool away) {
  // A script or the bench runs on whatever the window's focus does.
  if (away == background_ || script_.active() || bench_.active()) return;
  background_ = away;
  recorder_.line(away ? "background" : "foreground");
  bw::engine().notifyBackground(away);
}

void Session::handle(const SDL_Event& ev) {
  bw::Engine& e = bw::engine();
  switch (ev.type) {
    case SDL_QUIT: running_ = false; break;
    case SDL_WINDOWEVENT: {
      bool away = background_;
      auto w = ev.window.event;
      if (w == SDL_WINDOWEVENT_MINIMIZED || w == SDL_WINDOWEVENT_FOCUS_LOST || w == SDL_WINDOWEVENT_HIDDEN) away = true;
      if (w == SDL_WINDOWEVENT_RESTORED || w == SDL_WINDOWEVENT_FOCUS_GAINED || w == SDL_WINDOWEVENT_SHOWN) away = false;
      setBackground(away);
      break;
    }
    case SDL_KEYDOWN:
      if (ev.key.keysym.sym == SDLK_F11) {
        bool on = !win_.fullscreen();
        bw::setFullScreen(on);
        win_.setFullscreen(on);
      }
      else if (ev.key.keysym.sym == SDLK_F12) screenshotKey_ = stampedName(dataDir_);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (ev.button.button == SDL_BUTTON_LEFT && !widgets_.pointerCaptured() && !controls_.pointerCaptured() &&
          !e.pointer.buttonHeld()) {
        recorder_.line("pointer down");
        bw::trace("input", "pointer down");
        e.pointer.press();
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button == SDL_BUTTON_LEFT && e.pointer.buttonHeld()) {
        recorder_.line("pointer up");
        bw::trace("input", "pointer up");
        e.pointer.release();
      }
      break;
    case SDL_MOUSEMOTION: pointerDx_ += static_cast<float>(ev.motion.xrel) * 0.1f; break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Every finger to the widgets and the controls; none is a mouse.
      int w = 0, h = 0;
      win_.drawableSize(w, h);
      auto phase = ev.type == SDL_FINGERDOWN   ? bw::ui::TouchPhase::Down
                   : ev.type == SDL_FINGERUP ? bw::ui::TouchPhase::Up
                                             : bw::ui::TouchPhase::Move;
      widgets_.touch(static_cast<long long>(ev.tfinger.fingerId), phase, ev.tfinger.x * static_cast<float>(w),
                     ev.tfinger.y * static_cast<float>(h));
      break;
    }
    default: break;
  }
}

void Session::events() {
  if (tapStage_ == 1) mouseButton(SDL_MOUSEBUTTONDOWN);
  if (tapStage_ == 2) mouseButton(SDL_MOUSEBUTTONUP);
  tapStage_ = tapStage_ == 1 ? 2 : 0;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // A key the settings wait for is theirs, not the driver's.
    if (ev.type == SDL_KEYDOWN && widgets_.settings().waitingForKey()) {
      widgets_.settings().keyPressed(SDL_GetScancodeName(ev.key.keysym.scancode), widgets_);
      continue;
    }
    ImGui_ImplSDL2_ProcessEvent(&ev);
    controls_.handleEvent(ev);
    handle(ev);
  }
}

void Session::widgetsFrame(int w, int h, FrameWork& work) {
  const HeapMark heap0 = HeapMark::now();
  // A text with characters the fonts lack: glyphs for them before the frame.
  if (widgets_.prepareFonts()) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  if (scriptPointer_) ImGui::GetIO().MousePos = ImVec2(tapX_, tapY_);
  ImGui::NewFrame();
  widgets_.setBlocked(controls_.settingsOpen());
  // The bus's on-screen controls are the window's own, drawn by `controls_`.
  bw::VehicleController* bus = drivenBus();
  widgets_.setSkipped(bus ? bus->controls : nullptr);
  controls_.setBus(bus);
  widgets_.draw(w, h, renderer_);
  controls_.frame(w, h, widgets_, ImGui::GetIO().WantTextInput);
  bw::ui::finishLayers();
  widgets_.applyActions();
  work.heapWidgets = HeapMark::now() - heap0;
  if (pointerDx_ != 0) {
    char l[48];
    std::snprintf(l, sizeof l, "pointer move %.6g", static_cast<double>(pointerDx_));
    float v = std::strtof(l + 13, nullptr);
    recorder_.line(l);
    bw::trace("input", l);
    bw::engine().pointer.move(v);
    pointerDx_ = 0;
  }
}

// An offscreen surface presents nothing, so nothing hands the frame to the
// rasteriser or holds the game back: the flush does the one, and waiting for
// the previous frame the other, as a double-buffered swap would. The next
// frame's logic runs while this one is rasterised. A browser presents each
// animation frame itself and may not wait on a fence.
void Session::present(int, int) {
#ifndef __EMSCRIPTEN__
  GLsync frameDone = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (previousFrame_) {
    glClientWaitSync(static_cast<GLsync>(previousFrame_), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(static_cast<GLsync>(previousFrame_));
  }
  previousFrame_ = frameDone;
#endif
  if (bench_.active()) bench_.presented();
  SDL_GL_SwapWindow(win_.sdl());
  if (!firstFrameLogged_) {
    firstFrameLogged_ = true;
    waitUntilDrawn();
    // On standard error: traces of the window and of `busway sim` stay alike.
    if (double age = processAge(); age >= 0)
      std::fprintf(stderr, "busway: first frame drawn %d ms after start\n", static_cast<int>(age * 1000 + 0.5));
    soundLate_ = kBrowser;  // the page shows this frame once the step returns
  }
}

bool Session::step() {
  if (!running_) return false;
  auto stepStart = Clock::now();
  ++frames_;
  bw::Engine& e = bw::engine();
  if (std::exchange(soundLate_, false)) openSoundLate(win_);
  FrameWork work;
  double cpu0 = threadSeconds();
  events();
  if (!running_) return false;

  fullScreen();
  int w = 0, h = 0;
  win_.drawableSize(w, h);
  const double layout0 = threadSeconds();
  widgetsFrame(w, h, work);
  work.layout = threadSeconds() - layout0;

  bool doStep = !background_;
  if (script_.active()) {
    script_.advance(*runner_, fromScript_);
    doStep = script_.wantsStep();
    if (script_.done() && !script_.wantsStep()) running_ = false;
  }
  double t0 = threadSeconds();
  const HeapMark heapStep0 = HeapMark::now();
  if (doStep) {
    double dt = fixedDt_;
    if (!fixedStep_) dt = std::clamp(std::chrono::duration<double>(Clock::now() - frameStart_).count(), 0.0, 0.1);
    e.step(dt);
    if (script_.active()) script_.stepped();
    recorder_.stepped();
  }
  frameStart_ = Clock::now();
  double t1 = threadSeconds();
  const HeapMark heapScene0 = HeapMark::now();
  if (e.app.quitRequested()) running_ = false;

  quality();
  controls_.view().place(drivenBus());
  const bw::ui::Cover& cover = widgets_.cover();
  renderer_.setCover(cover.top, cover.bottom, cover.color.r, cover.color.g, cover.color.b);
  renderer_.draw(w, h);
  controls_.view().restore();
  double tScene = threadSeconds();
  const HeapMark heapUi0 = HeapMark::now();
  ImGui::Render();
  renderer_.drawWidgets(*ImGui::GetDrawData());
  double t2 = threadSeconds();
  const HeapMark heapEnd = HeapMark::now();
  for (std::string* shot : {&fromScript_, &screenshotKey_}) {
    if (shot->empty()) continue;
    if (savePng(*shot, w, h)) std::cout << "screenshot " << *shot << std::endl;
    else std::cerr << "busway: cannot write " << *shot << '\n';
    shot->clear();
  }
  if (bench_.active()) {
    work.cpu = threadSeconds() - cpu0;
    work.step = t1 - t0;
    work.scene = tScene - t1;
    work.drawLists = renderer_.stats().buildSeconds;
    work.widgets = t2 - tScene;
    work.heapStep = heapScene0 - heapStep0;
    work.heapScene = heapUi0 - heapScene0;
    work.heapWidgets += heapEnd - heapUi0;
    if (!bench_.add(work)) running_ = false;
  }
  present(w, h);
  lastCost_ = std::chrono::duration<double>(Clock::now() - stepStart).count();
  return running_;
}

void Session::finish() {
  if (bench_.active()) {
    waitUntilDrawn();  // the last frame counts once it is drawn
    int w = 0, h = 0;
    win_.drawableSize(w, h);
    bench_.report(renderer_.stats(), shadingCounted_ ? &renderer_.shading() : nullptr, o_.benchDrive ? "driving" : "gameplay",
                  renderer_.drawLevel(), w, h);
    if (o_.benchQuality == bw::kQualityAuto) {
      double since = std::chrono::duration<double>(Clock::now() - autoSettledAt_).count();
      long n = frames_ - autoSettledFrame_;
      std::printf("bench: Auto from level %d settled at level %d (%s), resolution scale %.2f, %.1f s in; %.1f fps over the "
                  "%ld frames since\n",
                  autoTier_, auto_.level(), bw::QualitySettings::level(auto_.level()).name,
                  static_cast<double>(auto_.resolutionScale()), std::chrono::duration<double>(autoSettledAt_ - benchStart_).count(),
                  since > 0 ? static_cast<double>(n) / since : 0.0, n);
    }
  }
  recorder_.finish();
}

int Session::exitCode() const { return script_.active() ? script_.exitCode(*runner_) : 0; }

double Session::period() const {
  if (bench_.active()) return 0;
  // Real time: scripts step once per frame step, play keeps to the game's
  // target frame rate, whether or not the driver waits for vsync.
  int target = bw::engine().clock.targetFrameRate() > 0 ? bw::engine().clock.targetFrameRate() : 60;
  return fixedStep_ ? fixedDt_ : 1.0 / target;
}

const bw::KeyValueStore& Session::store() const { return bw::engine().store; }

}  // namespace window
