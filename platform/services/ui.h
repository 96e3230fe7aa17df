// Widgets. Their layout is the object's RectLayout; the window draws them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/object.h"

namespace bw {

// A scene-authored reaction to a widget event: call an operation of a
// component on the target object (with an optional argument; "$value" passes
// the event's value), or show, hide or toggle the target object.
struct Binding {
  enum class Action { Call, Show, Hide, Toggle };
  Action action = Action::Call;
  std::string op;
  SceneObject* target = nullptr;
  Value arg;
  bool hasArg = false;
  bool argIsEventValue = false;
};
void runBindings(const std::vector<Binding>& bindings, const Value& eventValue);
// Calls an operation by name on the first component of obj that has it.
bool callOperation(SceneObject& obj, std::string_view op, const Value* arg);

class UiText : public Component {
 public:
  std::string text;
  int fontSize = 28;
  Color color{1, 1, 1, 1};
  std::string align = "center";  // "left", "center", "right"
  static void describe(ClassBuilder<UiText>& c);
};

class UiImage : public Component {
 public:
  const Texture* texture = nullptr;
  Color color{1, 1, 1, 1};
  float cornerRadius = 0;
  static void describe(ClassBuilder<UiImage>& c);
};

class UiButton : public Component {
 public:
  enum class Click { Done, NotVisible, Disabled, NotInteractable };
  bool interactable = true;
  std::string label;
  Color color{0.16f, 0.47f, 0.85f, 1};
  std::vector<Binding> onClick;
  // Marked as the current choice while the stored integer `selectedKey` holds `selectedValue`.
  std::string selectedKey;
  int selectedValue = 0;

  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  // A player's press: ignored unless visible, enabled and interactable.
  Click click();
  static const char* reason(Click c);
  static void describe(ClassBuilder<UiButton>& c);

 private:
  std::vector<std::function<void()>> listeners_;
};

class UiSlider : public Component {
 public:
  float value = 0;
  float minValue = 0, maxValue = 1;
  std::vector<Binding> onValueChanged;
  void setValue(float v);  // clamps; fires the change event when the value changes
  void addListener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }
  static void describe(ClassBuilder<UiSlider>& c);

 private:
  std::vector<std::function<void(float)>> listeners_;
};

class UiInputField : public Component {
 public:
  std::string text;
  std::string placeholder;
  int characterLimit = 0;  // 0: no limit
  bool interactable = true;
  std::vector<Binding> onValueChanged;
  // Replaces the text and fires the value-changed event with the new text.
  void setText(std::string t);
  void addListener(std::function<void(const std::string&)> fn) { listeners_.push_back(std::move(fn)); }
  static void describe(ClassBuilder<UiInputField>& c);

 private:
  std::vector<std::function<void(const std::string&)>> listeners_;
};

// A plain rectangle behind other widgets (panels, dialogs, overlays).
class UiPanel : public Component {
 public:
  Color color{0, 0, 0, 0.6f};
  float cornerRadius = 16;
  // A dialog: a backdrop over the whole screen behind it, which takes every press.
  bool modal = false;
  static void describe(ClassBuilder<UiPanel>& c);
};

// The player's own settings (steering, dead zone, graphics, full screen,
// keys) as rows of controls that the window draws in the object's rectangle.
class UiPlayerSettings : public Component {
 public:
  static void describe(ClassBuilder<UiPlayerSettings>&) {}
};

// The screen canvas; children with a layout are placed inside it.
class UiCanvas : public Component {
 public:
  int order = 0;
  static void describe(ClassBuilder<UiCanvas>& c);
};

// A loading bar that follows the progress of the director's asynchronous load.
class UiProgressBar : public Component {
 public:
  float value = 0;
  Color color{0.2f, 0.8f, 0.3f, 1};
  void onFrame() override;
  static void describe(ClassBuilder<UiProgressBar>& c);
};

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitizeUtf8(std::string_view s);

}  // namespace bw
