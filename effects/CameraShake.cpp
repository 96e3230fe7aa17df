#include "effects/CameraShake.h"

CameraShake* CameraShake::instance = nullptr;

void CameraShake::onCreate() {
  instance = this;
  initialPosition = object().localPosition();
}

// The class-wide reference outlives the scene; it must not outlive its camera.
void CameraShake::onDestroy() {
  if (instance == this) instance = nullptr;
}

void CameraShake::StartShake(float duration, float magnitude) {
  shakeDuration = duration;
  shakeMagnitude = magnitude;
  if (!isShaking) start(Shake());
}

bw::Sequence CameraShake::Shake() {
  isShaking = true;
  // However the shake ends (run out, or cut short when the camera is hidden
  // or its scene goes), the camera is put back and a new shake can start.
  struct Settle {
    CameraShake& s;
    ~Settle() {
      s.object().setLocalPosition(s.initialPosition);
      s.isShaking = false;
    }
  } settle{*this};
  float elapsed = 0;
  while (elapsed < shakeDuration) {
    bw::Vec3 r = bw::engine().random.insideUnitSphere();
    const bw::Vec3& p = initialPosition;
    object().setLocalPosition({p.x + r.x * shakeMagnitude, p.y + r.y * shakeMagnitude, p.z});
    elapsed += bw::engine().clock.deltaTime();
    co_await bw::waitFrame();
  }
}

void CameraShake::describe(bw::ClassBuilder<CameraShake>& c) {
  c.classWide("instance", &CameraShake::instance)
      .field("shakeDuration", &CameraShake::shakeDuration)
      .field("shakeMagnitude", &CameraShake::shakeMagnitude)
      .field("initialPosition", &CameraShake::initialPosition)
      .field("isShaking", &CameraShake::isShaking);
  // StartShake takes two arguments, so scenes and scripts cannot call it by
  // name; the level calls it directly through instance.
}
