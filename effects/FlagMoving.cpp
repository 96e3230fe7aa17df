/*
 * Plays a flipbook by pointing one MeshComponent at the meshes of a container's children in turn.
 * Creation caches those children and may schedule Play, which picks the start frame, speed and
 * rotation. Each frame then waits out startDelay and advances a fractional currentFrame, which
 * showFrame cuts down to a cache index. The two advance methods return true at the end of a pass,
 * and that triggers the per-loop randomizing. updateSeed is shared by all instances and staggers
 * their first Play.
 */
#include "effects/FlagMoving.h"

#include <algorithm>

#include "effects/seconds.h"

float FlagMoving::updateSeed = 0;

void FlagMoving::onCreate() {
  transformCache = &object();
  CheckIfMeshHasChanged();
  startDelay = bw::engine().random.range(randomStartDelay.x, randomStartDelay.y);
  // With a step of 0.25 and an interval of 0.5, successive instances would pass 0.75, 1.0, then
  // 0.75 again: the seed wraps only after it has been used.
  updateSeed += kSeedStep;
  if (playOnAwake) invoke("Play", authoredSeconds(updateSeed + updateInterval));
  if (updateSeed >= updateInterval) updateSeed = 0;
  // Still null when no fill ran, for instance without a container, since FillCacheArray does this
  // lookup itself.
  if (!rendererComponent) GetRequiredComponents();
  if (!rendererComponent) bw::logError("FlagMoving on " + object().path() + ": no RenderComponent; nothing is shown");
}

void FlagMoving::CheckIfMeshHasChanged() {
  // Compares the container reference only, so children added to the same container are picked up
  // by calling FillCacheArray directly.
  if (meshContainerFBX && meshContainerFBX != meshCached) FillCacheArray();
}

void FlagMoving::GetRequiredComponents() { rendererComponent = object().getComponent<bw::RenderComponent>(); }

void FlagMoving::FillCacheArray() {
  if (!meshContainerFBX) {
    bw::logError("FlagMoving on " + object().path() + ": meshContainerFBX is not set; no frames");
    return;
  }
  GetRequiredComponents();
  if (!transformCache) transformCache = &object();
  meshFilter = transformCache->getComponent<bw::MeshComponent>();
  if (!meshFilter) bw::logError("FlagMoving on " + object().path() + ": no MeshComponent to swap frames on");
  meshCacheCount = meshContainerFBX->childCount();
  meshCached = meshContainerFBX;
  // Sized together with meshCacheCount, so an index below the count is valid. A child without a
  // mesh keeps its slot as null, which preserves the timing of the other frames.
  meshCache.items.assign(static_cast<size_t>(meshCacheCount), nullptr);
  for (int i = 0; i < meshCacheCount; ++i) {
    auto* frame = meshContainerFBX->child(i)->getComponent<bw::MeshComponent>();
    if (!frame) bw::logError("FlagMoving on " + object().path() + ": frame " + std::to_string(i) + " (" +
                             meshContainerFBX->child(i)->path() + ") has no MeshComponent; it keeps the mesh shown");
    meshCache.items[static_cast<size_t>(i)] = frame;
  }
  if (meshCacheCount == 0)
    bw::logError("FlagMoving on " + object().path() + ": " + meshContainerFBX->path() + " has no frames; the mesh stays");
  // With 8 frames, a random 0.6 gives 4.8, which shows frame 4.
  currentFrame = bw::engine().random.value() * static_cast<float>(meshCacheCount);
  showFrame();
}

void FlagMoving::Play() {
  // Drops the Play still pending from onCreate, so that an early direct call is not restarted by
  // it later.
  cancelInvoke();
  currentFrame = randomStartFrame ? bw::engine().random.value() * static_cast<float>(meshCacheCount) : 0;
  showFrame();
  // A finished run without loop disabled this component; replaying needs it back on.
  setEnabled(true);
  RandomizePlaySpeed();
  RandomRotate();
}

void FlagMoving::RandomizePlaySpeed() {
  // A speed of 12 with a spread of 3 draws from 9 to 15; a spread of zero or less uses playSpeed
  // unchanged.
  currentSpeed = playSpeedRandom > 0
                     ? bw::engine().random.range(playSpeed - playSpeedRandom, playSpeed + playSpeedRandom)
                     : playSpeed;
}

void FlagMoving::RandomRotate() {
  const bool axes[3] = {randomRotateX, randomRotateY, randomRotateZ};
  // Each chosen axis is written back before the next is read, so one draw does not undo another,
  // and the axes not chosen keep their angles.
  for (int a = 0; a < 3; ++a) {
    if (!axes[a]) continue;
    bw::Vec3 e = object().localEulerAngles();  // each already within 0 to 360
    const float deg = static_cast<float>(bw::engine().random.range(0, 360));
    (a == 0 ? e.x : a == 1 ? e.y : e.z) = deg;
    object().setLocalEulerAngles(e);
  }
}

void FlagMoving::RandomizePropertiesAfterLoop() {
  // In ping-pong this runs at both ends, so twice per round trip.
  if (randomSpeedLoop) RandomizePlaySpeed();
  if (randomRotateLoop) RandomRotate();
}

void FlagMoving::onFrame() {
  // Kept in a field because NextFrame and PingPongFrame read it; it must be set before Animate.
  delta = bw::engine().clock.deltaTime();
  // Play does not reset this counter, so a replay does not wait out the delay again.
  startDelayCounter += delta;
  if (!rendererComponent) return;
  if (startDelayCounter > startDelay) {
    rendererComponent->setEnabled(true);
    Animate();
  }
  // A run without loop has just ended.
  if (!enabled()) rendererComponent->setEnabled(false);
}

void FlagMoving::Animate() {
  // Off screen the frame position holds, and no frame work is done.
  if (meshCacheCount == 0 || !rendererComponent || !rendererComponent->isVisible()) return;
  if (pingPong ? PingPongFrame() : NextFrame()) RandomizePropertiesAfterLoop();
  showFrame();
}

bool FlagMoving::NextFrame() {
  currentFrame += currentSpeed * delta;
  const auto count = static_cast<float>(meshCacheCount);
  // With 8 frames, 7.9 plus a step of 0.2 gives 8.1 and becomes -0.1, while a long step to 9.3
  // restarts at exactly 0.
  if (currentFrame > count + 1) {
    currentFrame = 0;
  } else if (currentFrame >= count) {
    // Lands between -1 and 0: frame 0 is held a little longer by the overshoot.
    currentFrame = count - currentFrame;
  } else {
    return false;
  }
  // onFrame checks enabled() right after Animate, so the renderer is hidden in this same frame.
  if (!loop) setEnabled(false);
  return true;
}

// Does not consult loop: it keeps turning round until something else disables the component.
bool FlagMoving::PingPongFrame() {
  currentFrame += pingPongToggle ? currentSpeed * delta : -currentSpeed * delta;
  // Starting at 0 with pingPongToggle false, the first step goes below 0 and turns upward at once,
  // which counts as the end of a pass.
  if (currentFrame <= 0) {
    currentFrame = 0;
    pingPongToggle = true;
    return true;
  }
  if (currentFrame >= static_cast<float>(meshCacheCount)) {
    pingPongToggle = false;
    // With 8 frames, reaching 8.1 puts the position at 7, so the way down begins from the last
    // valid index.
    currentFrame = static_cast<float>(meshCacheCount - 1);
    return true;
  }
  return false;
}

// A single swap of a cached mesh reference: no search, no allocation.
void FlagMoving::showFrame() {
  if (meshCacheCount == 0 || !meshFilter) return;
  // The cast drops the fraction, so 4.8 gives 4 and -0.1 gives 0; the clamp catches a position
  // equal to the count.
  const int k = std::clamp(static_cast<int>(currentFrame), 0, meshCacheCount - 1);
  if (const bw::MeshComponent* frame = meshCache.items[static_cast<size_t>(k)]) meshFilter->setSharedMesh(frame->sharedMesh());
}

void FlagMoving::describe(bw::ClassBuilder<FlagMoving>& c) {
  // onCreate schedules Play by its name, so the string registered here and the one passed to
  // invoke must stay the same.
  c.field("meshCache", &FlagMoving::meshCache)
      .field("meshCached", &FlagMoving::meshCached).optional()
      .field("meshContainerFBX", &FlagMoving::meshContainerFBX)
      .field("playSpeed", &FlagMoving::playSpeed)
      .field("playSpeedRandom", &FlagMoving::playSpeedRandom)
      .field("randomSpeedLoop", &FlagMoving::randomSpeedLoop)
      .field("currentSpeed", &FlagMoving::currentSpeed)
      .field("currentFrame", &FlagMoving::currentFrame)
      .field("meshCacheCount", &FlagMoving::meshCacheCount)
      .field("meshFilter", &FlagMoving::meshFilter).optional()
      .field("rendererComponent", &FlagMoving::rendererComponent).optional()
      .field("updateInterval", &FlagMoving::updateInterval)
      .field("randomRotateX", &FlagMoving::randomRotateX)
      .field("randomRotateY", &FlagMoving::randomRotateY)
      .field("randomRotateZ", &FlagMoving::randomRotateZ)
      .field("randomStartFrame", &FlagMoving::randomStartFrame)
      .field("randomRotateLoop", &FlagMoving::randomRotateLoop)
      .field("loop", &FlagMoving::loop)
      .field("pingPong", &FlagMoving::pingPong)
      .field("playOnAwake", &FlagMoving::playOnAwake)
      .field("randomStartDelay", &FlagMoving::randomStartDelay)
      .field("startDelay", &FlagMoving::startDelay)
      .field("startDelayCounter", &FlagMoving::startDelayCounter)
      .classWide("updateSeed", &FlagMoving::updateSeed)
      .field("pingPongToggle", &FlagMoving::pingPongToggle)
      .field("transformCache", &FlagMoving::transformCache).optional()
      .field("delta", &FlagMoving::delta)
      .op("Play", &FlagMoving::Play)
      .op("FillCacheArray", &FlagMoving::FillCacheArray)
      .op("CheckIfMeshHasChanged", &FlagMoving::CheckIfMeshHasChanged)
      .op("GetRequiredComponents", &FlagMoving::GetRequiredComponents)
      .op("RandomizePlaySpeed", &FlagMoving::RandomizePlaySpeed)
      .op("RandomRotate", &FlagMoving::RandomRotate)
      .op("RandomizePropertiesAfterLoop", &FlagMoving::RandomizePropertiesAfterLoop)
      .op("Animate", &FlagMoving::Animate)
      .op("NextFrame", &FlagMoving::NextFrame)
      .op("PingPongFrame", &FlagMoving::PingPongFrame);
}
