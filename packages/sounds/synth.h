// The game's own sound generator: renders the "synth" recipes of
// content/assets.json (engine, door, horn, chime, animals, clicks, radio songs
// and the spoken turn prompts, made by a small formant synthesiser).
#pragma once
#include <string_view>
#include <vector>

namespace bw::synth {

// Mono samples in -1..1 at `rate` per second, exactly `seconds` long. Loops
// (engine, rain) wrap without a click. False for an unknown recipe, with
// silence in `out`.
bool render(std::string_view recipe, float seconds, int rate, std::vector<float>& out);

// The words a voice recipe speaks ("say:turn right" -> "turn right"); empty
// for other recipes.
std::string_view spokenText(std::string_view recipe);

}  // namespace bw::synth
