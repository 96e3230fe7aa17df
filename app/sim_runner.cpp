#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ads/register.h"
#include "app/sim.h"
#include "effects/register.h"
#include "flow/register.h"
#include "platform/classes.h"
#include "route/register.h"

namespace sim {
using namespace bw;

namespace {
std::map<std::string, Command>& commands() {
  static std::map<std::string, Command> c;
  return c;
}
std::vector<std::function<void(const Options&)>>& engineHooks() {
  static std::vector<std::function<void(const Options&)>> h;
  return h;
}
std::vector<std::function<void(Runner&)>>& setupHooks() {
  static std::vector<std::function<void(Runner&)>> h;
  return h;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The text after the first n words of a line.
std::string restAfter(const std::string& line, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  }
  if (i < line.size()) ++i;  // one separating space
  return i <= line.size() ? line.substr(i) : std::string();
}

bool parseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0;
}

bool sameValue(const std::string& got, const std::string& want) {
  double a, b;
  if (parseNumber(got, a) && parseNumber(want, b)) return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b));
  return got == want;
}

Value parseArg(const std::string& s, const OpDesc* op) {
  Kind k = op && !op->params.empty() ? op->params[0] : Kind::Text;
  double d;
  switch (k) {
    case Kind::Int: return parseNumber(s, d) ? Value{static_cast<int>(d)} : Value{0};
    case Kind::Float: return parseNumber(s, d) ? Value{static_cast<float>(d)} : Value{0.0f};
    case Kind::Bool: return Value{s == "true" || s == "1"};
    default: return Value{s};
  }
}
}  // namespace

void addCommand(const std::string& name, Command c) { commands()[name] = std::move(c); }
void addSetupHook(std::function<void(Runner&)> h) { setupHooks().push_back(std::move(h)); }
void addEngineSetupHook(std::function<void(const Options&)> h) { engineHooks().push_back(std::move(h)); }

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
  setUpLines().clear();
  setTraceSink([](std::string_view kind, std::string_view details) {
    if (kind != "log" && kind != "error") return;
    std::fprintf(stderr, "%s: %.*s\n", kind == "log" ? "info" : "error", int(details.size()), details.data());
    setUpLines().emplace_back(kind, details);
  });
  struct Unhook {
    ~Unhook() { setTraceSink(nullptr); }
  } unhook;
  registerAllClasses();
  Engine& e = engine();
  e.resetProcessState();
  if (!e.init(o.contentDir)) {
    error = "content in " + o.contentDir + " has errors";
    return false;
  }
  e.director.setDeterministic(!o.realTime);
  e.random.setSeed(o.seed);
  e.app.setDeviceMemoryMB(o.deviceRamMB);
  e.app.setInternetReachable(!o.offline);
  e.app.setLinksOpenForReal(false);
  if (o.memoryStore) {
    e.store.openInMemory();
  } else {
    std::string dir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    e.store.open(dir + "/save.db");
  }
  for (auto& h : engineHooks()) h(o);
  return true;
}

Runner::Runner(const Options& o, std::ostream& out) : opts_(o), out_(out) {
  setTraceSink([this](std::string_view kind, std::string_view details) { emit(kind, details); });
  for (auto& [kind, details] : setUpLines()) emit(kind, details);
  setUpLines().clear();
  for (auto& h : setupHooks()) h(*this);
}

Runner::~Runner() { setTraceSink(nullptr); }

void Runner::emit(std::string_view kind, std::string_view details) {
  const Engine& e = engine();
  char head[64];
  std::snprintf(head, sizeof head, "t=%.3f f=%llu ", e.clock.realTime(), static_cast<unsigned long long>(e.clock.frame()));
  out_ << head << kind;
  if (!details.empty()) out_ << ' ' << details;
  out_ << '\n';
  if (kind == "log" || kind == "error") logSinceExpect_.emplace_back(details);
}

void Runner::fail(const std::string& what) {
  ++failures_;
  out_ << "FAIL line " << lineNo_ << ": " << what << '\n';
}

bool Runner::quit() const { return stopped_ || engine().app.quitRequested(); }

void Runner::frames(long n) {
  for (long i = 0; i < n && !quit(); ++i) engine().step(frameStep());
}

void Runner::seconds(double s) { frames(std::lround(s * opts_.fps)); }

SceneObject* Runner::bus() const {
  for (auto& o : engine().world.objects())
    if (o->tag() == "Player" && o->activeInHierarchy() && !o->pendingDestroy()) return o.get();
  return nullptr;
}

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
      for (auto& c : r.object->components())
        if (c->classInfo().name == cls) r.component = c.get();
      if (!r.component) { error = path + " has no " + cls; return std::nullopt; }
    }
    return r;
  }
  // Class.field.field[3].field
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : text) {
    if (ch == '.' || ch == '[') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      if (ch == '[') cur = "[";
    } else if (ch == ']') {
      parts.push_back(cur + "]");
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  const ClassInfo* cls = Registry::get().find(parts[0]);
  if (!cls) { error = "no class or object " + parts[0]; return std::nullopt; }
  Component* comp = nullptr;
  size_t i = 1;
  const TypeDesc* type = nullptr;
  void* addr = nullptr;
  if (parts.size() > 1 && cls->field(parts[1]) && cls->field(parts[1])->classWide()) {
    const FieldDesc* f = cls->field(parts[1]);
    type = f->type;
    addr = f->staticAddress;
    i = 2;
  } else {
    comp = engine().world.findComponent(*cls);
    if (!comp) { error = "no live " + cls->name; return std::nullopt; }
  }
  for (; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (type && type->kind == Kind::Component) {
      comp = type->getComponent(addr);
      type = nullptr;
      if (!comp) { error = "empty reference before " + p; return std::nullopt; }
    }
    if (p.front() == '[') {
      if (!type || type->kind != Kind::List) { error = "not a list before " + p; return std::nullopt; }
      size_t idx = std::strtoul(p.c_str() + 1, nullptr, 10);
      if (idx >= type->size(addr)) { error = p + " is outside the list of " + std::to_string(type->size(addr)); return std::nullopt; }
      addr = type->at(addr, idx);
      type = type->elem;
      continue;
    }
    if (!comp) { error = "cannot look up " + p + " here"; return std::nullopt; }
    const FieldDesc* f = comp->classInfo().field(p);
    if (!f) { error = comp->classInfo().name + " has no field " + p; return std::nullopt; }
    type = f->type;
    addr = f->addressIn(comp);
  }
  if (type && type->kind == Kind::Component) {
    r.component = type->getComponent(addr);
    if (r.component) r.object = &r.component->object();
  } else if (type && type->kind == Kind::Object) {
    r.object = *static_cast<SceneObject**>(addr);
  }
  if (!type) {
    r.component = comp;
    r.object = comp ? &comp->object() : nullptr;
  }
  r.type = type;
  r.address = addr;
  return r;
}

namespace {
template <class T> T* find(const Ref& r) {
  if (auto* t = dynamic_cast<T*>(r.component)) return t;
  return r.object ? r.object->getComponent<T>() : nullptr;
}
}  // namespace

bool Runner::expect(const std::vector<std::string>& w, const std::string& line, std::string& error) {
  Engine& e = engine();
  if (w.size() < 2) { error = "expect needs a subject"; return false; }
  auto check = [&](const std::string& what, const std::string& got, const std::string& want) {
    if (!sameValue(got, want)) fail("expected " + what + " " + want + ", got " + got);
    return true;
  };
  if (w[1] == "scene") return check("scene", e.director.activeSceneName(), restAfter(line, 2));
  if (w[1] == "timescale") return check("timescale", toText(Value{e.clock.timeScale()}), restAfter(line, 2));
  if (w[1] == "master-volume") return check("master-volume", toText(Value{e.masterVolume}), restAfter(line, 2));
  if (w[1] == "key" && w.size() >= 3) {
    std::string want = restAfter(line, 3);
    double d;
    bool numeric = parseNumber(want, d) && !e.store.getString(w[2]).size();
    std::string got = numeric ? std::to_string(e.store.getInt(w[2])) : e.store.getString(w[2]);
    return check("key " + w[2], got, want);
  }
  if (w[1] == "log") {
    std::string want = restAfter(line, 2);
    bool seen = false;
    for (auto& l : logSinceExpect_) seen |= l.find(want) != std::string::npos;
    logSinceExpect_.clear();
    if (!seen) fail("expected a log line containing \"" + want + "\", got none");
    return true;
  }
  auto ref = resolve(w[1], error);
  if (!ref) return false;
  static const char* props[] = {"active", "visible", "enabled", "interactable", "text", "value", "playing"};
  std::string prop = w.size() >= 3 ? w[2] : "";
  bool isProp = std::find(std::begin(props), std::end(props), prop) != std::end(props) && w.size() >= 4;
  if (!isProp) {
    std::string want = restAfter(line, 2);
    if (ref->isField() && ref->type->kind != Kind::List) return check(w[1], toText(readValue(*ref->type, ref->address)), want);
    if (ref->isField()) return check(w[1], std::to_string(ref->type->size(ref->address)), want);
    return check(w[1], ref->component ? toText(Value{ref->component}) : toText(Value{ref->object}), want);
  }
  std::string want = restAfter(line, 3), got;
  SceneObject* o = ref->object;
  if ((prop == "active" || prop == "visible") && !o) { error = w[1] + " is not an object"; return false; }
  if (prop == "active") got = o->activeSelf() ? "true" : "false";
  else if (prop == "visible") got = o->activeInHierarchy() ? "true" : "false";
  else if (prop == "enabled") {
    Component* c = ref->component ? ref->component : (o && !o->components().empty() ? o->components()[0].get() : nullptr);
    if (auto* b = find<UiButton>(*ref); b && !ref->component) c = b;
    if (!c) { error = w[1] + " has no component"; return false; }
    got = c->enabled() ? "true" : "false";
  } else if (prop == "interactable") {
    if (auto* b = find<UiButton>(*ref)) got = b->interactable ? "true" : "false";
    else if (auto* f = find<UiInputField>(*ref)) got = f->interactable ? "true" : "false";
    else { error = w[1] + " is not a button"; return false; }
  } else if (prop == "text") {
    if (auto* t = find<UiText>(*ref)) got = t->text;
    else if (auto* f = find<UiInputField>(*ref)) got = f->text;
    else { error = w[1] + " has no text"; return false; }
  } else if (prop == "value") {
    if (auto* s = find<UiSlider>(*ref)) got = toText(Value{s->value});
    else { error = w[1] + " is not a slider"; return false; }
  } else if (prop == "playing") {
    if (auto* a = find<AudioChannel>(*ref)) got = a->isPlaying() ? "true" : "false";
    else { error = w[1] + " is not a sound channel"; return false; }
  }
  return check(w[1] + " " + prop, got, want);
}

bool Runner::line(const std::string& raw, int lineNo) {
  lineNo_ = lineNo;
  std::string text = raw;
  if (auto hash = text.find('#'); hash != std::string::npos && (hash == 0 || std::isspace(static_cast<unsigned char>(text[hash - 1]))))
    text = text.substr(0, hash);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  auto w = split(text);
  if (w.empty()) return true;
  Engine& e = engine();
  std::string error;
  const std::string& cmd = w[0];
  auto need = [&](size_t n) {
    if (w.size() < n) error = cmd + " needs " + std::to_string(n - 1) + " argument(s)";
    return w.size() >= n;
  };
  bool ok = true;
  double d;
  if (cmd == "wait" || cmd == "frames") {
    ok = need(2) && parseNumber(w[1], d) && d >= 0;
    if (!ok) error = cmd + " needs a number of " + (cmd == "wait" ? "seconds" : "frames");
    else if (cmd == "wait") seconds(d);
    else frames(static_cast<long>(d));
  } else if (cmd == "launch") {
    launched_ = true;
    e.director.loadScene(0);
    e.director.applyPending();
  } else if (cmd == "store") {
    ok = need(3);
    if (ok && w[1] == "int") {
      ok = need(4) && parseNumber(w[3], d);
      if (ok) { e.store.setInt(w[2], static_cast<int>(d)); e.store.save(); }
    } else if (ok && w[1] == "text") {
      e.store.setString(w[2], restAfter(text, 3));
      e.store.save();
    } else if (ok) {
      ok = false;
      error = "store int|text KEY VALUE";
    }
  } else if (cmd == "click") {
    ok = need(2);
    if (ok) {
      auto r = resolve(w[1], error);
      UiButton* b = r ? find<UiButton>(*r) : nullptr;
      if (r && !b) error = w[1] + " is not a button";
      ok = b != nullptr;
      if (ok) {
        emit("input", "click " + w[1]);
        auto res = b->click();
        if (res != UiButton::Click::Done) emit("ignored", "click " + w[1] + " (" + UiButton::reason(res) + ")");
      }
    }
  } else if (cmd == "type") {
    ok = need(2);
    if (ok) {
      auto r = resolve(w[1], error);
      UiInputField* f = r ? find<UiInputField>(*r) : nullptr;
      if (r && !f) error = w[1] + " is not an input field";
      ok = f != nullptr;
      if (ok) {
        std::string t = restAfter(text, 2);
        emit("input", "type " + w[1] + " " + t);
        if (!f->object().activeInHierarchy() || !f->interactable) emit("ignored", "type " + w[1] + " (not visible or not interactable)");
        else f->setText(t);
      }
    }
  } else if (cmd == "slide") {
    ok = need(3) && parseNumber(w[2], d);
    if (ok) {
      auto r = resolve(w[1], error);
      UiSlider* s = r ? find<UiSlider>(*r) : nullptr;
      if (r && !s) error = w[1] + " is not a slider";
      ok = s != nullptr;
      if (ok) {
        emit("input", "slide " + w[1] + " " + w[2]);
        if (!s->object().activeInHierarchy() || !s->enabled()) emit("ignored", "slide " + w[1] + " (not visible or disabled)");
        else s->setValue(static_cast<float>(d));
      }
    }
  } else if (cmd == "call") {
    ok = need(3);
    if (ok) {
      auto r = resolve(w[1], error);
      Component* target = nullptr;
      if (r && r->component && r->component->classInfo().op(w[2])) target = r->component;
      if (r && !target && r->object)
        for (auto& c : r->object->components())
          if (c->classInfo().op(w[2])) { target = c.get(); break; }
      if (r && !target) error = w[1] + " has no operation " + w[2];
      ok = target != nullptr;
      if (ok) {
        const OpDesc* op = target->classInfo().op(w[2]);
        emit("input", "call " + w[1] + " " + w[2] + (w.size() > 3 ? " " + restAfter(text, 3) : ""));
        Value arg = w.size() > 3 ? parseArg(restAfter(text, 3), op) : Value{};
        Value result = callByName(*target, w[2], w.size() > 3 ? &arg : nullptr);
        if (op->returnsValue) emit("result", w[2] + " " + toText(result));
      }
    }
  } else if (cmd == "enter") {
    ok = need(2);
    SceneObject* b = ok ? bus() : nullptr;
    if (ok && !b) { ok = false; error = "no bus (an active object tagged Player) to enter with"; }
    if (ok) {
      SceneObject* volume = nullptr;
      if (w[1].rfind("tag:", 0) == 0) {
        volume = &e.world.create("TriggerVolume");
        volume->setTag(w[1].substr(4));
        volume->destroy();
      } else if (auto r = resolve(w[1], error); r && r->object) {
        volume = r->object;
      }
      ok = volume != nullptr;
      if (ok) {
        emit("input", "enter " + w[1]);
        auto& comps = b->components();
        for (size_t i = 0; i < comps.size(); ++i) comps[i]->onTriggerEnter(*volume);
      } else if (error.empty()) {
        error = w[1] + " is not an object";
      }
    }
  } else if (cmd == "background" || cmd == "foreground") {
    e.notifyBackground(cmd == "background");
  } else if (cmd == "network") {
    ok = need(2) && (w[1] == "on" || w[1] == "off");
    if (ok) e.app.setInternetReachable(w[1] == "on");
    else error = "network on|off";
  } else if (cmd == "expect") {
    ok = expect(w, text, error);
  } else if (cmd == "print") {
    ok = need(2);
    if (ok) {
      auto r = resolve(w[1], error);
      ok = r.has_value();
      if (ok) {
        std::string v = r->isField() ? (r->type->kind == Kind::List ? std::to_string(r->type->size(r->address)) + " entries"
                                                                    : toText(readValue(*r->type, r->address)))
                                     : (r->component ? toText(Value{r->component}) : toText(Value{r->object}));
        emit("print", w[1] + " = " + v);
      }
    }
  } else if (cmd == "quit") {
    stopped_ = true;
    e.app.quit();
  } else if (auto it = commands().find(cmd); it != commands().end()) {
    ok = it->second(*this, w, restAfter(text, 1), error);
  } else {
    ok = false;
    error = "unknown command " + cmd;
  }
  if (!ok) out_ << "error line " << lineNo << ": " << (error.empty() ? "cannot understand: " + text : error) << '\n';
  return ok;
}

int Runner::run(std::istream& script) {
  std::string l;
  int n = 0;
  while (!quit() && std::getline(script, l)) {
    if (!line(l, ++n)) {
      engine().shutdown();
      return 2;
    }
  }
  engine().shutdown();
  return failures_ ? 1 : 0;
}

int runSim(const Options& o) {
  std::string error;
  if (!setUpEngine(o, error)) {
    std::cerr << "busway sim: " << error << '\n';
    return 2;
  }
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
