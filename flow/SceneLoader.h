// Loads a scene in the background and lets it take over once the load is
// under way.
#pragma once
#include <memory>
#include <string>

#include "platform/core/engine.h"

class SceneLoader : public bw::Component {
 public:
  void LoadSceneAsync(std::string sceneName);
  // The load in flight, for the screen and its tests to watch; null when none.
  const bw::AsyncOperation* currentLoad() const { return current_.lock().get(); }

  static void describe(bw::ClassBuilder<SceneLoader>& c);

 private:
  bw::Sequence LoadSceneAsyncCoroutine(std::string sceneName);
  std::weak_ptr<bw::AsyncOperation> current_;
};
