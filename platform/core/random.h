// Seedable random numbers, the same sequence for the same seed on every machine.
#pragma once
#include <cstdint>

#include "platform/core/math.h"

namespace bw {

class RandomSource {
 public:
  explicit RandomSource(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed);
  // Uniform in [0, 1].
  float value();
  // Uniform float in [min, max].
  float range(float min, float max);
  // Whole number from min up to max, exclusive (min when max <= min).
  int range(int min, int maxExclusive);
  Vec3 insideUnitSphere();

 private:
  uint64_t next();
  uint64_t s_[4];
};

}  // namespace bw
