// The local ad network and the analytics stand-in take their settings from the
// run's options; the runner gains the ad and consent commands.
#include <algorithm>

#include "app/sim.h"
#include "packages/sdk/adsdk.h"
#include "packages/sdk/analytics.h"

namespace {

void configure(const sim::Options& o) {
  bw::AdSdkConfig c;
  c.seed = o.seed;
  if (auto it = o.extra.find("ad-auto-close"); it != o.extra.end()) {
    c.autoCloseSeconds = std::stod(it->second);
    // The flag's time is how long an ad stays, shorter than the network's own display time too.
    if (c.autoCloseSeconds > 0) c.displaySeconds = std::min(c.displaySeconds, c.autoCloseSeconds);
  }
  bw::adSdk().configure(c);
  if (auto it = o.extra.find("ads"); it != o.extra.end()) bw::applyAdsMode(it->second);
  if (auto it = o.extra.find("consent"); it != o.extra.end()) bw::applyConsentMode(it->second);
  // Headless runs wait for the analytics worker each frame, so traces repeat.
  bw::analyticsSdk().setSettleEachFrame(!o.realTime);
  // Tests keep everything in memory; their events go nowhere.
  bw::analyticsSdk().setEventsFile(o.memoryStore ? std::string("/dev/null")
                                                 : (o.dataDir.empty() ? bw::defaultDataDir() : o.dataDir) + "/events.log");
}

bool adCommand(const std::string& name, const std::string& rest, std::string& error) {
  return bw::adSdkCommand(name + " " + rest, &error);
}

const bool registered = [] {
  sim::addEngineSetupHook(configure);
  sim::addCommand("ad", [](sim::Runner&, const std::vector<std::string>&, const std::string& rest, std::string& e) {
    return adCommand("ad", rest, e);
  });
  sim::addCommand("consent", [](sim::Runner&, const std::vector<std::string>&, const std::string& rest, std::string& e) {
    return adCommand("consent", rest, e);
  });
  return true;
}();

}  // namespace
