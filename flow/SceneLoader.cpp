/*
 * Starts a coroutine that asks the director for a background load, holds activation back until
 * progress reaches 0.1, then checks once a frame until the load is done.
 */
#include "flow/SceneLoader.h"

using namespace bw;

void SceneLoader::LoadSceneAsync(std::string sceneName) { start(LoadSceneAsyncCoroutine(std::move(sceneName))); }

Sequence SceneLoader::LoadSceneAsyncCoroutine(std::string sceneName) {
  std::shared_ptr<AsyncOperation> load = engine().director.loadSceneAsync(sceneName);
  if (!load) co_return;  // not a scene of the build list: the current one stays
  // Kept as a weak reference, so currentLoad() turns null by itself once the last shared owner
  // lets go.
  current_ = load;
  load->allowSceneActivation = false;
  while (!load->isDone()) {
    if (load->progress() >= 0.1f) load->allowSceneActivation = true;
    co_await waitFrame();
  }
}

void SceneLoader::describe(ClassBuilder<SceneLoader>& c) {
  c.op("LoadSceneAsync", &SceneLoader::LoadSceneAsync)
      .op("LoadSceneAsyncCoroutine", &SceneLoader::LoadSceneAsyncCoroutine);
}
