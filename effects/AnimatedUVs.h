// Scrolls the main texture of its object's own material instance.
#pragma once
#include "platform/core/engine.h"

class AnimatedUVs : public bw::Component {
 public:
  float speedY = 0.5f;
  float speedx = 0;

  void onCreate() override;
  void onFrame() override;

  static void describe(bw::ClassBuilder<AnimatedUVs>& c);

 private:
  float offsety = 0;
  float offsetx = 0;
  bw::RenderComponent* rend = nullptr;

  // The offset entry of the own instance, found once and again only when the
  // renderer's material is replaced.
  const bw::Material* instance_ = nullptr;
  bw::Vec2* offset_ = nullptr;
};
