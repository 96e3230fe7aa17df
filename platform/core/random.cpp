/*
 * Expands one 64-bit seed into four words of state and derives floats, whole numbers and points
 * from successive draws; each draw changes the state, so the order of calls decides what a caller
 * gets.
 */
#include "platform/core/random.h"

#include <cmath>

namespace bw {

namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void RandomSource::setSeed(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**: fast, and the same numbers everywhere.
uint64_t RandomSource::next() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9, t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// The top 24 bits fit a float exactly, and dividing by 2^24 - 1 lets the largest draw give exactly
// 1.
float RandomSource::value() { return static_cast<float>(next() >> 40) / static_cast<float>((1u << 24) - 1); }

float RandomSource::range(float min, float max) { return min + (max - min) * value(); }

int RandomSource::range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened before subtracting, as the span of two ints can exceed an int. For range(-2, 3) the
  // span is 5, so remainders 0 to 4 give -2 to 2.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
  return static_cast<int>(min + static_cast<int64_t>(next() % span));
}

// Draws points in the enclosing cube until one lies in the sphere, so the number of draws used
// varies.
Vec3 RandomSource::insideUnitSphere() {
  for (;;) {
    Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.sqrMagnitude() <= 1.0f) return p;
  }
}

}  // namespace bw
