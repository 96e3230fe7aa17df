// Jitters its camera sideways and up or down for a while; the level's engine
// start reaches it through CameraShake::instance.
#pragma once
#include "platform/core/engine.h"

class CameraShake : public bw::Component {
 public:
  static CameraShake* instance;

  float shakeDuration = 0.5f;
  float shakeMagnitude = 0.2f;
  bw::Vec3 initialPosition{};
  bool isShaking = false;

  void onCreate() override;
  void onDestroy() override;
  // Starts a shake, or retunes the running one without restarting its clock.
  void StartShake(float duration, float magnitude);

  static void describe(bw::ClassBuilder<CameraShake>& c);

 private:
  bw::Sequence Shake();
};
