// Whenever its object is enabled, takes the label's text away and types it
// back one character at a time, with a click for each.
#pragma once
#include <string>

#include "platform/core/engine.h"

class AutoTypeText : public bw::Component {
 public:
  float letterPause = 0.2f;
  const bw::SoundClip* sound = nullptr;
  std::string word;

  void onEnable() override;
  void onDisable() override;

  static void describe(bw::ClassBuilder<AutoTypeText>& c);

 private:
  bw::Sequence TypeText();
  bw::UiText* label_ = nullptr;
};
