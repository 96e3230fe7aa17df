// The window and what lives in it: SDL's video, a resizable window with its
// OpenGL 3.3 core (or GLES 3, WebGL 2) context, the widget library's context
// and the sound. Whatever opened is released, in reverse, on every path.
#pragma once
#include <string>

#include "platform/mixer/sdl_audio.h"

struct SDL_Window;

namespace window {

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False with the reason when there is no display or no usable GL.
  bool open(bool fullscreen, bool vsync, std::string& why);
  // Once the content is loaded: the mixer renders every clip of it.
  bool openSound();
  SDL_Window* sdl() const { return win_; }
  bool gles() const { return gles_; }
  bw::sdl::MixerOutput& mixer() { return mixer_; }
  void drawableSize(int& w, int& h) const;
  bool fullscreen() const;
  void setFullscreen(bool on);

 private:
  bool sdl_ = false, widgetsSdl_ = false, widgetsGl_ = false, widgetContext_ = false, sound_ = false;
  bool gles_ = false;
  SDL_Window* win_ = nullptr;
  struct { int x = 0, y = 0, w = 0, h = 0; } windowed_;  // before full screen
  void* gl_ = nullptr;
  bw::sdl::MixerOutput mixer_;
};

}  // namespace window
