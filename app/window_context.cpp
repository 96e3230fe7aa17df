#include "app/window_context.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#include "app/heap_probe.h"

namespace window {

namespace {

bool set(const char* v) { return std::getenv(v) && *std::getenv(v); }

#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
// The GL driver unloads itself at exit while its own data still points at a few
// of its allocations; the leak check that follows then reports them, from a
// library it can no longer name. Kept mapped, they stay reachable.
void keepGlDriverMapped() {
  dl_iterate_phdr(
      [](dl_phdr_info* lib, size_t, void*) {
        if (lib->dlpi_name && std::strstr(lib->dlpi_name, "/dri/")) dlopen(lib->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void keepGlDriverMapped() {}
#endif

SDL_Window* createWindow(bool gles, Uint32 flags, SDL_GLContext& ctx) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  int w = 1280, h = 720;
#ifdef __EMSCRIPTEN__
  // The page's canvas fills the page; the window takes its size and follows it.
  w = std::max(1, static_cast<int>(EM_ASM_INT({ return window.innerWidth; })));
  h = std::max(1, static_cast<int>(EM_ASM_INT({ return window.innerHeight; })));
#endif
  SDL_Window* win = SDL_CreateWindow("Busway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  ctx = win ? SDL_GL_CreateContext(win) : nullptr;
  if (ctx) keepGlDriverMapped();
  if (win && !ctx) SDL_DestroyWindow(win), win = nullptr;
  return win;
}

}  // namespace

bool Window::open(bool fullscreen, bool vsync, std::string& why) {
  const std::string headless = "no display to open a window on";
  if (!kBrowser && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    why = headless;
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    why = headless + " (" + SDL_GetError() + ")";
    return false;
  }
  sdl_ = true;
  // With no display SDL falls back to a headless driver; only a test asks for one on purpose.
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string drv = driver ? driver : "";
  if (!kBrowser && !std::getenv("SDL_VIDEODRIVER") &&
      (drv == "offscreen" || drv == "dummy" || drv == "evdev" || drv.empty())) {
    why = headless;
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // WebGL resolves the anti-aliased scene into the page's canvas only when
  // both hold the same format: RGBA. The page behind it is black, so the
  // canvas shows the colours as drawn.
  if (kBrowser) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_GLContext ctx = nullptr;
  // No desktop GL 3.3 (a browser, a phone): a GLES 3 context runs the same shaders.
  if (!kBrowser) win_ = createWindow(false, flags, ctx);
  if (!win_) win_ = createWindow(gles_ = true, flags, ctx);
  if (!win_) {
    why = std::string("cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")";
    return false;
  }
  gl_ = ctx;
  SDL_GL_MakeCurrent(win_, ctx);
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);

  IMGUI_CHECKVERSION();
  ImGui::SetAllocatorFunctions(widgetAlloc, widgetFree);
  ImGui::CreateContext();
  widgetContext_ = true;
  widgetsSdl_ = ImGui_ImplSDL2_InitForOpenGL(win_, ctx);
  widgetsGl_ = ImGui_ImplOpenGL3_Init(gles_ ? "#version 300 es" : "#version 330 core");
  if (!widgetsSdl_ || !widgetsGl_) {
    why = "the widget library does not start on this window";
    return false;
  }
  return true;
}

bool Window::openSound() {
  sound_ = mixer_.open();
  if (sound_) bw::setAudioOutput(&mixer_);
  return sound_;
}

Window::~Window() {
  if (sound_) bw::setAudioOutput(nullptr);
  mixer_.close();
  if (widgetsGl_) ImGui_ImplOpenGL3_Shutdown();
  if (widgetsSdl_) ImGui_ImplSDL2_Shutdown();
  if (widgetContext_) ImGui::DestroyContext();
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (win_) SDL_DestroyWindow(win_);
  if (sdl_) SDL_Quit();
}

void Window::drawableSize(int& w, int& h) const {
  w = h = 0;
  SDL_GL_GetDrawableSize(win_, &w, &h);
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// With no window manager (a bare X server) nothing resizes the window for
// full screen: SDL reports the display's size while the surface stays as it
// was, and only its lower-left part shows. So the window is sized to the
// display first, and given its own size back after.
void Window::setFullscreen(bool on) {
  if (on == fullscreen()) return;
  if (on) {
    SDL_GetWindowPosition(win_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(win_, &windowed_.w, &windowed_.h);
    SDL_Rect d;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win_)), &d) == 0) {
      SDL_SetWindowPosition(win_, d.x, d.y);
      SDL_SetWindowSize(win_, d.w, d.h);
    }
    SDL_SetWindowFullscreen(win_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(win_, 0);
    if (windowed_.w > 0) {
      SDL_SetWindowSize(win_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(win_, windowed_.x, windowed_.y);
    }
  }
}

}  // namespace window
