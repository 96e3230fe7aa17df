// The player's own settings as rows of controls the window draws: steering
// sensitivity and dead zone, graphics quality, full screen, and a page of
// key bindings where a tapped action waits for the next key. The same rows
// serve the settings dialogs of the menus and the driving-controls panel.
#pragma once
#include <string_view>

#include "platform/widgets/window_ui.h"

namespace bw::ui {

class SettingsRows {
 public:
  // The height the rows take, in reference units.
  static constexpr float kHeight = 384;
  // Draws the rows in `r` (pixels) and takes this frame's taps and drags.
  void draw(ImDrawList* dl, const Rect& r, float scale, Widgets& w);
  bool waitingForKey() const { return waiting_ >= 0; }
  // The next key pressed while waiting, by its name; "Escape" cancels.
  void keyPressed(std::string_view name, Widgets& w);

 private:
  bool slider(ImDrawList* dl, const Rect& r, float s, Widgets& w, const char* label, int& value, int lo, int hi, int id);
  void mainPage(ImDrawList* dl, const Rect& r, float s, Widgets& w);
  void keysPage(ImDrawList* dl, const Rect& r, float s, Widgets& w);
  int page_ = 0;      // 0 the rows, 1 the keys
  int waiting_ = -1;  // the action waiting for a key
  int dragged_ = -1;  // the slider a press holds
  int dragValue_ = 0;
};

}  // namespace bw::ui
