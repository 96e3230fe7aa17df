// The player's graphics quality: Auto or one of the levels, stored under our
// own key. Auto starts from the device tier's level and follows the measured
// frame time: when frames miss their budget for a couple of seconds it steps
// down a ladder (the resolution scale first, then the level), and when there is
// room for a while it steps back up; a rung that misses once it was stepped up
// to is not tried again, so it settles instead of swinging. The ladder's cost
// need not fall as it goes down (a software renderer may pay more to stretch
// a smaller picture than it saves drawing it): when even the lowest rung
// misses, Auto goes back to the rung whose frames were fastest on the way down
// and tries nothing below it again. Long frames one after another are the
// drawing's cost; only a lone one is a load.
#pragma once

namespace bw {

inline constexpr const char* kGraphicsQualityKey = "GraphicsQuality";
inline constexpr int kQualityAuto = -1;

// The stored choice: kQualityAuto (also when missing or out of range) or a level 0..4.
int storedQualityChoice();
void storeQualityChoice(int choice);

class AutoQuality {
 public:
  static constexpr float kScales[] = {0.7f, 0.85f, 1.0f};  // per level, lowest first
  static constexpr int kRungsPerLevel = 3;

  // Starts at the top rung of `level` (full resolution); that rung is the ceiling.
  void start(int level, double budgetSeconds = 1.0 / 60);
  // One drawn frame's time; true when the rung changed.
  bool frame(double seconds);
  int level() const { return rung_ / kRungsPerLevel; }
  float resolutionScale() const { return kScales[rung_ % kRungsPerLevel]; }
  int rung() const { return rung_; }
  int ceiling() const { return ceiling_; }
  int floor() const { return floor_; }

 private:
  void step(int to);
  double budget_ = 1.0 / 60;
  int rung_ = 0, ceiling_ = 0, floor_ = 0;
  bool trial_ = false;  // the rung was reached by stepping up
  bool lastLong_ = false;
  // The fastest rung missed on the way down, and its mean frame (-1: none yet).
  int best_ = -1;
  double bestMean_ = 0;
  double windowTime_ = 0, settle_ = 0;
  long windowFrames_ = 0;
};

}  // namespace bw
