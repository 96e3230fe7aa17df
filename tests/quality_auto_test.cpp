// Auto graphics quality: where it settles for a machine's cost per rung, that
// it stays there, and that the stored choice reads back.
#include "platform/services/quality_auto.h"

#include <cmath>

#include "tests/testing.h"

namespace {

// Frame seconds at each rung of the ladder (level * 3 + scale step).
using Costs = std::vector<double>;

// Runs `seconds` of frames at the costs; returns the rungs it passed through.
std::vector<int> drive(bw::AutoQuality& q, const Costs& cost, double seconds) {
  std::vector<int> rungs{q.rung()};
  for (double t = 0; t < seconds;) {
    double dt = cost[static_cast<size_t>(q.rung())];
    t += dt;
    if (q.frame(dt)) rungs.push_back(q.rung());
  }
  return rungs;
}

Costs scaled(double top) {
  // Each rung a little cheaper than the one above; a level costs more than the one below.
  Costs c(15);
  for (int r = 14; r >= 0; --r) c[static_cast<size_t>(r)] = top * std::pow(0.8, 14 - r);
  return c;
}

TEST(AutoQualityTest, SettlesOnTheHighestRungThatKeepsTheBudgetAndStaysThere) {
  struct Case {
    const char* machine;
    int tier;
    Costs cost;
    int settled;  // expected rung
  } cases[] = {
      {"fast: the tier's own level at full resolution", 4, scaled(0.010), 14},
      {"slow: steps down through scales and levels", 4, scaled(0.040), 10},
      {"the tier is lower than what would fit: never above it", 2, scaled(0.010), 8},
      {"nothing fits: the lowest rung", 4, Costs(15, 0.1), 0},
  };
  // 0.040 * 0.8^k <= 1/60 first at k = 4 (0.0164): rung 10 (level 3, scale 0.85).
  for (const Case& c : cases) {
    bw::AutoQuality q;
    q.start(c.tier);
    drive(q, c.cost, 120);
    EXPECT_EQ(q.rung(), c.settled) << c.machine;
    // Settled: a further two minutes change nothing.
    EXPECT_EQ(drive(q, c.cost, 120).size(), 1u) << c.machine;
  }
}

TEST(AutoQualityTest, ResolutionFirstThenLevelAndBackUpWithRoom) {
  bw::AutoQuality q;
  q.start(2);
  EXPECT_EQ(q.level(), 2);
  EXPECT_FLOAT_EQ(q.resolutionScale(), 1.0f);
  // A heavy stretch: down one scale step at a time, then the level.
  Costs heavy(15, 0.030);
  auto rungs = drive(q, heavy, 8);
  ASSERT_GE(rungs.size(), 4u);
  EXPECT_EQ(rungs[1], 7);  // level 2 at 0.85
  EXPECT_EQ(rungs[2], 6);  // level 2 at 0.7
  EXPECT_EQ(rungs[3], 5);  // level 1 at full resolution
  EXPECT_EQ(q.level(), 1);
  // Then the scene gets light: back up to the tier's level at full resolution.
  Costs light(15, 0.004);
  drive(q, light, 60);
  EXPECT_EQ(q.rung(), 8);
}

TEST(AutoQualityTest, ARungThatMissesWhenTriedAgainIsNotTriedAThirdTime) {
  // Level 2 at full resolution misses; one step down has room to spare.
  Costs cost(15, 0.005);
  cost[8] = 0.020;
  cost[7] = 0.011;
  bw::AutoQuality q;
  q.start(2);
  auto rungs = drive(q, cost, 300);
  EXPECT_EQ(rungs, (std::vector<int>{8, 7, 8, 7}));
  EXPECT_EQ(q.ceiling(), 7);
}

TEST(AutoQualityTest, WhenNothingFitsItGoesBackToTheFastestRungAndNothingBelowIsTried) {
  struct Case {
    const char* machine;
    int tier;
    Costs cost;
    int settled;
  } cases[] = {
      // Every smaller picture and lower level costs more than level 1 at full
      // resolution (the stretch), which still misses.
      {"no rung below helps", 1, {0.030, 0.030, 0.030, 0.026, 0.025, 0.022}, 5},
      // One scale step down helps (though not enough), the next makes it worse.
      {"the first step helps, the second not", 1, {0.030, 0.030, 0.030, 0.026, 0.019, 0.022}, 4},
      // Within 5 % is the clock's noise: the lower rung is as good.
      {"a step that costs a little more", 1, {0.030, 0.030, 0.030, 0.026, 0.0225, 0.022}, 4},
      // A level's smaller pictures cost more than the level below at full resolution.
      {"past dearer rungs to a cheaper level", 2, {0.030, 0.030, 0.030, 0.028, 0.027, 0.018, 0.035, 0.034, 0.025}, 5},
  };
  for (const Case& c : cases) {
    bw::AutoQuality q;
    q.start(c.tier);
    drive(q, c.cost, 90);
    EXPECT_EQ(q.rung(), c.settled) << c.machine;
    EXPECT_EQ(q.floor(), c.settled) << c.machine;
    EXPECT_EQ(drive(q, c.cost, 120).size(), 1u) << c.machine;
  }
}

TEST(AutoQualityTest, LongFramesOneAfterAnotherAreTheDrawingsCost) {
  // Half a second a frame at the top: a slow machine, not a load.
  Costs cost(15, 0.5);
  for (int r = 0; r < 9; ++r) cost[static_cast<size_t>(r)] = 0.012;
  bw::AutoQuality q;
  q.start(3);
  drive(q, cost, 60);
  EXPECT_EQ(q.rung(), 8);
}

TEST(AutoQualityTest, LoadingHitchesDoNotCount) {
  bw::AutoQuality q;
  q.start(3);
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(q.frame(0.5));  // a scene load's frames
    for (int k = 0; k < 30; ++k) q.frame(0.008);
  }
  EXPECT_EQ(q.rung(), 11);
}

class QualityChoiceTest : public EngineTest {};

TEST_F(QualityChoiceTest, StoredUnderItsOwnKeyAndAutoWhenMissingOrOutOfRange) {
  EXPECT_EQ(bw::storedQualityChoice(), bw::kQualityAuto);
  bw::storeQualityChoice(3);
  EXPECT_EQ(bw::engine().store.getInt("GraphicsQuality"), 3);
  EXPECT_EQ(bw::storedQualityChoice(), 3);
  bw::engine().store.setInt("GraphicsQuality", 9);
  EXPECT_EQ(bw::storedQualityChoice(), bw::kQualityAuto);
  bw::storeQualityChoice(bw::kQualityAuto);
  EXPECT_EQ(bw::engine().store.getInt("GraphicsQuality"), -1);
}

}  // namespace
