/*
 * Turns a press, a slider move or a text change into its effects. The widget first decides whether
 * anything happens, stores a new value if there is one, then passes the event to runBindings and
 * after that to the listeners added in code. A binding acts on its target object directly or
 * reaches a component's operation by name through callOperation. Text for an input field goes
 * through sanitizeUtf8 before it is compared or stored. The describe methods register fields by
 * name with the class builder; listeners are not among them.
 */
#include "platform/services/ui.h"

#include "platform/core/engine.h"

namespace bw {

bool callOperation(SceneObject& obj, std::string_view op, const Value* arg) {
  for (auto& c : obj.components())
    if (c->classInfo().op(op)) {
      callByName(*c, op, arg);
      return true;
    }
  logError(obj.path() + ": no component has an operation named \"" + std::string(op) + "\"");
  return false;
}

void runBindings(const std::vector<Binding>& bindings, const Value& eventValue) {
  for (size_t i = 0; i < bindings.size(); ++i) {
    const Binding& b = bindings[i];
    // A binding without a target is skipped and the ones after it still run.
    if (!b.target) continue;
    switch (b.action) {
      case Binding::Action::Show: b.target->setActive(true); break;
      case Binding::Action::Hide: b.target->setActive(false); break;
      case Binding::Action::Toggle: b.target->setActive(!b.target->activeSelf()); break;
      case Binding::Action::Call:
        // A null argument means the call has none, so argIsEventValue counts only when hasArg is
        // set. With both set, a slider moved to 0.5 passes 0.5; with hasArg alone, the binding's
        // own arg goes out.
        callOperation(*b.target, b.op, b.hasArg ? (b.argIsEventValue ? &eventValue : &b.arg) : nullptr);
        break;
    }
  }
}

void UiText::describe(ClassBuilder<UiText>& c) {
  c.field("text", &UiText::text).field("fontSize", &UiText::fontSize).field("color", &UiText::color)
      .field("align", &UiText::align);
}

void UiImage::describe(ClassBuilder<UiImage>& c) {
  c.field("texture", &UiImage::texture).optional().field("color", &UiImage::color)
      .field("cornerRadius", &UiImage::cornerRadius);
}

// The first failed check gives the result, so a button both hidden and disabled reports
// NotVisible. Done means the handlers were run; an operation that callOperation could not find is
// only logged.
UiButton::Click UiButton::click() {
  if (!object().activeInHierarchy()) return Click::NotVisible;
  if (!enabled()) return Click::Disabled;
  if (!interactable) return Click::NotInteractable;
  runBindings(onClick, Value{});
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]();
  return Click::Done;
}

const char* UiButton::reason(Click c) {
  switch (c) {
    case Click::Done: return "clicked";
    case Click::NotVisible: return "not visible";
    case Click::Disabled: return "disabled";
    case Click::NotInteractable: return "not interactable";
  }
  return "?";
}

void UiButton::describe(ClassBuilder<UiButton>& c) {
  c.field("interactable", &UiButton::interactable).field("label", &UiButton::label).field("color", &UiButton::color)
      .field("onClick", &UiButton::onClick).field("selectedKey", &UiButton::selectedKey)
      .field("selectedValue", &UiButton::selectedValue);
}

void UiSlider::setValue(float v) {
  // std::clamp needs minValue to be no greater than maxValue.
  v = std::clamp(v, minValue, maxValue);
  // Compared after clamping: at value 1 in a range of 0 to 1, setting 3 gives 1 again and fires
  // nothing.
  if (v == value) return;
  value = v;
  runBindings(onValueChanged, Value{v});
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i](v);
}

void UiSlider::describe(ClassBuilder<UiSlider>& c) {
  c.field("value", &UiSlider::value).field("minValue", &UiSlider::minValue).field("maxValue", &UiSlider::maxValue)
      .field("onValueChanged", &UiSlider::onValueChanged);
}

void UiInputField::setText(std::string t) {
  t = sanitizeUtf8(t);
  if (t == text) return;
  text = std::move(t);
  runBindings(onValueChanged, Value{text});
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i](text);
}

void UiInputField::describe(ClassBuilder<UiInputField>& c) {
  c.field("text", &UiInputField::text).field("placeholder", &UiInputField::placeholder)
      .field("characterLimit", &UiInputField::characterLimit).field("interactable", &UiInputField::interactable)
      .field("onValueChanged", &UiInputField::onValueChanged);
}

void UiPanel::describe(ClassBuilder<UiPanel>& c) {
  c.field("color", &UiPanel::color).field("cornerRadius", &UiPanel::cornerRadius).field("modal", &UiPanel::modal);
}

void UiCanvas::describe(ClassBuilder<UiCanvas>& c) { c.field("order", &UiCanvas::order); }

void UiProgressBar::onFrame() {
  float p = engine().director.loadingProgress();
  // A negative progress leaves the bar at its last value.
  if (p >= 0) value = p;
}

void UiProgressBar::describe(ClassBuilder<UiProgressBar>& c) {
  c.field("value", &UiProgressBar::value).field("color", &UiProgressBar::color);
}

std::string sanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    // Keeps the lead byte's payload bits; each later byte adds six. E2 82 AC gives 0x2, then 0x82,
    // then 0x20AC.
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid too.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Steps over one byte only, so a valid character after a broken lead survives: E2 41 becomes
      // U+FFFD and "A". The overlong pair C0 80 becomes two U+FFFD.
      ++i;
    }
  }
  return out;
}

}  // namespace bw
