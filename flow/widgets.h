// Small pieces the front-end screens share: button groups, labels, show/hide.
#pragma once
#include <cassert>
#include <string>
#include <string_view>

#include "ads/AdsManager.h"
#include "platform/core/engine.h"

namespace flow {

// A group whose last clicked button is disabled until another one is clicked.
// Each button's click listener hands that same button to onClicked.
template <class Controller>
void listenToGroup(bw::List<bw::UiButton*>& buttons, Controller* owner, void (Controller::*onClicked)(bw::UiButton*)) {
  for (bw::UiButton* b : buttons)
    if (b) b->addListener([owner, onClicked, b] { (owner->*onClicked)(b); });
}

inline void enableAllBut(bw::List<bw::UiButton*>& buttons, bw::UiButton* clicked) {
  for (bw::UiButton* b : buttons)
    if (b) b->setEnabled(true);
  if (clicked) clicked->setEnabled(false);
}

inline void setText(bw::UiText* label, std::string text) {
  if (label) label->text = std::move(text);
}

// Long names are cut on a character boundary for labels only; the store keeps
// the name exactly as typed.
inline std::string displayName(std::string_view name, size_t maxChars = 18) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == maxChars) return std::string(name.substr(0, i)) + "\xE2\x80\xA6";  // ellipsis
    ++chars;
  }
  return std::string(name);
}

// The UiButton of a scene object, for the level buttons that are referenced as objects.
inline bw::UiButton* buttonOf(bw::SceneObject* o) { return o ? o->getComponent<bw::UiButton>() : nullptr; }

inline bw::KeyValueStore& store() { return bw::engine().store; }

// The ad manager lives on the first scene's object, created before any screen.
inline AdsManager& ads() {
  assert(AdsManager::instance && "the ad manager object must come before the first screen");
  return *AdsManager::instance;
}

}  // namespace flow
