// Runner checks on what the ad network puts on screen and what the ad manager
// holds, so that a script can say "nothing covers this scene" or "nothing was
// ever loaded" without reading the trace.
//
//   expect-onscreen KIND COUNT   ads of that kind on screen now
//   expect-held KIND COUNT       ads the manager holds (banner views, or
//                                full-screen slots with an ad in them)
//   expect-sdk initialized|consent-form true|false
//
// KIND: banner, interstitial, rewarded-interstitial, rewarded-video, app-open,
// or any.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "app/sim.h"
#include "packages/sdk/adsdk.h"

namespace {

using sim::Runner;

// nullopt is "any"; false when the word is not a kind.
bool parseKind(const std::string& word, std::optional<bw::AdKind>& kind) {
  kind.reset();
  if (word == "any") return true;
  kind = bw::adKindFromName(word);
  return kind.has_value();
}

bool parseCount(const std::string& word, int& n) {
  long long v = 0;
  if (!sim::wholeNumber(word, 0, 1000, v)) return false;
  n = static_cast<int>(v);
  return true;
}

const char* kKindUsage = "banner, interstitial, rewarded-interstitial, rewarded-video, app-open or any";

std::string describe(const std::vector<bw::ScreenAd>& screen) {
  std::string s;
  for (const bw::ScreenAd& a : screen) {
    if (!s.empty()) s += ", ";
    s += std::string(bw::adKindName(a.kind));
    if (a.kind == bw::AdKind::Banner) s += " " + a.size.name() + " " + std::string(bw::adPositionName(a.position));
  }
  return s.empty() ? "nothing" : s;
}

// "COMMAND KIND COUNT"
bool kindAndCount(const std::vector<std::string>& w, std::optional<bw::AdKind>& kind, int& n, std::string& error) {
  if (w.size() == 3 && parseKind(w[1], kind) && parseCount(w[2], n)) return true;
  error = w[0] + " KIND COUNT, KIND " + kKindUsage;
  return false;
}

bool expectOnScreen(Runner& r, const std::vector<std::string>& w, const std::string&, std::string& error) {
  std::optional<bw::AdKind> kind;
  int want = 0;
  if (!kindAndCount(w, kind, want, error)) return false;
  std::vector<bw::ScreenAd> screen;
  bw::adSdk().onScreen(screen);
  int got = 0;
  for (const bw::ScreenAd& a : screen) got += !kind || a.kind == *kind;
  if (got != want)
    r.fail("expected " + std::to_string(want) + " " + w[1] + " on screen, got " + std::to_string(got) + " (" +
           describe(screen) + ")");
  return true;
}

int heldBy(AdsManager& m, std::optional<bw::AdKind> kind) {
  auto is = [&](bw::AdKind k) { return !kind || *kind == k; };
  int n = 0;
  if (is(bw::AdKind::Banner))
    for (int s = 0; s < AdsManager::kSlots; ++s) n += m.view(static_cast<AdsManager::Slot>(s)) != nullptr;
  if (is(bw::AdKind::Interstitial))
    for (int k = 0; k < 5; ++k) n += m.interstitial(k) != nullptr;
  if (is(bw::AdKind::RewardedInterstitial)) n += m.rewardedInterstitialAD != nullptr;
  if (is(bw::AdKind::RewardedVideo)) n += m.videoAD != nullptr;
  if (is(bw::AdKind::AppOpen)) n += m.thisAppOpenAd != nullptr;
  return n;
}

bool expectHeld(Runner& r, const std::vector<std::string>& w, const std::string&, std::string& error) {
  std::optional<bw::AdKind> kind;
  int want = 0;
  if (!kindAndCount(w, kind, want, error)) return false;
  if (!AdsManager::instance) {
    error = "expect-held: there is no ad manager";
    return false;
  }
  const int got = heldBy(*AdsManager::instance, kind);
  if (got != want) r.fail("expected the ad manager to hold " + std::to_string(want) + " " + w[1] + ", got " + std::to_string(got));
  return true;
}

bool expectSdk(Runner& r, const std::vector<std::string>& w, const std::string&, std::string& error) {
  if (w.size() != 3 || (w[1] != "initialized" && w[1] != "consent-form") || (w[2] != "true" && w[2] != "false")) {
    error = "expect-sdk initialized|consent-form true|false";
    return false;
  }
  const bw::AdSdk& sdk = bw::adSdk();
  const bool got = w[1] == "initialized" ? sdk.initialized() : sdk.consentFormOnScreen();
  if (got != (w[2] == "true")) r.fail("expected sdk " + w[1] + " " + w[2] + ", got " + (got ? "true" : "false"));
  return true;
}

const bool registered = [] {
  sim::addCommand("expect-onscreen", expectOnScreen);
  sim::addCommand("expect-held", expectHeld);
  sim::addCommand("expect-sdk", expectSdk);
  return true;
}();

}  // namespace
