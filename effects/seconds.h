// Waits read from 32-bit fields.
#pragma once
#include <charconv>

// The duration as the author wrote it: 0.2f waits 0.2 s, not 0.2000000030 s,
// which at 60 frames a second would end every such wait one frame late.
inline double authoredSeconds(float s) {
  char buf[32];
  auto written = std::to_chars(buf, buf + sizeof buf, s);
  double d = s;
  std::from_chars(buf, written.ptr, d);
  return d;
}
