// Scenes by name and build index, loaded from content/scenes/.
//
// Loads requested during a frame take effect at the frame's safe point, after
// the operation that asked has returned. Names ignore letter case.
#pragma once
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/scenefile.h"

namespace bw {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

// An asynchronous single-scene load. Reading and building the scene happen on
// a worker thread; activation, which replaces the live scene, happens at a
// frame's safe point once allowed.
class AsyncOperation {
 public:
  ~AsyncOperation();
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  bool failed() const { return failed_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneDirector;
  std::string name_, file_;
  int index_ = -1;
  float progress_ = 0;
  bool done_ = false, failed_ = false;
  int published_ = 0;  // stages shown to the game
  std::atomic<int> reached_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread worker_;
  std::shared_ptr<const SceneBlueprint> blueprint_;
  std::vector<std::string> errors_;
};

class SceneDirector {
 public:
  // Reads content/scenes.json (the build list).
  bool init(const std::string& contentDir, std::vector<std::string>& errors);
  const std::vector<std::string>& scenes() const { return scenes_; }
  int buildIndexOf(std::string_view name) const;  // -1 when unknown
  std::string fileOf(int index) const;

  void loadScene(std::string_view name);
  void loadScene(int buildIndex);
  // Null (and an error line) when the name is not a scene of the build list.
  std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);

  int activeSceneBuildIndex() const { return active_; }
  // Scenes activated so far: a change tells the renderer to upload the new scene's meshes.
  long activations() const { return activations_; }
  std::string activeSceneName() const { return active_ >= 0 ? scenes_[static_cast<size_t>(active_)] : std::string(); }

  // Loads at once, replacing the current scene (launch, tests). False on errors.
  bool loadNow(int index);
  // The frame's safe point: async progress, activation, requested loads.
  void applyPending();
  // Progress of the newest asynchronous load in flight, -1 when there is none.
  float loadingProgress() const { return async_.empty() ? -1.0f : async_.back()->progress(); }
  // Headless runs publish one loading stage per frame, whatever the worker's speed.
  void setDeterministic(bool on) { deterministic_ = on; }
  // Without threads (a browser build) the load reads and builds the scene when
  // asked; the stages are published frame by frame all the same.
  void setWorkerThread(bool on) { workerThread_ = on; }
  void reset();

 private:
  // The scene's blueprint, built again only when its text, a template it uses
  // or the asset tables changed since the last build: a level played again
  // parses nothing. Safe from the loading worker.
  std::shared_ptr<const SceneBlueprint> blueprintFor(const std::string& file, const std::string& text,
                                                     std::vector<std::string>& errors);
  bool replaceWith(const SceneBlueprint& bp, int index);
  void advance(AsyncOperation& op);
  std::string contentDir_;
  std::vector<std::string> scenes_;
  int active_ = -1;
  long activations_ = 0;
  int pending_ = -1;
  bool deterministic_ = true;
  bool workerThread_ = kHaveThreads;
  std::mutex builtMu_;
  std::map<std::string, std::shared_ptr<const SceneBlueprint>, std::less<>> built_;
  std::vector<std::shared_ptr<AsyncOperation>> async_;  // last: its workers are joined before the rest goes
};

}  // namespace bw
