// Flipbook animation: the children of a container each carry one frame's mesh;
// the frames are cached once and each frame the own object's mesh is swapped.
#pragma once
#include "platform/core/engine.h"

class FlagMoving : public bw::Component {
 public:
  bw::List<bw::MeshComponent*> meshCache;
  bw::SceneObject* meshCached = nullptr;
  bw::SceneObject* meshContainerFBX = nullptr;
  float playSpeed = 1;
  float playSpeedRandom = 0;
  bool randomSpeedLoop = false;

 private:
  float currentSpeed = 0;

 public:
  float currentFrame = 0;
  int meshCacheCount = 0;
  bw::MeshComponent* meshFilter = nullptr;
  bw::RenderComponent* rendererComponent = nullptr;
  float updateInterval = 0.05f;
  bool randomRotateX = false;
  bool randomRotateY = false;
  bool randomRotateZ = false;
  bool randomStartFrame = true;
  bool randomRotateLoop = false;
  bool loop = true;
  bool pingPong = false;
  bool playOnAwake = true;
  bw::Vec2 randomStartDelay{0, 0};

 private:
  float startDelay = 0;
  float startDelayCounter = 0;

 public:
  // Spreads the first starts of many flags over time.
  static float updateSeed;

 private:
  bool pingPongToggle = false;

 public:
  bw::SceneObject* transformCache = nullptr;
  float delta = 0;

  void onCreate() override;
  void onFrame() override;

  void Play();
  void FillCacheArray();
  void CheckIfMeshHasChanged();
  void GetRequiredComponents();
  void RandomizePlaySpeed();
  void RandomRotate();
  void RandomizePropertiesAfterLoop();
  void Animate();
  // Each returns true when a run ended (a wrap or a turn) in this frame.
  bool NextFrame();
  bool PingPongFrame();

  static constexpr float kSeedStep = 0.0005f;
  static void describe(bw::ClassBuilder<FlagMoving>& c);

 private:
  void showFrame();
};
