/*
 * Measures device memory once at creation, maps it to a tier, then applies the far clip to the
 * driven bus's camera and the quality level to the engine.
 */
#include "ads/RAMChecker.h"

#include "route/links.h"

const RAMChecker::Tier& RAMChecker::tierFor(int memoryMB) {
  for (const Tier& t : kTiers)
    if (memoryMB >= t.minMemoryMB) return t;
  // The last tier starts at 0, so only a negative reading gets here.
  return kTiers[std::size(kTiers) - 1];
}

void RAMChecker::onCreate() {
  const int memory = bw::engine().app.deviceMemoryMB();
  bw::logInfo("Total RAM: " + std::to_string(memory) + " MB");
  const Tier& tier = tierFor(memory);
  // The scene names one bus's camera; the tier belongs to the one driven.
  Camera = route::onDrivenBus(Camera);
  // A missing camera does not stop the quality level being set.
  if (Camera) Camera->farClipPlane = tier.farClip;
  else bw::logError("RAMChecker on " + object().path() + ": no camera, far clip left as it is");
  bw::engine().quality.setQualityLevel(tier.qualityLevel, true);
}

void RAMChecker::describe(bw::ClassBuilder<RAMChecker>& c) { c.field("Camera", &RAMChecker::Camera); }
