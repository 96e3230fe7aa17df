// Waits read from 32-bit fields.
#pragma once
#include <charconv>
#include <cstdio>
#include <cstdlib>

// The duration as the author wrote it: 0.2f waits 0.2 s, not 0.2000000030 s,
// which at 60 frames a second would end every such wait one frame late.
inline double authoredSeconds(float s) {
  char buf[32];
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // This libc++ (the browser build's) has no floating-point to_chars: the
  // shortest precision that reads back as the same float gives the same digits.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(s));
    if (std::strtof(buf, nullptr) == s) break;
  }
  return std::strtod(buf, nullptr);
#else
  auto written = std::to_chars(buf, buf + sizeof buf, s);
  double d = s;
  std::from_chars(buf, written.ptr, d);
  return d;
#endif
}
