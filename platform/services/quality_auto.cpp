#include "platform/services/quality_auto.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bw {

namespace {
constexpr double kMissWindow = 2.0;   // seconds of frames over budget before stepping down
constexpr double kRoomWindow = 4.0;   // seconds with room before stepping up
constexpr double kRoomShare = 0.7;    // "room": the mean frame within this share of the budget
constexpr double kSettle = 0.5;       // seconds ignored after a step (new targets, first draws)
constexpr double kHitch = 0.25;       // a frame this long is a load, not the drawing's cost
constexpr double kSame = 1.05;        // means within this factor are the same cost (the clock's noise)
}  // namespace

int storedQualityChoice() {
  KeyValueStore& s = engine().store;
  if (!s.hasKey(kGraphicsQualityKey)) return kQualityAuto;
  int v = s.getInt(kGraphicsQualityKey);
  return v >= 0 && v < QualitySettings::kLevels ? v : kQualityAuto;
}

void storeQualityChoice(int choice) {
  engine().store.setInt(kGraphicsQualityKey, choice >= 0 && choice < QualitySettings::kLevels ? choice : kQualityAuto);
}

void AutoQuality::start(int level, double budget) {
  budget_ = budget;
  rung_ = ceiling_ = std::clamp(level, 0, QualitySettings::kLevels - 1) * kRungsPerLevel + kRungsPerLevel - 1;
  floor_ = 0;
  best_ = -1;
  trial_ = lastLong_ = false;
  windowTime_ = 0;
  windowFrames_ = 0;
  settle_ = kSettle;
}

void AutoQuality::step(int to) {
  rung_ = std::clamp(to, floor_, ceiling_);
  windowTime_ = 0;
  windowFrames_ = 0;
  settle_ = kSettle;
}

bool AutoQuality::frame(double seconds) {
  if (settle_ > 0) {
    settle_ -= seconds;
    return false;
  }
  const bool hitch = seconds > kHitch && !lastLong_;
  lastLong_ = seconds > kHitch;
  if (hitch) return false;
  windowTime_ += seconds;
  ++windowFrames_;
  double mean = windowTime_ / static_cast<double>(windowFrames_);
  if (windowTime_ >= kMissWindow && mean > budget_) {
    // Lower rungs win ties: on the way down, a rung no dearer is as good.
    if (best_ < 0 || mean <= bestMean_ * kSame) {
      best_ = rung_;
      bestMean_ = mean;
    }
    if (rung_ > floor_) {
      // A rung tried on the way up that misses is not tried again.
      if (trial_) ceiling_ = rung_ - 1;
      trial_ = false;
      step(rung_ - 1);
      return true;
    }
    if (best_ != rung_) {
      floor_ = best_;
      step(best_);
      return true;
    }
  }
  if (windowTime_ >= kRoomWindow && mean < budget_ * kRoomShare && rung_ < ceiling_) {
    trial_ = true;
    best_ = -1;  // what was measured below no longer holds
    step(rung_ + 1);
    return true;
  }
  if (windowTime_ >= kRoomWindow) {
    windowTime_ = 0;
    windowFrames_ = 0;
  }
  return false;
}

}  // namespace bw
