/*
 * Answers dependency checks with a preset status after an optional delay, and appends events to a
 * log file. A check and its tasks share one State: the job marks it done, then runs the
 * continuations gathered so far, while later ones go straight to spawn. In frame mode spawn queues
 * jobs for runDueJobs instead of starting threads. mu_ guards the settings and queues, each State
 * has its own mutex, and jobs run with neither held, since they may call back in.
 */
#include "packages/sdk/analytics.h"

#include <cassert>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/core/director.h"
#include "platform/core/log.h"
#include "platform/core/mainloop.h"
#include "platform/services/store.h"

namespace bw {
namespace {

// Indexed by the numeric value of DependencyStatus, so the order must match the enum:
// UnavailableMissing is 3 and finds the fourth name.
constexpr std::string_view kStatusNames[] = {
    "Available",          "UnavailableDisabled", "UnavailableInvalid",        "UnavailableMissing",
    "UnavailablePermission", "UnavailableUpdating", "UnavailableUpdaterequired", "UnavailableOther",
};

std::string utcNow() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string defaultEventsFile() { return defaultDataDir() + "/events.log"; }

}  // namespace

std::string_view dependencyStatusName(DependencyStatus s) { return kStatusNames[static_cast<size_t>(s)]; }

std::optional<DependencyStatus> dependencyStatusFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kStatusNames); ++i)
    if (kStatusNames[i] == name) return static_cast<DependencyStatus>(i);
  return std::nullopt;
}

struct DependencyTask::State {
  // A plain pointer that continueWith follows, so the SDK has to outlive the tasks that call it.
  AnalyticsSdk* sdk;
  mutable std::mutex mu;
  bool done = false;
  DependencyStatus status = DependencyStatus::UnavailableOther;
  std::vector<std::function<void(const DependencyTask&)>> continuations;
};

bool DependencyTask::isCompleted() const {
  std::lock_guard lock(state_->mu);
  return state_->done;
}

DependencyStatus DependencyTask::result() const {
  std::lock_guard lock(state_->mu);
  assert(state_->done && "result() of a dependency check that has not completed");
  return state_->status;
}

void DependencyTask::continueWith(std::function<void(const DependencyTask&)> fn) {
  {
    std::lock_guard lock(state_->mu);
    // The check job sets done and takes the list under this same lock, so a continuation is either
    // queued in time or spawned below and cannot slip between the two.
    if (!state_->done) {
      state_->continuations.push_back(std::move(fn));
      return;
    }
  }
  state_->sdk->spawn([s = state_, fn = std::move(fn)] { fn(DependencyTask(s)); });
}

AnalyticsSdk::AnalyticsSdk() : eventsFile_(defaultEventsFile()) {}

AnalyticsSdk::~AnalyticsSdk() { waitIdle(); }

void AnalyticsSdk::spawn(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (settle_ || !kHaveThreads) started_.push_back(std::move(fn));
  else workers_.emplace_back(std::move(fn));
}

void AnalyticsSdk::runDueJobs() {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mu_);
    jobs.swap(due_);
    // A job started in frame N moves to due_ at the boundary of N + 1 and runs at that of N + 2.
    // due_ must be emptied into jobs before it takes over started_.
    due_.swap(started_);
  }
  // Jobs started by these (continuations) wait for their own two boundaries.
  for (auto& j : jobs) j();
}

DependencyTask AnalyticsSdk::checkAndFixDependenciesAsync() {
  auto state = std::make_shared<DependencyTask::State>();
  state->sdk = this;
  DependencyStatus status;
  double seconds;
  {
    std::lock_guard lock(mu_);
    // Copied now, so later setter calls affect only later checks. The block ends before
    // settleEachFrame and spawn, which lock mu_ themselves.
    status = status_;
    seconds = checkSeconds_;
  }
  trace("sdk", "analytics check");
  const bool onWorker = kHaveThreads && !settleEachFrame();
  spawn([state, status, seconds, onWorker] {
    if (onWorker && seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<std::function<void(const DependencyTask&)>> continuations;
    {
      std::lock_guard lock(state->mu);
      state->status = status;
      state->done = true;
      // Taken under the lock but called after its release, because a continuation may call
      // isCompleted, result or continueWith, which lock the same mutex.
      continuations.swap(state->continuations);
    }
    trace("sdk", "analytics status " + std::string(dependencyStatusName(status)));
    const DependencyTask task(state);
    for (auto& c : continuations) c(task);
  });
  return DependencyTask(state);
}

void AnalyticsSdk::logEvent(std::string_view name) {
  std::string path;
  {
    std::lock_guard lock(mu_);
    path = eventsFile_;
    std::error_code ec;
    const auto dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::ofstream out(path, std::ios::app);
    out << utcNow() << ' ' << name << '\n';
    out.flush();
    // The flush comes first so that a failed write shows here, and recorded_ counts only lines
    // that got through.
    if (!out) {
      logError("analytics: cannot append to " + path);
      return;
    }
    ++recorded_;
  }
  trace("sdk", "analytics event " + std::string(name));
}

void AnalyticsSdk::setDependencyStatus(DependencyStatus s) {
  std::lock_guard lock(mu_);
  status_ = s;
}

void AnalyticsSdk::setCheckSeconds(double s) {
  std::lock_guard lock(mu_);
  checkSeconds_ = s;
}

void AnalyticsSdk::setEventsFile(std::string path) {
  std::lock_guard lock(mu_);
  eventsFile_ = std::move(path);
}

std::string AnalyticsSdk::eventsFile() const {
  std::lock_guard lock(mu_);
  return eventsFile_;
}

size_t AnalyticsSdk::eventsRecorded() const {
  std::lock_guard lock(mu_);
  return recorded_;
}

void AnalyticsSdk::waitIdle() {
  // Continuations may start further workers: drain until none is left.
  for (;;) {
    std::vector<std::thread> batch;
    {
      std::lock_guard lock(mu_);
      if (workers_.empty()) return;
      batch.swap(workers_);
    }
    // Joined without mu_, which a worker still running may need in order to spawn or log.
    for (auto& t : batch) {
      assert(t.get_id() != std::this_thread::get_id() && "waitIdle() from a worker of its own");
      t.join();
    }
  }
}

void AnalyticsSdk::setSettleEachFrame(bool on) {
  std::lock_guard lock(mu_);
  settle_ = on;
}

bool AnalyticsSdk::settleEachFrame() const {
  std::lock_guard lock(mu_);
  return settle_;
}

void AnalyticsSdk::reset() {
  waitIdle();
  std::lock_guard lock(mu_);
  // Cleared after the join, so no worker can still add to the count. A check whose job is dropped
  // here stays incomplete.
  started_.clear();
  due_.clear();
  recorded_ = 0;
}

AnalyticsSdk& analyticsSdk() {
  // Never destroyed: a worker may still finish while the process exits.
  static AnalyticsSdk* sdk = [] {
    auto* s = new AnalyticsSdk;
    addFrameTicker(FrameService::Analytics, [s](double) { s->runDueJobs(); });
    addResetHook([s] { s->reset(); });
    return s;
  }();
  return *sdk;
}

}  // namespace bw
