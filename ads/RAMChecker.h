// Picks the device tier from its memory: the render quality level and how
// far one camera sees.
#pragma once
#include "platform/core/engine.h"

class RAMChecker : public bw::Component {
 public:
  bw::Camera* Camera = nullptr;

  struct Tier {
    int minMemoryMB;
    float farClip;
    int qualityLevel;
  };
  // Checked top to bottom; the first tier the memory reaches applies.
  static constexpr Tier kTiers[] = {{8192, 350, 4}, {6144, 280, 3}, {4096, 220, 2}, {2048, 150, 1}, {0, 130, 0}};
  static const Tier& tierFor(int memoryMB);

  void onCreate() override;

  static void describe(bw::ClassBuilder<RAMChecker>& c);
};
