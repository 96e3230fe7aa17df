// Our own analytics: a dependency check that completes on a worker thread (or,
// headless, at a fixed frame on the main loop), and events appended to a local
// file in the data directory. Nothing is sent anywhere. Every call is safe from
// any thread.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bw {

class AnalyticsSdk;

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};
// "Available", "UnavailableMissing", ...
std::string_view dependencyStatusName(DependencyStatus s);
std::optional<DependencyStatus> dependencyStatusFromName(std::string_view name);

// A running dependency check; copies share it.
class DependencyTask {
 public:
  bool isCompleted() const;
  // The status; the task must have completed.
  DependencyStatus result() const;
  // Runs fn on a worker thread once the check has completed; a task that has
  // already completed runs it on a new worker thread. Frame mode: both on the
  // main loop, see setSettleEachFrame.
  void continueWith(std::function<void(const DependencyTask&)> fn);

 private:
  friend class AnalyticsSdk;
  struct State;
  explicit DependencyTask(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

struct AnalyticsApp {
  std::string name;
};

class AnalyticsSdk {
 public:
  AnalyticsSdk();
  ~AnalyticsSdk();
  AnalyticsSdk(const AnalyticsSdk&) = delete;
  AnalyticsSdk& operator=(const AnalyticsSdk&) = delete;

  // Starts the check on a worker thread and returns at once.
  DependencyTask checkAndFixDependenciesAsync();
  const AnalyticsApp& defaultInstance() const { return app_; }
  // Appends one line, "TIME NAME", to the events file.
  void logEvent(std::string_view name);

  // What the next checks report, and how long each takes (real seconds; frame
  // mode takes no real time).
  void setDependencyStatus(DependencyStatus s);
  void setCheckSeconds(double s);
  // Default: events.log in the data directory.
  void setEventsFile(std::string path);
  std::string eventsFile() const;
  size_t eventsRecorded() const;

  // Waits for every worker, continuations included. Not from a worker. Jobs
  // of frame mode are left to their frame.
  void waitIdle();
  // Frame mode, for headless runs: no worker threads. A check, or a
  // continuation attached to a completed task, that starts in frame N runs on
  // the main loop at the start of frame N + 2 (one frame of work, delivered at
  // the boundary after, as a worker's lines would be), so traces repeat byte
  // for byte.
  void setSettleEachFrame(bool on);
  bool settleEachFrame() const;
  // Called by the frame ticker: runs the jobs that are due.
  void runDueJobs();
  // Joins the workers, drops frame-mode jobs and clears the count; the
  // settings stay.
  void reset();

 private:
  friend class DependencyTask;
  void spawn(std::function<void()> fn);

  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  // Frame mode: jobs started this frame, and those that run at the next boundary.
  std::vector<std::function<void()>> started_, due_;
  DependencyStatus status_ = DependencyStatus::Available;
  double checkSeconds_ = 0;
  std::string eventsFile_;
  size_t recorded_ = 0;
  bool settle_ = false;
  AnalyticsApp app_{"[DEFAULT]"};
};

// The process's analytics, hooked into the frame loop (ticker and reset hook).
AnalyticsSdk& analyticsSdk();

}  // namespace bw
