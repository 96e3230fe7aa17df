// The game's own synthesiser renders every sound the content names.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <fstream>

#include "packages/sounds/synth.h"

namespace {

constexpr int kRate = 22050;

double rms(const std::vector<float>& v, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += static_cast<double>(v[i]) * v[i];
  return to > from ? std::sqrt(s / static_cast<double>(to - from)) : 0;
}

TEST(Synth, EveryContentSoundRendersAudibleAndInRange) {
  std::ifstream in(std::string(BUSWAY_CONTENT_DIR) + "/assets.json");
  ASSERT_TRUE(in);
  auto j = nlohmann::json::parse(in);
  int synthesised = 0;
  for (auto& [name, s] : j["sounds"].items()) {
    if (!s.contains("synth")) continue;
    ++synthesised;
    std::string recipe = s["synth"];
    float length = s.value("length", 1.0f);
    std::vector<float> out;
    EXPECT_TRUE(bw::synth::render(recipe, length, kRate, out)) << name;
    EXPECT_EQ(out.size(), static_cast<size_t>(length * kRate)) << name;
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f) << name;
    EXPECT_GT(rms(out, 0, out.size()), 0.01) << name << " is silent";
  }
  EXPECT_GT(synthesised, 10);
}

TEST(Synth, EngineLoopsWrapWithoutAClick) {
  for (const char* r : {"engine-idle", "engine-rev"}) {
    std::vector<float> out;
    ASSERT_TRUE(bw::synth::render(r, 2.0f, kRate, out));
    // The step across the loop point is no larger than the largest step inside the loop.
    float wrap = std::fabs(out.front() - out.back()), inner = 0;
    for (size_t i = 1; i < out.size(); ++i) inner = std::max(inner, std::fabs(out[i] - out[i - 1]));
    EXPECT_LE(wrap, inner) << r;
  }
}

TEST(Synth, TheEngineLoopsStartedTogetherAddInPowerNotInAmplitude) {
  // The mixer plays both at one rate from their starts; in step they would add
  // 6 dB where they overlap, half a cycle apart they would cancel.
  std::vector<float> idle, rev;
  ASSERT_TRUE(bw::synth::render("engine-idle", 2.0f, kRate, idle));
  ASSERT_TRUE(bw::synth::render("engine-rev", 2.0f, kRate, rev));
  ASSERT_EQ(idle.size(), rev.size());
  std::vector<float> sum(idle.size());
  for (size_t i = 0; i < sum.size(); ++i) sum[i] = idle[i] + rev[i];
  double a = rms(idle, 0, idle.size()), b = rms(rev, 0, rev.size()), both = rms(sum, 0, sum.size());
  EXPECT_NEAR(20 * std::log10(both / std::sqrt(a * a + b * b)), 0, 1.0);
}

TEST(Synth, PromptsAreSpokenAndDifferFromEachOther) {
  EXPECT_EQ(bw::synth::spokenText("say:turn right"), "turn right");
  EXPECT_EQ(bw::synth::spokenText("engine-idle"), "");
  std::vector<float> right, left;
  ASSERT_TRUE(bw::synth::render("say:turn right", 1.0f, kRate, right));
  ASSERT_TRUE(bw::synth::render("say:turn left", 1.0f, kRate, left));
  // Speech has pauses: the loudest tenth of a second is far louder than the quietest.
  std::vector<double> frames;
  for (size_t i = 0; i + kRate / 10 <= right.size(); i += kRate / 10) frames.push_back(rms(right, i, i + kRate / 10));
  auto [lo, hi] = std::minmax_element(frames.begin(), frames.end());
  EXPECT_GT(*hi, 10 * *lo + 0.01);
  double diff = 0;
  for (size_t i = 0; i < right.size(); ++i) diff += std::fabs(right[i] - left[i]);
  EXPECT_GT(diff / static_cast<double>(right.size()), 0.01);
}

TEST(Synth, UnknownRecipeIsSilentAndReported) {
  std::vector<float> out;
  EXPECT_FALSE(bw::synth::render("no-such-sound", 0.5f, kRate, out));
  EXPECT_EQ(out.size(), static_cast<size_t>(kRate / 2));
  EXPECT_EQ(rms(out, 0, out.size()), 0.0);
}

}  // namespace
