/*
 * Runs scripted game sessions: runSim sets up the engine, builds a Runner and feeds it lines until
 * the script ends, a line cannot be carried out or the game quits. Each line is split into words
 * and looked up in a shared command table; its function finds game state through resolve and
 * reports through emit. A command that returns false ends the run with code 2, while a missed
 * expectation is counted by fail and gives code 1 at the end. setUpEngine must come before the
 * Runner, whose constructor replays the lines logged during set-up and then runs the setup hooks.
 */
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ads/register.h"
#include "app/sim.h"
#include "effects/register.h"
#include "flow/register.h"
#include "platform/core/classes.h"
#include "platform/core/trigger.h"
#include "route/register.h"

namespace sim {
using namespace bw;

namespace {
// A static inside a function is built on first use. Commands register during static
// initialization, whose order across source files is unspecified, so a plain global might not
// exist yet.
std::map<std::string, Command>& commands() {
  static std::map<std::string, Command> c;
  return c;
}
// These run at the end of setUpEngine and see just the options; the setup hooks below run later,
// in the Runner's constructor, and can issue commands.
std::vector<std::function<void(const Options&)>>& engineHooks() {
  static std::vector<std::function<void(const Options&)>> h;
  return h;
}
std::vector<std::function<void(Runner&)>>& setupHooks() {
  static std::vector<std::function<void(Runner&)>> h;
  return h;
}

// Longest wait and frame run a script may ask for: a day of game time, and
// ten million frames (46 hours at 60 per second).
constexpr double kMaxWaitSeconds = 86400;
// Fits in 32 bits, so the cast to long in cmdFrames loses nothing on platforms with a short long.
constexpr long long kMaxFrames = 10'000'000;

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Numbers are equal within 0.0001, scaled up for expected values above 1: an expected 200 allows a
// difference of 0.02. When either side is not a finite number the texts must match exactly.
bool sameValue(const std::string& got, const std::string& want) {
  double a, b;
  if (finiteNumber(got, a) && finiteNumber(want, b)) return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b));
  return got == want;
}

// A value written "" is the empty text, which a line cannot otherwise end with.
std::string wanted(const std::string& s) { return s == "\"\"" ? std::string() : s; }

// The counts include the command word, so "click REF" is 2.
bool arity(const Words& w, size_t least, size_t most, const char* usage, std::string& error) {
  if (w.size() >= least && w.size() <= most) return true;
  error = std::string("usage: ") + usage;
  return false;
}
// Upper limit for commands that end in free text, which may hold as many words as it likes.
constexpr size_t kAny = SIZE_MAX;

// The argument of a scripted call, as the operation's parameter kind reads it.
bool parseArg(const std::string& s, const OpDesc& op, Value& v, std::string& error) {
  // The first parameter alone decides the reading. An operation without parameters would read as
  // text, but cmdCall refuses an argument for it before coming here.
  const Kind k = op.params.empty() ? Kind::Text : op.params[0];
  long long n;
  double d;
  switch (k) {
    case Kind::Int:
      if (!wholeNumber(s, INT_MIN, INT_MAX, n)) { error = op.name + " needs a whole number, got " + s; return false; }
      v = static_cast<int>(n);
      return true;
    case Kind::Float:
      // The double must also fit a float: 1e39 is finite here but would overflow in the cast.
      if (!finiteNumber(s, d) || std::fabs(d) > FLT_MAX) { error = op.name + " needs a finite number, got " + s; return false; }
      v = static_cast<float>(d);
      return true;
    case Kind::Bool:
      if (s != "true" && s != "false" && s != "1" && s != "0") { error = op.name + " needs true or false, got " + s; return false; }
      v = s == "true" || s == "1";
      return true;
    default: v = s; return true;
  }
}

// Splits "Class.field[2].field" into its names and "[N]" indices; a missing
// name, a stray bracket or an index that is not a whole number is an error.
bool splitFieldPath(const std::string& text, std::vector<std::string>& parts, std::string& error) {
  auto bad = [&](const std::string& why) {
    error = "malformed reference " + text + ": " + why;
    return false;
  };
  // "Shop.items[2].price" becomes Shop, items, [2] and price. Indices keep their opening bracket,
  // which is how resolve tells them from names.
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < text.size() && text[i] != '.' && text[i] != '[' && text[i] != ']') ++i;
    // Catches a leading or doubled dot, a dot at the end, and an index with no name before it.
    if (i == start) return bad("a name is missing");
    parts.push_back(text.substr(start, i - start));
    while (i < text.size() && text[i] == '[') {
      const size_t close = text.find(']', i);
      if (close == std::string::npos) return bad("[ is not closed");
      const std::string digits = text.substr(i + 1, close - i - 1);
      long long n;
      // The second test is needed because strtoll also takes a sign or leading spaces, as in [+1]
      // or [ 1]. The INT_MAX bound keeps the later stoul from overflowing.
      if (!wholeNumber(digits, 0, INT_MAX, n) || digits.find_first_not_of("0123456789") != std::string::npos)
        return bad("index [" + digits + "] is not a whole number");
      parts.push_back("[" + digits + "]");
      i = close + 1;
    }
    // After a name and its indices come the end or a dot; "a[0]b" and "a]" stop at the error
    // below.
    if (i == text.size()) return true;
    if (text[i] != '.') return bad(std::string("unexpected ") + text[i]);
    ++i;
  }
}

// The component the reference names is tried first, then its object. A command therefore works
// alike on a button field, another component beside the button, or the object's path.
template <class T> T* find(const Ref& r) {
  if (auto* t = dynamic_cast<T*>(r.component)) return t;
  return r.object ? r.object->getComponent<T>() : nullptr;
}

std::string valueOf(const Ref& r) {
  // A reference without a field prints its component, or else its object. A list gives its number
  // of entries, so "expect Class.list 3" checks the length.
  if (!r.isField()) return r.component ? toText(Value{r.component}) : toText(Value{r.object});
  if (r.type->kind == Kind::List) return std::to_string(r.type->size(r.address));
  return toText(readValue(*r.type, r.address));
}

// ---- the built-in commands, one function each ----------------------------

bool cmdWait(Runner& r, const Words& w, const std::string&, std::string& error) {
  double s;
  if (w.size() != 2 || !finiteNumber(w[1], s) || s < 0 || s > kMaxWaitSeconds) {
    error = "wait needs a number of seconds from 0 to 86400";
    return false;
  }
  r.seconds(s);
  return true;
}

bool cmdFrames(Runner& r, const Words& w, const std::string&, std::string& error) {
  long long n;
  if (w.size() != 2 || !wholeNumber(w[1], 0, kMaxFrames, n)) {
    error = "frames needs a whole number of frames from 0 to 10000000";
    return false;
  }
  r.frames(static_cast<long>(n));
  return true;
}

bool cmdLaunch(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 1, 1, "launch", error)) return false;
  r.launch();
  return true;
}

bool cmdStore(Runner&, const Words& w, const std::string& rest, std::string& error) {
  KeyValueStore& store = engine().store;
  long long n;
  if (w.size() == 4 && w[1] == "int") {
    if (!wholeNumber(w[3], INT_MIN, INT_MAX, n)) {
      error = "store int needs a whole number from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX);
      return false;
    }
    store.setInt(w[2], static_cast<int>(n));
  } else if (w.size() >= 3 && w[1] == "text") {
    // Everything after the key is stored, inner spaces included, and a line ending at the key
    // stores an empty text.
    store.setString(w[2], restAfter(rest, 2));
  } else {
    error = "usage: store int KEY N, store text KEY TEXT";
    return false;
  }
  // Saved at once, so a script can prepare progress before launch.
  store.save();
  return true;
}

bool cmdClick(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 2, 2, "click REF", error)) return false;
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  UiButton* b = find<UiButton>(*ref);
  if (!b) { error = w[1] + " is not a button"; return false; }
  // Traced before the click, so whatever the button sets off appears after its cause.
  r.emit("input", "click " + w[1]);
  // A refused click is no script error: the trace notes it as ignored, as when a player presses a
  // button that does nothing.
  if (auto res = b->click(); res != UiButton::Click::Done) r.emit("ignored", "click " + w[1] + " (" + UiButton::reason(res) + ")");
  return true;
}

bool cmdType(Runner& r, const Words& w, const std::string& rest, std::string& error) {
  if (!arity(w, 2, kAny, "type REF TEXT", error)) return false;
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  UiInputField* f = find<UiInputField>(*ref);
  if (!f) { error = w[1] + " is not an input field"; return false; }
  const std::string t = restAfter(rest, 1);
  r.emit("input", "type " + w[1] + " " + t);
  // Text for a hidden or locked field is dropped and noted, and the line still counts as carried
  // out.
  if (!f->object().activeInHierarchy() || !f->interactable) r.emit("ignored", "type " + w[1] + " (not visible or not interactable)");
  else f->setText(t);
  return true;
}

bool cmdSlide(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 3, 3, "slide REF VALUE", error)) return false;
  double v;
  if (!finiteNumber(w[2], v) || std::fabs(v) > FLT_MAX) { error = "slide needs a finite number, got " + w[2]; return false; }
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  UiSlider* s = find<UiSlider>(*ref);
  if (!s) { error = w[1] + " is not a slider"; return false; }
  r.emit("input", "slide " + w[1] + " " + w[2]);
  if (!s->object().activeInHierarchy() || !s->enabled()) r.emit("ignored", "slide " + w[1] + " (not visible or disabled)");
  else s->setValue(static_cast<float>(v));
  return true;
}

bool cmdCall(Runner& r, const Words& w, const std::string& rest, std::string& error) {
  if (!arity(w, 3, kAny, "call REF OPERATION [ARG]", error)) return false;
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  // The named component is preferred when it has the operation. Otherwise the first component on
  // the same object that offers it is called, so a bare object path is enough.
  Component* target = ref->component && ref->component->classInfo().op(w[2]) ? ref->component : nullptr;
  if (!target && ref->object)
    for (auto& c : ref->object->components())
      if (c->classInfo().op(w[2])) { target = c.get(); break; }
  if (!target) { error = w[1] + " has no operation " + w[2]; return false; }
  const OpDesc& op = *target->classInfo().op(w[2]);
  const bool hasArg = w.size() > 3;
  if (hasArg && op.params.empty()) { error = w[2] + " takes no argument"; return false; }
  Value arg;
  // The argument is the rest of the line, so a text argument may contain spaces.
  const std::string argText = restAfter(rest, 2);
  if (hasArg && !parseArg(argText, op, arg, error)) return false;
  r.emit("input", "call " + w[1] + " " + w[2] + (hasArg ? " " + argText : ""));
  // A null argument tells the callee that none was given, as opposed to an empty text.
  Value result = callByName(*target, w[2], hasArg ? &arg : nullptr);
  if (op.returnsValue) r.emit("result", w[2] + " " + toText(result));
  return true;
}

bool cmdEnter(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 2, 2, "enter REF, enter tag:TAG", error)) return false;
  SceneObject* bus = r.bus();
  if (!bus) { error = "no bus (an active object tagged Player) to enter with"; return false; }
  SceneObject* volume = nullptr;
  if (w[1].rfind("tag:", 0) == 0) {
    // The prefix is four characters long, so this size means no tag follows.
    if (w[1].size() == 4) { error = "enter tag:TAG needs a tag"; return false; }
    // No object with the tag needs to exist, as a stand-alone volume is made for this one event.
    // It is marked for destruction before the delivery and used once more below, so removal must
    // not happen inside destroy.
    volume = &engine().world.create("TriggerVolume");
    volume->setTag(w[1].substr(4));
    volume->destroy();
  } else {
    auto ref = r.resolve(w[1], error);
    if (!ref) return false;
    if (!ref->object) { error = w[1] + " is not an object"; return false; }
    volume = ref->object;
  }
  r.emit("input", "enter " + w[1]);
  deliverTriggerEnter(*bus, *volume);
  return true;
}

bool cmdBackground(Runner&, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 1, 1, "background, foreground", error)) return false;
  // One function serves both command names, so the word itself picks the direction.
  engine().notifyBackground(w[0] == "background");
  return true;
}

bool cmdNetwork(Runner&, const Words& w, const std::string&, std::string& error) {
  if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) { error = "usage: network on|off"; return false; }
  // Overrides the state that setUpEngine took from the offline option.
  engine().app.setInternetReachable(w[1] == "on");
  return true;
}

bool cmdPrint(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 2, 2, "print REF", error)) return false;
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  // The word "entries" shows that the number printed is a length and not the value of a field.
  const bool list = ref->isField() && ref->type->kind == Kind::List;
  r.emit("print", w[1] + " = " + valueOf(*ref) + (list ? " entries" : ""));
  return true;
}

bool cmdQuit(Runner& r, const Words& w, const std::string&, std::string& error) {
  if (!arity(w, 1, 1, "quit", error)) return false;
  // The script loop notices this before reading another line; the exit code still depends on the
  // failures so far.
  r.stop();
  return true;
}

// "expect scene|timescale|master-volume|key|log ...": engine state.
bool expectEngine(Runner& r, const Words& w, const std::string& rest, std::string& error) {
  Engine& e = engine();
  const std::string& what = w[1];
  const bool isKey = what == "key";
  // "key" takes one more word than the other subjects, the key's name.
  if (w.size() < (isKey ? 4u : 3u)) {
    error = "usage: expect " + what + (isKey ? " KEY VALUE" : " VALUE") + " (\"\" is the empty text)";
    return false;
  }
  const std::string want = wanted(restAfter(rest, isKey ? 2 : 1));
  std::string got;
  if (what == "log") {
    // The search also uses up the remembered lines, so a second "expect log" needs newer ones.
    if (!r.logSince(want)) r.fail("expected a log line containing \"" + want + "\", got none");
    return true;
  }
  if (what == "scene") got = e.director.activeSceneName();
  else if (what == "timescale") got = toText(Value{e.clock.timeScale()});
  else if (what == "master-volume") got = toText(Value{e.masterVolume});
  else {
    double d;
    // When a number is expected and the key has no text, the integer stored under it is read
    // instead. "expect key Level 2" thus works after "store int Level 2", and a key that does hold
    // text is compared as text.
    const std::string text = e.store.getString(w[2]);
    got = finiteNumber(want, d) && text.empty() ? std::to_string(e.store.getInt(w[2])) : text;
  }
  if (!sameValue(got, want)) r.fail("expected " + (isKey ? "key " + w[2] : what) + " " + want + ", got " + got);
  return true;
}

// A property of an object: its flags or its widget's state; empty with an
// error when the object has no such thing.
std::optional<std::string> property(const Ref& ref, const std::string& name, const std::string& prop, std::string& error) {
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  SceneObject* o = ref.object;
  // This check guards the next two lines, which use the object without testing it.
  if ((prop == "active" || prop == "visible") && !o) { error = name + " is not an object"; return std::nullopt; }
  // "active" is the object's own switch, while "visible" also needs its parents to be active.
  if (prop == "active") return flag(o->activeSelf());
  if (prop == "visible") return flag(o->activeInHierarchy());
  if (prop == "enabled") {
    // The component named in the reference is asked first. For a bare object a button takes
    // precedence over the first component, since a script usually means the button.
    Component* c = ref.component ? ref.component : (o && !o->components().empty() ? o->components()[0].get() : nullptr);
    if (auto* b = find<UiButton>(ref); b && !ref.component) c = b;
    if (c) return flag(c->enabled());
    error = name + " has no component";
  } else if (prop == "interactable") {
    if (auto* b = find<UiButton>(ref)) return flag(b->interactable);
    if (auto* f = find<UiInputField>(ref)) return flag(f->interactable);
    error = name + " is not a button";
  } else if (prop == "text") {
    // A label is preferred to an input field when the object carries both.
    if (auto* t = find<UiText>(ref)) return t->text;
    if (auto* f = find<UiInputField>(ref)) return f->text;
    error = name + " has no text";
  } else if (prop == "value") {
    if (auto* s = find<UiSlider>(ref)) return toText(Value{s->value});
    error = name + " is not a slider";
  } else if (prop == "playing") {
    if (auto* a = find<AudioChannel>(ref)) return flag(a->isPlaying());
    error = name + " is not a sound channel";
  }
  // Reached with error filled in, which cmdExpect passes on as a line that could not be run, not
  // as a failed expectation.
  return std::nullopt;
}

bool cmdExpect(Runner& r, const Words& w, const std::string& rest, std::string& error) {
  if (w.size() < 2) { error = "expect needs a subject"; return false; }
  static const char* engineSubjects[] = {"scene", "timescale", "master-volume", "key", "log"};
  // These words are tested before references, so a class with one of these names could not be
  // reached through expect.
  if (std::find(std::begin(engineSubjects), std::end(engineSubjects), w[1]) != std::end(engineSubjects))
    return expectEngine(r, w, rest, error);
  auto ref = r.resolve(w[1], error);
  if (!ref) return false;
  static const char* props[] = {"active", "visible", "enabled", "interactable", "text", "value", "playing"};
  // A word such as "active" can be a property or an expected text. With three words and a plain
  // field, "expect Shop.mode active" compares the field with that text; with four words it is read
  // as a property.
  const bool plainValue = ref->isField() && ref->type->kind != Kind::Component && ref->type->kind != Kind::Object;
  const bool isProp = w.size() >= 3 && std::find(std::begin(props), std::end(props), w[2]) != std::end(props) &&
                      (w.size() >= 4 || !plainValue);
  if (isProp && w.size() < 4) {
    error = "usage: expect REF " + w[2] + " VALUE (\"\" is the empty text)";
    return false;
  }
  if (!isProp) {
    if (w.size() < 3) { error = "usage: expect REF VALUE"; return false; }
    // The whole rest of the line is compared, so expected texts may contain spaces.
    const std::string want = wanted(restAfter(rest, 1)), got = valueOf(*ref);
    if (!sameValue(got, want)) r.fail("expected " + w[1] + " " + want + ", got " + got);
    return true;
  }
  auto got = property(*ref, w[1], w[2], error);
  if (!got) return false;
  const std::string want = wanted(restAfter(rest, 2));
  if (!sameValue(*got, want)) r.fail("expected " + w[1] + " " + w[2] + " " + want + ", got " + *got);
  return true;
}

const bool builtinsRegistered = [] {
  const std::pair<const char*, Command> builtins[] = {
      {"wait", cmdWait},       {"frames", cmdFrames},   {"launch", cmdLaunch},         {"store", cmdStore},
      {"click", cmdClick},     {"type", cmdType},       {"slide", cmdSlide},           {"call", cmdCall},
      {"enter", cmdEnter},     {"network", cmdNetwork}, {"background", cmdBackground}, {"foreground", cmdBackground},
      {"expect", cmdExpect},   {"print", cmdPrint},     {"quit", cmdQuit},
  };
  // Goes through the same table as commands from other files, so a script cannot tell them apart.
  for (auto& [name, c] : builtins) addCommand(name, c);
  return true;
}();
}  // namespace

// The whole text must be a number: the end test rejects "5x", and isfinite rejects "nan", "inf"
// and overflows such as 1e999. v is written even on failure, so the result has to be checked
// first.
bool finiteNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(v);
}

bool wholeNumber(const std::string& s, long long least, long long most, long long& v) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number. The test is needed because an overflow returns the nearest limit, which may lie within
  // the range.
  errno = 0;
  v = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && end && *end == 0 && errno != ERANGE && v >= least && v <= most;
}

// Keeps the spacing that split loses: skipping two words of "type /F  hi" with two spaces before
// hi leaves " hi". Callers skip at least one word, since one character is dropped after the
// skipped part. A shorter line gives an empty text.
std::string restAfter(const std::string& line, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  }
  if (i < line.size()) ++i;  // one separating space
  return i <= line.size() ? line.substr(i) : std::string();
}

// Registering a name again replaces the earlier command; hooks, by contrast, add up and run in the
// order they were added.
void addCommand(const std::string& name, Command c) { commands()[name] = std::move(c); }
void addSetupHook(std::function<void(Runner&)> h) { setupHooks().push_back(std::move(h)); }
void addEngineSetupHook(std::function<void(const Options&)> h) { engineHooks().push_back(std::move(h)); }

// Handed to the registry by setUpEngine, not called directly.
void registerAllClasses() {
  registerPlatformClasses();
  registerFlowClasses();
  registerRouteClasses();
  registerAdsClasses();
  registerEffectsClasses();
}

// Lines logged while the engine is set up (a save store that could not be
// read, say) go to standard error at once and into the trace once the runner
// exists, so scripts can `expect log` them.
static std::vector<std::pair<std::string, std::string>>& setUpLines() {
  static std::vector<std::pair<std::string, std::string>> lines;
  return lines;
}

bool setUpEngine(const Options& o, std::string& error) {
  // The list outlives a run, so lines from an earlier set-up in the same process are dropped
  // first.
  setUpLines().clear();
  setTraceSink([](std::string_view kind, std::string_view details) {
    if (kind != "log" && kind != "error") return;
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    std::fprintf(stderr, "%s: %.*s\n", kind == "log" ? "info" : "error", int(details.size()), details.data());
    setUpLines().emplace_back(kind, details);
  });
  // Removes the temporary sink on both ways out, including the early return for bad content. A
  // Runner built afterwards installs its own.
  struct Unhook {
    ~Unhook() { setTraceSink(nullptr); }
  } unhook;
  // Described at the first scene load or class lookup, not for a run that needs neither.
  Registry::get().fillOnFirstLookup(&registerAllClasses);
  Engine& e = engine();
  // The engine is shared by the whole process, so state from an earlier run is reset before the
  // content is loaded.
  e.resetProcessState();
  if (!e.init(o.contentDir)) {
    error = "content in " + o.contentDir + " has errors";
    return false;
  }
  e.director.setDeterministic(!o.realTime);
  // Seed and clock mode are fixed before a scene loads, so runs with equal options start out
  // alike.
  e.random.setSeed(o.seed);
  e.app.setDeviceMemoryMB(o.deviceRamMB);
  e.app.setInternetReachable(!o.offline);
  // Keeps a scripted press on a link button from opening a browser.
  e.app.setLinksOpenForReal(false);
  // An in-memory store takes precedence over a data folder, which is then not used.
  if (o.memoryStore) {
    e.store.openInMemory();
  } else {
    std::string dir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    e.store.open(dir + "/save.db");
  }
  // Last, so the hooks find the options applied and the store open.
  for (auto& h : engineHooks()) h(o);
  return true;
}

Runner::Runner(const Options& o, std::ostream& out) : opts_(o), out_(out) {
  // The sink comes first so that the hooks' activity is traced. Replayed set-up lines get the time
  // of the replay, not of the original message. Hooks come last and may play a whole session, so
  // construction can take as long as a script.
  setTraceSink([this](std::string_view kind, std::string_view details) { emit(kind, details); });
  for (auto& [kind, details] : setUpLines()) emit(kind, details);
  setUpLines().clear();
  for (auto& h : setupHooks()) h(*this);
}

// The sink holds a pointer to this runner, so it has to go before the runner does.
Runner::~Runner() { setTraceSink(nullptr); }

// Writes lines such as "t=1.500 f=90 input click /Canvas/Play".
void Runner::emit(std::string_view kind, std::string_view details) {
  const Engine& e = engine();
  char head[64];
  std::snprintf(head, sizeof head, "t=%.3f f=%llu ", e.clock.realTime(), static_cast<unsigned long long>(e.clock.frame()));
  out_ << head << kind;
  if (!details.empty()) out_ << ' ' << details;
  out_ << '\n';
  // Stored without the time and frame, so expect-sequence can match on kind and details whatever
  // the timing.
  events_.push_back(std::string(kind) + " " + std::string(details));
  if (kind == "log" || kind == "error") logSinceExpect_.emplace_back(details);
}

void Runner::fail(const std::string& what) {
  // Counts and carries on, so one run can report several failures. The line number is the one the
  // line method set last.
  ++failures_;
  out_ << "FAIL line " << lineNo_ << ": " << what << '\n';
}

// True after the script's own quit as well as after one requested by the game.
bool Runner::quit() const { return stopped_ || engine().app.quitRequested(); }

void Runner::launch() {
  launched_ = true;
  engine().director.loadScene(0);
  // Carries out the scene change now instead of during a later step, so the next command already
  // finds the first scene's objects.
  engine().director.applyPending();
}

void Runner::stop() {
  stopped_ = true;
  engine().app.quit();
}

bool Runner::logSince(const std::string& text) {
  bool seen = false;
  // Matches anywhere within a line. The list is cleared whether or not the text was found, so each
  // line is searched by one check at most.
  for (auto& l : logSinceExpect_) seen |= l.find(text) != std::string::npos;
  logSinceExpect_.clear();
  return seen;
}

std::vector<std::string> Runner::takeEvents() {
  std::vector<std::string> e;
  // The swap hands over the list without copying and leaves an empty one behind.
  e.swap(events_);
  return e;
}

void Runner::frames(long n) {
  // Quit is tested before each frame, so a game that quits midway stops a long run early.
  for (long i = 0; i < n && !quit(); ++i) engine().step(frameStep());
}

// Rounds to whole frames: at 60 per second, 0.5 s is 30 frames and 0.005 s is none.
void Runner::seconds(double s) { frames(std::lround(s * opts_.fps)); }

// Looked up anew on each call, so a scene change or another active bus is picked up.
SceneObject* Runner::bus() const { return findActiveWithTag("Player"); }

namespace {
// Where a field path starts: of several live controllers of the class (the
// route logic on every bus, the driven one shown), the first on a shown object.
Component* startOfPath(const ClassInfo& cls) {
  // The usual pick stands when it is shown or when there is none. Otherwise the search below looks
  // for a shown one and, failing that, returns the hidden pick, so fields of inactive objects stay
  // readable.
  Component* first = engine().world.findComponent(cls);
  if (!first || first->object().activeInHierarchy()) return first;
  for (auto& o : engine().world.objects()) {
    // Objects awaiting destruction are passed over, since their state is about to go away.
    if (o->pendingDestroy() || !o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (&c->classInfo() == &cls) return c.get();
  }
  return first;
}
}  // namespace

// Accepts "/path/to/object", optionally with ":Class", or "Class.field[2].field". The result names
// an object, a component, or a field by its type and address. The pointers refer to live objects,
// so they should be used before more frames run.
std::optional<Ref> Runner::resolve(const std::string& text, std::string& error) const {
  Ref r;
  if (text.empty()) { error = "empty reference"; return std::nullopt; }
  if (text.front() == '/') {
    std::string path = text, cls;
    if (auto colon = text.find(':'); colon != std::string::npos) {
      path = text.substr(0, colon);
      cls = text.substr(colon + 1);
    }
    r.object = engine().world.find(path);
    if (!r.object) { error = "no object " + path; return std::nullopt; }
    if (!cls.empty()) {
      // The loop does not stop at a match, so with several components of the class the last one is
      // taken.
      for (auto& c : r.object->components())
        if (c->classInfo().name == cls) r.component = c.get();
      if (!r.component) { error = path + " has no " + cls; return std::nullopt; }
    }
    return r;
  }
  std::vector<std::string> parts;
  if (!splitFieldPath(text, parts, error)) return std::nullopt;
  const ClassInfo* cls = Registry::get().find(parts[0]);
  if (!cls) { error = "no class or object " + parts[0]; return std::nullopt; }
  Component* comp = nullptr;
  size_t i = 1;
  const TypeDesc* type = nullptr;
  void* addr = nullptr;
  // A class-wide field needs no live component, so it can be read before such an object exists. It
  // uses up two parts of the path; otherwise i stays 1 and the walk starts from a component.
  if (const FieldDesc* f = parts.size() > 1 ? cls->field(parts[1]) : nullptr; f && f->classWide()) {
    type = f->type;
    addr = f->staticAddress;
    i = 2;
  } else {
    comp = startOfPath(*cls);
    if (!comp) { error = "no live " + cls->name; return std::nullopt; }
  }
  // During the walk, type and addr describe the field reached so far, and a null type means it
  // stands on comp itself. For "A.list[2].name" the steps are component A, the list, the address
  // of its third element, then, if that holds a component, its field name.
  for (; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    // A component field is followed when more path comes after it. At the end of a path it is left
    // as a field, so an empty one still resolves and can be compared.
    if (type && type->kind == Kind::Component) {
      comp = type->getComponent(addr);
      type = nullptr;
      if (!comp) { error = "empty reference before " + p; return std::nullopt; }
    }
    if (p.front() == '[') {
      if (!type || type->kind != Kind::List) { error = "not a list before " + p; return std::nullopt; }
      // stoul stops at the closing bracket; splitFieldPath has already made sure that digits stand
      // before it.
      const size_t idx = std::stoul(p.substr(1));
      if (idx >= type->size(addr)) { error = p + " is outside the list of " + std::to_string(type->size(addr)); return std::nullopt; }
      addr = type->at(addr, idx);
      type = type->elem;
      continue;
    }
    // Numbers, texts, lists and object fields have no named parts, so a name after one of them is
    // refused.
    if (type || !comp) { error = "cannot look up " + p + " here: what comes before it is not a component"; return std::nullopt; }
    const FieldDesc* f = comp->classInfo().field(p);
    if (!f) { error = comp->classInfo().name + " has no field " + p; return std::nullopt; }
    type = f->type;
    addr = f->addressIn(comp);
  }
  // Fills in the component and its object beside the field's address, so "click gameplay.StartBtn"
  // acts on what the field points to. Both stay null for an empty field.
  if (type && type->kind == Kind::Component) {
    r.component = type->getComponent(addr);
    if (r.component) r.object = &r.component->object();
  } else if (type && type->kind == Kind::Object) {
    r.object = *static_cast<SceneObject**>(addr);
  }
  // The path ended on a component, as a class name alone does, so there is no field to describe.
  if (!type) {
    r.component = comp;
    r.object = comp ? &comp->object() : nullptr;
  }
  r.type = type;
  r.address = addr;
  return r;
}

bool Runner::line(const std::string& raw, int lineNo) {
  // Set before the command runs, so that fail reports this line.
  lineNo_ = lineNo;
  std::string text = raw;
  // A # starts a comment at the beginning or after a space, so "a#b" stays whole.
  if (auto hash = text.find('#'); hash != std::string::npos && (hash == 0 || std::isspace(static_cast<unsigned char>(text[hash - 1]))))
    text = text.substr(0, hash);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const Words w = split(text);
  // Blank lines and pure comments count as carried out.
  if (w.empty()) return true;
  std::string error;
  bool ok = false;
  // Commands get both the words and the unsplit rest, as free text would lose its spacing in the
  // words.
  if (auto it = commands().find(w[0]); it != commands().end()) ok = it->second(*this, w, restAfter(text, 1), error);
  else error = "unknown command " + w[0];
  if (!ok) out_ << "error line " << lineNo << ": " << (error.empty() ? "cannot understand: " + text : error) << '\n';
  return ok;
}

int Runner::run(std::istream& script) {
  std::string l;
  int n = 0;
  // Quit is tested before reading, so if a setup hook has already ended the session no script line
  // is run.
  while (!quit() && std::getline(script, l)) {
    // Lines count from 1, as in an editor. The first one that cannot be carried out ends the run,
    // since later lines may depend on it.
    if (!line(l, ++n)) {
      engine().shutdown();
      return 2;
    }
  }
  engine().shutdown();
  // Failures are judged at the end, after the rest of the script has had its chance to run.
  return failures_ ? 1 : 0;
}

int runSim(const Options& o) {
  std::string error;
  if (!setUpEngine(o, error)) {
    std::cerr << "busway sim: " << error << '\n';
    return 2;
  }
  // Building the runner already runs the setup hooks, before a script file is opened.
  Runner r(o, std::cout);
  if (o.script == "-") return r.run(std::cin);
  std::ifstream in(o.script);
  if (!in) {
    std::cerr << "busway sim: cannot read script " << o.script << '\n';
    return 2;
  }
  return r.run(in);
}

}  // namespace sim
