// The scene's widgets, the ad network's placeholders and the spoken prompts'
// captions, drawn with Dear ImGui over the 3D view. Widgets sit at their
// RectLayout in a 1280x720 reference canvas scaled to the window.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

#include <imgui.h>
struct ImDrawList;

namespace bw {
class SceneObject;
}
namespace bw::gl {
class Renderer;
}

namespace bw::ui {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // pixels, top-left origin
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  float cx() const { return x + w * 0.5f; }
  float cy() const { return y + h * 0.5f; }
};

// One player action, as a script line ("click /Canvas/Play").
using Recorder = std::function<void(const std::string& line)>;

// The canvas: pixels per reference unit, and the canvas size in reference units.
struct Canvas {
  float scale = 1, width = 1280, height = 720;
  static Canvas forWindow(int w, int h);
  // A layout rectangle inside a parent rectangle (both in pixels).
  Rect place(const Rect& parent, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) const;
};

// Filled shapes in a few large pieces: ImGui's own fills fan out from one
// corner in long slivers, which a software rasteriser pays for dearly. They
// name the renderer's solid textures once they are set: the round fill
// (coverage from the texture coordinates, for corners), the flat one and the
// opaque one, which the renderer draws with no texture sampling (a good part
// of a software rasteriser's pixel), the last without blending.
void setSolidTextures(unsigned round, unsigned flat, unsigned opaque);
// The frame's fills, texts and lines of each draw list go to the renderer
// sorted by how it draws them, in as few calls as their overlaps allow:
// after the frame's last widget is drawn, before ImGui::Render().
void finishLayers();
void fillRounded(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned color, float radius);
// The same, shaded from `top` at its upper edge to `color` at its middle.
void fillRounded(ImDrawList* dl, float x0, float y0, float x1, float y1, unsigned color, float radius, unsigned top);
void fillCircle(ImDrawList* dl, float cx, float cy, float radius, unsigned color, int segments);

// The look shared by scene buttons and the game's own on-screen controls.
void drawButton(ImDrawList* dl, const Rect& r, Color fill, std::string_view label, bool pressed, bool hovered,
                float dim, float scale);
// Right-to-left text as it is shown: Arabic letters joined in their contextual
// forms and the runs in reading order (Debian's FriBidi); other text as it is.
std::string_view displayOrder(std::string_view text);
// Plain text (never a format string), aligned in a rectangle, wrapped to its
// width, right-to-left runs in display order.
void drawText(ImDrawList* dl, ImFont* font, float size, const Rect& r, Color c, std::string_view text, int align,
              bool wrap);

// Opaque bands of one colour across the whole width at the top and bottom of
// the window (a cutscene's letterbox), drawn before any other widget: the
// renderer clears them and draws no 3D there, and the widgets skip them.
struct Cover {
  int top = 0, bottom = 0;  // rows of pixels
  Color color{0, 0, 0, 1};
};

enum class TouchPhase { Down, Move, Up };

// A finger on the screen: what it went down on keeps it until it lifts.
struct Finger {
  long long id = 0;
  float x = 0, y = 0;  // pixels
  float prevX = 0;     // at the last frame (for drags)
  float x0 = 0, y0 = 0;  // where it went down
  bool used = false, down = false;
  bool fresh = false;   // went down since the last frame
  bool lifted = false;  // lifted since the last frame (still reported this frame)
  bool captured = false;  // went down on a widget, an ad or a dialog
  const void* owner = nullptr;  // the widget it went down on
  int control = -1;             // the driving control it went down on
};
inline constexpr int kMaxFingers = 10;

class SettingsRows;

// A control the player is offered this frame, as the layout check sees it.
struct Offered {
  const void* id = nullptr;    // a scene widget's component, else null
  const char* name = nullptr;  // the window's own control
  Rect rect;
  bool round = false;  // the circle inscribed in `rect`
};

class Widgets {
 public:
  Widgets();
  ~Widgets();
  // Loads the fonts (before the GL backend makes its font texture): DejaVu with
  // Debian's fallback fonts merged in for every character of the content's
  // texts and the stored player name.
  bool init();
  // Before a frame: when texts drawn since the last call hold characters with
  // no glyph, rebuilds the fonts with them; true when the font texture must be
  // made again.
  bool prepareFonts();
  ImFont* regular() const { return regular_; }
  ImFont* bold() const { return bold_; }

  // Builds this frame's widgets into the full-screen ImGui window.
  void draw(int width, int height, gl::Renderer& r);
  // The player's clicks, slides and typing of this frame take effect (after draw).
  void applyActions();
  // Something drawn here lies under the pointer (the game should not see the press).
  bool pointerCaptured() const { return captured_; }
  // The full-screen ad or consent form covers the game.
  bool modalOnScreen() const { return modal_; }
  void setRecorder(Recorder r) { record_ = std::move(r); }
  // Another layer (the controls' settings) covers the widgets this frame.
  void setBlocked(bool b) { blocked_ = b; }
  // A subtree the window draws by itself (the driving controls).
  void setSkipped(const SceneObject* o) { skipped_ = o; }
  void caption(std::string text, double seconds);
  // A finger's event, in pixels (before this frame's draw).
  void touch(long long id, TouchPhase phase, float x, float y);
  // This frame's fingers: the driving controls take those no widget owns.
  Finger* fingers() { return fingers_; }
  // A dialog (a modal panel) is on screen: nothing behind it is offered.
  bool dialogOpen() const { return modalItem_ >= 0; }
  // This frame's letterbox (after draw); no rows when there is none.
  const Cover& cover() const { return cover_; }

  // The window's own controls: a press (mouse or finger) that went down and
  // came up inside `r` this frame; a press held that went down inside `r`,
  // with where it is now. Neither while a full-screen ad covers the game.
  bool tapped(const Rect& r) const;
  bool heldIn(const Rect& r, float& x) const;
  // The player's own settings rows (one set: a key press goes to whichever waits).
  SettingsRows& settings() { return *settings_; }
  void record(const std::string& line) const {
    if (record_) record_(line);
  }
  // Registers a control of the window's own for the layout check (this frame).
  void offer(const char* name, const Rect& r, bool round = false);
  // What the last drawn frame offers the player, against the rules of the
  // layout: nothing pressable under an ad banner, nothing offered hidden by
  // a panel drawn over it, no two controls overlapping, dialogs opaque, and
  // a glyph for every character of the scene's texts. One line per fault.
  std::vector<std::string> layoutFaults() const;

 private:
  struct Item;
  struct Action;
  void collect(SceneObject& o, const Rect& parent, const Canvas& c);
  bool buildFonts();
  void wantGlyphs(std::string_view text);
  const void* holderAt(float x, float y) const;
  void endFingers();
  void drawAds(ImDrawList* dl, const Canvas& c, int width, int height);
  void drawCaptions(ImDrawList* dl, const Canvas& c, int width, int height);
  void findCover(const Canvas& c, int width, int height);

  ImVector<ImWchar> ranges_;
  std::vector<ImWchar> wanted_, missing_;
  ImFont* regular_ = nullptr;
  ImFont* bold_ = nullptr;
  std::vector<Item> items_;
  std::vector<Offered> offered_;
  std::vector<Rect> banners_;     // this frame's ad banners  // the window's own controls this frame
  int modalItem_ = -1;            // the topmost modal panel among items_
  Cover cover_;
  size_t coverItems_ = 0;  // the leading items the cover stands for
  std::unique_ptr<SettingsRows> settings_;
  std::vector<Action> actions_;
  std::vector<std::pair<std::string, double>> captions_;  // text, real time it ends
  const void* pressed_ = nullptr;  // the widget the primary button went down on
  const void* focused_ = nullptr;  // input field being edited
  std::string editBuffer_;
  bool captured_ = false;
  bool modal_ = false;
  bool blocked_ = false;
  const SceneObject* skipped_ = nullptr;
  bool adPressed_ = false;
  bool adClose_ = false;
  int consent_ = -1;  // the player's answer to the consent form this frame
  Recorder record_;
  Finger fingers_[kMaxFingers];
};

}  // namespace bw::ui
