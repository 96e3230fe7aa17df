/*
 * Turns scene names and build indexes into live scenes. A plain request only records an index; an
 * asynchronous one reads the file and builds a blueprint, on a worker or in place, and joins a
 * queue. applyPending advances the queue first and runs the recorded request last, so that request
 * wins over an activation in the same call. Both routes share the blueprint cache and end in
 * replaceWith. init must fill the build list before any index is used.
 */
#include "platform/core/director.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/scenefile.h"

namespace bw {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
// Progress shown after each loading stage: file read, scene built.
constexpr float kStageProgress[] = {0.0f, 0.05f, 0.9f};
// Also the last index of the table above, so published_ runs from 0 to 2 and stays inside it.
constexpr int kStages = 2;
}  // namespace

AsyncOperation::~AsyncOperation() {
  // The worker writes into this object, and destroying a thread that is still joinable ends the
  // program.
  if (worker_.joinable()) worker_.join();
}

bool SceneDirector::init(const std::string& contentDir, std::vector<std::string>& errors) {
  contentDir_ = contentDir;
  scenes_.clear();
  std::string file = contentDir + "/scenes.json", text, error;
  if (!readContentFile(file, contentDir, text, error)) {
    errors.push_back(error);
    return false;
  }
  try {
    auto j = nlohmann::json::parse(text);
    // A missing key or an entry that is not a string throws too, and ends in the same single error
    // line.
    if (!j.at("scenes").is_array()) throw std::runtime_error("\"scenes\" must be a list of scene names");
    for (auto& s : j.at("scenes")) scenes_.push_back(s.get<std::string>());
  } catch (const std::exception& e) {
    errors.push_back(file + ": " + e.what());
    return false;
  }
  // The game starts at index 0, and each name is a file in scenes/.
  if (scenes_.empty()) errors.push_back(file + ": \"scenes\" is empty; the game starts at its first entry");
  // fileOf pastes the name into a path, so separators and dot names are refused. Each bad name
  // gets its own error.
  for (auto& name : scenes_)
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
      errors.push_back(file + ": \"" + name + "\" is not a plain scene name");
  return errors.empty();
}

// The first match wins: with "Menu" and "menu" both listed, either spelling gives the earlier
// index.
int SceneDirector::buildIndexOf(std::string_view name) const {
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (sameName(scenes_[i], name)) return static_cast<int>(i);
  return -1;
}

// The index must already be in range; it is not checked here.
std::string SceneDirector::fileOf(int index) const {
  return contentDir_ + "/scenes/" + scenes_[static_cast<size_t>(index)] + ".json";
}

void SceneDirector::loadScene(std::string_view name) {
  int i = buildIndexOf(name);
  trace("scene", "load " + std::string(name));
  if (i < 0) {
    logError("no scene named \"" + std::string(name) + "\" in the build list");
    return;
  }
  // A later request before the safe point overwrites this one, so one scene at most is loaded.
  pending_ = i;
}

void SceneDirector::loadScene(int index) {
  if (index < 0 || static_cast<size_t>(index) >= scenes_.size()) {
    trace("scene", "load " + std::to_string(index));
    logError("no scene with build index " + std::to_string(index));
    return;
  }
  trace("scene", "load " + scenes_[static_cast<size_t>(index)]);
  pending_ = index;
}

std::shared_ptr<AsyncOperation> SceneDirector::loadSceneAsync(std::string_view name) {
  int i = buildIndexOf(name);
  trace("scene", "load-async " + std::string(name));
  if (i < 0) {
    logError("no scene named \"" + std::string(name) + "\" in the build list");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->name_ = scenes_[static_cast<size_t>(i)];
  op->index_ = i;
  op->file_ = fileOf(i);
  // A raw pointer, because a worker that owned the operation could drop the last reference and
  // then join itself. The join in the destructor keeps the pointer valid.
  AsyncOperation* raw = op.get();
  auto work = [this, raw] {
    std::string text, error;
    if (!readContentFile(raw->file_, engine().assets.contentDir(), text, error)) raw->errors_.push_back(error);
    // The count rises under the mutex, so a waiter between its test and its sleep cannot miss the
    // notify.
    auto bump = [raw] {
      { std::lock_guard lock(raw->mu_); raw->reached_++; }
      raw->cv_.notify_all();
    };
    // Both stages are counted even when reading failed; otherwise the wait in advance would never
    // end.
    bump();
    if (raw->errors_.empty()) raw->blueprint_ = blueprintFor(raw->file_, text, raw->errors_);
    bump();
  };
  if (workerThread_) op->worker_ = std::thread(work);
  else work();
  async_.push_back(op);
  return op;
}

// In deterministic mode the first call shows 0.05, the second 0.9, and the third activates, each
// waiting for the worker if need be.
void SceneDirector::advance(AsyncOperation& op) {
  if (op.published_ < kStages) {
    if (deterministic_) {
      std::unique_lock lock(op.mu_);
      op.cv_.wait(lock, [&] { return op.reached_.load() > op.published_; });
      op.published_++;
    } else {
      // Here nothing waits, and a fast worker can take progress from 0 to 0.9 in one call.
      op.published_ = std::max(op.published_, op.reached_.load());
    }
    op.progress_ = kStageProgress[op.published_];
    return;
  }
  // After the join the worker's blueprint_ and errors_ can be read without a lock.
  if (op.worker_.joinable()) op.worker_.join();
  if (!op.blueprint_) {
    for (auto& e : op.errors_) logError(e);
    op.failed_ = op.done_ = true;
    return;
  }
  if (!op.allowSceneActivation) return;
  op.progress_ = 1;
  op.done_ = true;
  replaceWith(*op.blueprint_, op.index_);
}

void SceneDirector::applyPending() {
  // The newest asynchronous load that is ready replaces the scene.
  for (size_t i = 0; i < async_.size(); ++i) {
    auto op = async_[i];
    if (!op->done_) advance(*op);
  }
  std::erase_if(async_, [](const std::shared_ptr<AsyncOperation>& op) { return op->done_; });
  if (pending_ >= 0) {
    int index = pending_;
    // Cleared first, so a request made while the new scene loads is kept for the next call.
    pending_ = -1;
    loadNow(index);
  }
}

bool SceneDirector::loadNow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= scenes_.size()) return false;
  std::vector<std::string> errors;
  std::string text, error;
  const std::string file = fileOf(index);
  std::shared_ptr<const SceneBlueprint> bp;
  if (!readContentFile(file, engine().assets.contentDir(), text, error)) errors.push_back(error);
  else bp = blueprintFor(file, text, errors);
  if (!bp) {
    for (auto& e : errors) logError(e);
    return false;
  }
  return replaceWith(*bp, index);
}

// The lock covers the look-up and the store, not the slow build. Two threads may build the same
// file; the later store wins and both results stay usable. A failed build leaves the older entry
// in place.
std::shared_ptr<const SceneBlueprint> SceneDirector::blueprintFor(const std::string& file, const std::string& text,
                                                                  std::vector<std::string>& errors) {
  const AssetLibrary& assets = engine().assets;
  std::shared_ptr<const SceneBlueprint> last;
  {
    std::lock_guard lock(builtMu_);
    if (auto it = built_.find(file); it != built_.end()) last = it->second;
  }
  if (last && blueprintCurrent(*last, text, assets)) return last;
  std::shared_ptr<const SceneBlueprint> bp = buildBlueprintFromText(file, text, assets, errors);
  if (bp) {
    std::lock_guard lock(builtMu_);
    built_[file] = bp;
  }
  return bp;
}

// The old scene is gone and the environment back at its defaults before anything new is made. The
// index changes before instantiate, so new components already see their own scene as active.
bool SceneDirector::replaceWith(const SceneBlueprint& bp, int index) {
  World& world = engine().world;
  world.markSceneForDestroy();
  world.destroyPending();
  engine().environment = RenderEnvironment();
  active_ = index;
  ++activations_;
  trace("scene", "active " + scenes_[static_cast<size_t>(index)]);
  instantiate(bp);
  return true;
}

// Workers use the cache, so they are joined before it is cleared. activations_ is kept, so the
// count never repeats an earlier value.
void SceneDirector::reset() {
  for (auto& op : async_)
    if (op->worker_.joinable()) op->worker_.join();
  async_.clear();
  {
    std::lock_guard lock(builtMu_);
    built_.clear();
  }
  pending_ = -1;
  active_ = -1;
}

}  // namespace bw
