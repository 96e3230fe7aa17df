// The runner's driving commands and the whole-game autopilot run.
//
//   drive THROTTLE STEER [BRAKE]   the driver's pedals and wheel (-1..1)
//   drive auto                     the bus's autopilot follows the level's route
//   drive off                      the autopilot lets go, pedals released
//   expect-sequence EVENT; EVENT; ...
//                                  these trace events ("KIND DETAILS", a
//                                  prefix) happened in this order since the
//                                  previous expect-sequence
//   expect-at REF TARGET [DISTANCE] the object stands at the target's pose
//
// `busway sim --autoplay [--levels A-B]` plays from the profile screen through
// the menus and every chosen level to its complete panel, pressing the same
// buttons a player presses, and closes with a summary line.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "app/sim.h"
#include "packages/vehicle/autopilot.h"
#include "packages/vehicle/driving.h"
#include "platform/core/log.h"

namespace {

using sim::Runner;

// Takes finite text of magnitude up to 1e30, which keeps the narrowing to float from overflowing.
// On failure v is left untouched, so callers can preset a default in it.
bool number(const std::string& s, float& v) {
  double d;
  if (!sim::finiteNumber(s, d) || std::fabs(d) > 1e30) return false;
  v = static_cast<float>(d);
  return true;
}

// Counts routes from 0, so the first level is 0 and messages add 1. It goes through the same
// references scripts use, and falls back to 0 when levelNo cannot be resolved.
int chosenLevel(const Runner& r) {
  std::string error;
  auto ref = r.resolve("levelSelection.levelNo", error);
  return ref && ref->isField() ? bw::valueToInt(bw::readValue(*ref->type, ref->address)) : 0;
}

// Null has two meanings here, no bus or a bus without the component; driveAuto asks for the bus
// again to word its error.
bw::Autopilot* autopilotOf(const Runner& r) {
  bw::SceneObject* bus = r.bus();
  return bus ? bus->getComponent<bw::Autopilot>() : nullptr;
}

// Hands the wheel to the autopilot of the bus being driven, on this level's route.
bool driveAuto(Runner& r, std::string& error) {
  bw::Autopilot* pilot = autopilotOf(r);
  if (!pilot) {
    error = r.bus() ? "the bus has no Autopilot" : "no bus (an active object tagged Player) to drive";
    return false;
  }
  // The level is written before the restart or the enabling, so both find the chosen route in
  // place. An already enabled pilot gets an explicit restart, which makes a repeated drive auto
  // start over.
  pilot->level = chosenLevel(r);
  if (pilot->enabled()) pilot->restart();
  pilot->setEnabled(true);
  return true;
}

bool driveCommand(Runner& r, const std::vector<std::string>& w, const std::string& rest, std::string& error) {
  bw::DrivingInput& in = bw::drivingInput();
  // Both words reset the shared driving input first, so pedals held by an earlier manual drive do
  // not carry over. With no bus, drive off still succeeds while drive auto reports an error.
  if (w.size() == 2 && (w[1] == "auto" || w[1] == "off")) {
    r.emit("input", "drive " + rest);
    in = {};
    if (w[1] == "auto") return driveAuto(r, error);
    if (bw::Autopilot* pilot = autopilotOf(r)) pilot->setEnabled(false);
    return true;
  }
  float t = 0, s = 0, b = 0;
  // The word count is tested first, which keeps the indexing in range. With three words b stays 0.
  // A single value beyond 1 in magnitude rejects the whole line before anything is traced or
  // changed.
  if ((w.size() != 3 && w.size() != 4) || !number(w[1], t) || !number(w[2], s) || (w.size() == 4 && !number(w[3], b)) ||
      std::max({std::abs(t), std::abs(s), std::abs(b)}) > 1) {
    error = "drive THROTTLE STEER [BRAKE] (each -1 to 1), drive auto or drive off";
    return false;
  }
  r.emit("input", "drive " + rest);
  // Manual driving takes the wheel from the pilot. This comes before the input is written, so the
  // values of this command are the last ones set.
  if (bw::Autopilot* pilot = autopilotOf(r); pilot && pilot->enabled()) pilot->setEnabled(false);
  // A negative throttle is the brake pedal, as on the window's keyboard.
  in.throttle = std::max(t, 0.0f);
  // The stronger of the two brake requests wins: "drive -0.6 0 0.2" gives throttle 0 and brake
  // 0.6, while "drive 0.5 0 0.2" gives 0.5 and 0.2. A negative BRAKE ends up as 0.
  in.brake = std::max(b, t < 0 ? -t : 0.0f);
  in.steer = s;
  return true;
}

// The casts matter because isspace is undefined for negative char values, which non-ASCII text can
// contain. Text made of spaces alone becomes empty.
std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// The wanted events must appear in order, but others may lie between them. A mismatch goes to fail
// and still returns true, because false means the line itself could not be run and would end the
// script.
bool expectSequence(Runner& r, const std::vector<std::string>&, const std::string& rest, std::string& error) {
  std::vector<std::string> want;
  // A missing semicolon is clamped to the end of the text. For "a; b" the cuts are at 1 and 4,
  // then from becomes 5 and the loop ends. Empty pieces are dropped, so a trailing semicolon adds
  // nothing.
  for (size_t from = 0; from <= rest.size();) {
    size_t semi = std::min(rest.find(';', from), rest.size());
    if (auto w = trim(rest.substr(from, semi - from)); !w.empty()) want.push_back(w);
    from = semi + 1;
  }
  if (want.empty()) {
    error = "expect-sequence EVENT; EVENT; ...";
    return false;
  }
  // Taking the events empties the runner's list, so the next check starts after this one. The
  // usage error above returns earlier and leaves the history as it was.
  const std::vector<std::string> events = r.takeEvents();
  size_t k = 0;
  // k counts the matches so far and is also the index of the next wanted event. One event can
  // satisfy one entry, so "A; A" needs two events starting with A.
  for (const std::string& l : events)
    if (k < want.size() && l.rfind(want[k], 0) == 0) ++k;
  if (k < want.size()) {
    // The message lists just the audio and scene events, since a full trace would bury the
    // difference.
    std::string seen;
    for (const std::string& l : events)
      if (l.rfind("audio", 0) == 0 || l.rfind("scene", 0) == 0) seen += (seen.empty() ? "" : "; ") + l;
    r.fail("expected \"" + want[k] + "\" after \"" + (k ? want[k - 1] : std::string("the start")) + "\", got: " + seen);
  }
  return true;
}

// DISTANCE replaces the default tolerance of 0.1 for the position; the allowed turn stays at 1
// degree either way.
bool expectAt(Runner& r, const std::vector<std::string>& w, const std::string&, std::string& error) {
  float tolerance = 0.1f;
  if ((w.size() != 3 && w.size() != 4) || (w.size() == 4 && (!number(w[3], tolerance) || tolerance < 0))) {
    error = "expect-at REF TARGET [DISTANCE]";
    return false;
  }
  auto a = r.resolve(w[1], error);
  // The second lookup is skipped when the first fails, so error keeps the message about the first
  // name.
  auto b = a ? r.resolve(w[2], error) : std::nullopt;
  if (!a || !b) return false;
  if (!a->object || !b->object) {
    error = "expect-at needs two objects";
    return false;
  }
  float d = bw::distance(a->object->position(), b->object->position());
  // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
  // push the product slightly above 1, where acos would give NaN, hence the clamp.
  float c = std::min(1.0f, std::fabs(bw::dot(a->object->rotation(), b->object->rotation())));
  // Near 1 a float acos is mostly rounding noise. The cut-off 0.999999 corresponds to about 0.16
  // degrees, well under the limit of 1, so treating it as zero cannot change the verdict.
  float angle = c > 0.999999f ? 0.0f : 2 * std::acos(c) * bw::kRadToDeg;
  if (d > tolerance || angle > 1.0f)
    r.fail("expected " + w[1] + " at " + w[2] + ", got " + std::to_string(d) + " away, turned " + std::to_string(angle) + " degrees");
  return true;
}

// ---- the whole-game run ----

class Autoplay {
 public:
  // Keeps a reference, so the runner has to outlive this object; the setup hook uses it as a
  // temporary within one call.
  explicit Autoplay(Runner& r) : r_(r) {}

  // Goes through the front end once, then alternates playLevel and nextLevel, stopping at the
  // first step that returns false. Once the range is accepted the summary is written even after
  // such a stop.
  void run() {
    using clock = std::chrono::steady_clock;
    auto levels = r_.options().extra.count("levels") ? r_.options().extra.at("levels") : std::string("1-5");
    int first = 1, last = 5;
    // A single number converts one value, so "3" sets last to 3 and plays just that level.
    if (std::sscanf(levels.c_str(), "%d-%d", &first, &last) < 2) last = first;
    if (first < 1 || last > 5 || first > last) {
      r_.fail("--levels " + levels + ": expected A-B within 1-5");
      return;
    }
    const auto wallStart = clock::now();
    const long frameStart = frameCount();
    // The saved Level is raised when it is too low and otherwise kept: starting at level 3 writes
    // 2 over a 1, but leaves a 4 alone.
    bw::Engine& e = bw::engine();
    // A later level has to be unlocked before a player can pick it.
    if (first > 1 && e.store.getInt("Level") < first - 1) line("store int Level " + std::to_string(first - 1));
    int completed = 0;
    // The front end counts routes from 0, so a run of levels 3-5 presses the button Level2.
    if (frontEnd(first - 1)) {
      for (int level = first; level <= last; ++level) {
        const auto t0 = clock::now();
        const long f0 = frameCount();
        if (!playLevel(level)) break;
        ++completed;
        // Game time comes from the frame counter, so it is the same however fast the machine runs:
        // 1800 frames at 60 per second are 30 s.
        double wall = seconds(clock::now() - t0), game = (frameCount() - f0) * r_.frameStep();
        const std::string done = "level " + std::to_string(level) + " complete";
        note(done + ": coins " + std::to_string(e.store.getInt("TotalCash")) + ", game " + fixed(game, 1) + " s");
        wallClock(done, game, wall);
        if (level < last && !nextLevel(level)) break;
      }
    }
    double wall = seconds(clock::now() - wallStart), game = (frameCount() - frameStart) * r_.frameStep();
    note("summary: levels completed " + std::to_string(completed) + "/" + std::to_string(last - first + 1) + ", coins " +
         std::to_string(e.store.getInt("TotalCash")) + ", Level " + std::to_string(e.store.getInt("Level")) + ", game time " +
         fixed(game, 1) + " s");
    wallClock("summary", game, wall);
    // Some steps give up without a message, such as click on an object that does not resolve. This
    // makes a short run count as a failure regardless.
    if (completed != last - first + 1) r_.fail("autoplay completed " + std::to_string(completed) + " of the chosen levels");
  }

 private:
  template <class D> static double seconds(D d) { return std::chrono::duration<double>(d).count(); }
  static std::string fixed(double v, int digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
  }
  long frameCount() const { return static_cast<long>(bw::engine().clock.frame()); }
  void note(const std::string& s) { r_.emit("autoplay", s); }
  // Wall-clock figures differ from run to run, so they stay out of the trace.
  static void wallClock(const std::string& what, double game, double wall) {
    // The lower bound on wall avoids a division by zero when no time was measured.
    std::cerr << "busway sim: autoplay " << what << ": wall time " << fixed(wall, 3) << " s, speed-up "
              << fixed(game / std::max(wall, 1e-9), 0) << "x\n";
  }

  // A false from the runner means the command could not be carried out; here that becomes a
  // recorded failure, because no script reader is there to stop on it.
  bool line(const std::string& text) {
    if (r_.line(text)) return true;
    r_.fail("autoplay could not run \"" + text + "\"");
    return false;
  }

  // Runs frames until `done` holds; fails after `limit` seconds.
  bool waitFor(const std::function<bool()>& done, double limit, const std::string& what) {
    // The condition is tested before each step, so one that already holds costs no frame.
    const long frames = static_cast<long>(limit / r_.frameStep());
    for (long i = 0; i <= frames; ++i) {
      if (done()) return true;
      // After a quit the runner steps no more frames, so waiting on would be pointless; the
      // failure below is still recorded.
      if (r_.quit()) break;
      r_.frames(1);
    }
    r_.fail("autoplay: " + what + " did not happen within " + fixed(limit, 0) + " s");
    return false;
  }

  // The lookup error is dropped on purpose: waits poll this while scenes change, and an object
  // that is not there yet is no failure.
  bw::SceneObject* object(const std::string& ref) const {
    std::string error;
    auto r = r_.resolve(ref, error);
    return r ? r->object : nullptr;
  }
  bool visible(const std::string& ref) const {
    bw::SceneObject* o = object(ref);
    return o && o->activeInHierarchy();
  }
  bool clickable(const std::string& ref) const {
    bw::SceneObject* o = object(ref);
    auto* b = o ? o->getComponent<bw::UiButton>() : nullptr;
    return b && o->activeInHierarchy() && b->enabled() && b->interactable;
  }
  bool inScene(const std::string& name) const { return bw::engine().director.activeSceneName() == name; }
  // Passes the object's scene path to the click command, so field references such as
  // gameplay.StartBtn appear as paths in the trace. True means the command ran, not that the
  // button accepted the press, so callers wait for clickable first or for the effect afterwards.
  bool click(const std::string& ref) {
    bw::SceneObject* o = object(ref);
    return o && line("click " + o->path());
  }

  // Profile (when there is none yet), main menu, level selection, then the level.
  bool frontEnd(int levelIndex) {
    if (!line("launch") || !waitFor([&] { return inScene("splash"); }, 5, "the profile screen")) return false;
    // Launch switches scenes at once, so the wait above can end without a single frame. This one
    // lets the page run before its visibility decides whether a profile is made.
    r_.frames(1);
    if (visible("/Canvas/NamePage/NameField")) {
      note("new player: profile");
      if (!line("type /Canvas/NamePage/NameField Autopilot") || !click("/Canvas/NamePage/NameBtn")) return false;
      for (const char* b : {"/Canvas/ProfilePage/AvatarCard/Avatar0", "/Canvas/ProfilePage/AvatarCard/ConfirmAvatar",
                            "/Canvas/ProfilePage/FlagCard/Flag0", "/Canvas/ProfilePage/FlagCard/ConfirmFlag",
                            "/Canvas/ProfilePage/Play"})
        if (!click(b)) return false;
    }
    // The scene name alone is not enough, because the button may become usable some frames later.
    if (!waitFor([&] { return inScene("mainmenu") && clickable("/Canvas/Menu/Play"); }, 30, "the main menu")) return false;
    if (!click("/Canvas/Menu/Play")) return false;
    if (!waitFor([&] { return inScene("levelsplay") && clickable("/Canvas/ModePanel/CityCard/OffRoad"); }, 30, "the level selection"))
      return false;
    if (!click("/Canvas/ModePanel/CityCard/OffRoad")) return false;
    const std::string button = "/Canvas/LevelsPanel/Routes/Level" + std::to_string(levelIndex);
    if (!waitFor([&] { return clickable(button); }, 30, "route " + std::to_string(levelIndex + 1) + " unlocked")) return false;
    if (!click(button)) return false;
    return waitFor([&] { return inScene("gameplay"); }, 30, "the level scene");
  }

  // From the cutscene to the complete panel.
  bool playLevel(int level) {
    note("level " + std::to_string(level) + ": cutscene");
    if (!waitFor([&] { return clickable("gameplay.StartBtn"); }, 60, "the start button of level " + std::to_string(level)))
      return false;
    if (!click("gameplay.StartBtn")) return false;
    std::string error;
    if (!driveAuto(r_, error)) {
      r_.fail("autoplay: " + error);
      return false;
    }
    note("level " + std::to_string(level) + ": engine started, autopilot on route " + std::to_string(chosenLevel(r_) + 1));
    // Looked up once: both panels live as long as the level scene.
    bw::SceneObject* failedScreen = object("Player.FailedScreen");
    bw::SceneObject* completePanel = object("Player.CompletePanel");
    auto shown = [](bw::SceneObject* o) { return o && o->activeInHierarchy(); };
    // The result is ignored because a timeout has already been recorded and leaves both panels
    // hidden, so the last line returns false.
    waitFor([&] { return shown(failedScreen) || shown(completePanel); }, 1200, "the end of level " + std::to_string(level));
    if (shown(failedScreen)) {
      r_.fail("autoplay: level " + std::to_string(level) + " failed (the bus left the road into the water)");
      return false;
    }
    return shown(completePanel);
  }

  bool nextLevel(int level) {
    if (!click("gameplay.nextLevelBtn")) return false;
    // The finished level counts from 1 and levelNo from 0, so after level 2 the value 2 means
    // level 3. The scene name is the same before and after, which is why the number and the hidden
    // panel are checked too.
    return waitFor([&] { return inScene("gameplay") && chosenLevel(r_) == level && !visible("Player.CompletePanel"); }, 10,
                   "level " + std::to_string(level + 1));
  }

  Runner& r_;
};

// Runs during static initialization, so the commands are known before a script is read.
const bool registered = [] {
  sim::addCommand("drive", driveCommand);
  sim::addCommand("expect-sequence", expectSequence);
  sim::addCommand("expect-at", expectAt);
  // The runner's constructor calls this hook, so the autopilot run finishes before the first
  // script line.
  sim::addSetupHook([](Runner& r) {
    if (!r.options().extra.count("autoplay")) return;
    Autoplay(r).run();
    // With no script file, the run is the whole session.
    if (r.options().script == "-") r.line("quit");
  });
  return true;
}();

}  // namespace
