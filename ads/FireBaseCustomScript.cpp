/*
 * Starts the analytics dependency check when the component is created; its callback then brings up
 * the default instance before it logs the start event.
 */
#include "ads/FireBaseCustomScript.h"

void FireBaseCustomScript::onCreate() {
  bw::analyticsSdk().checkAndFixDependenciesAsync().continueWith(&FireBaseCustomScript::onDependencies);
}

void FireBaseCustomScript::onDependencies(const bw::DependencyTask& task) {
  const bw::DependencyStatus status = task.result();
  if (status != bw::DependencyStatus::Available) {
    bw::logError("Could not resolve all analytics dependencies: " + std::string(bw::dependencyStatusName(status)));
    // Neither the instance nor the event is touched here.
    return;
  }
  bw::analyticsSdk().defaultInstance();
  bw::logInfo("Dependicies Found");
  bw::analyticsSdk().logEvent("Game_Started");
}
