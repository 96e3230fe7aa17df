#include "effects/AutoTypeText.h"

#include "effects/seconds.h"
#include "flow/keys.h"

void AutoTypeText::onEnable() {
  label_ = object().getComponent<bw::UiText>();
  if (!label_) {
    bw::logError("AutoTypeText on " + object().path() + ": no UiText to type into");
    return;
  }
  word = label_->text;
  label_->text.clear();
  start(TypeText());
}

// Typing stops with the disable, so that a later enable never races an old run.
void AutoTypeText::onDisable() {
  stopAllSequences();
  if (label_) label_->text.clear();
}

bw::Sequence AutoTypeText::TypeText() {
  std::string text = bw::sanitizeUtf8(word);
  if (text != word) bw::logError("AutoTypeText on " + object().path() + ": the text is not valid UTF-8; typing it repaired");
  bw::AudioChannel* channel = sound ? object().getComponent<bw::AudioChannel>() : nullptr;
  if (sound && !channel) bw::logError("AutoTypeText on " + object().path() + ": a click is set but there is no AudioChannel");

  // One step per 16-bit code unit. A character outside the basic plane takes
  // two steps but is shown whole on the second: the label is UTF-8 and never
  // holds half a character.
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const int steps = len == 4 ? 2 : 1;
    for (int step = 1; step <= steps; ++step) {
      if (step == steps) label_->text.append(text, i, len);
      if (channel && bw::engine().store.getInt(keys::Music) == 0) channel->playOneShot(sound);
      co_await bw::waitGameSeconds(authoredSeconds(letterPause));
    }
    i += len;
  }
}

void AutoTypeText::describe(bw::ClassBuilder<AutoTypeText>& c) {
  c.field("letterPause", &AutoTypeText::letterPause)
      .field("sound", &AutoTypeText::sound).optional()
      .field("word", &AutoTypeText::word);
}
