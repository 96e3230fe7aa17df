// Hooks into the frame loop for services that are not components (the SDK
// stand-ins, physics, audio): callbacks posted from any thread, per-frame
// tickers, and reset hooks for a fresh process state in tests.
#pragma once
#include <functional>

namespace bw {

// Thread-safe. Runs on the main loop at the start of the next frame, one at a
// time, in posting order.
void postToMainLoop(std::function<void()> fn);
// Runs queued callbacks now (the frame loop calls this; tests may too).
void runPostedCallbacks();

// The services that advance once per frame, before the components' per-frame
// steps, in the order they run (see Engine::step), whichever of them starts
// first. Physics leads, so that this frame's steps see the bodies where the
// step left them and the trigger entries it found; the ad network's clock
// follows; the analytics jobs that are due come last.
enum class FrameService { Physics, AdNetwork, Analytics };
inline constexpr int kFrameServices = 3;

// Called once per frame with the unscaled frame time, at the service's place.
void addFrameTicker(FrameService service, std::function<void(double realDt)> fn);
void runFrameTickers(double realDt);

// Called by resetProcessState(): bring a service back to its start state.
void addResetHook(std::function<void()> fn);
void runResetHooks();

}  // namespace bw
