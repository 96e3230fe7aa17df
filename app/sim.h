// The headless runner: plays the game at a fixed frame step from a script and
// writes an event trace. Used by `busway sim`, the window's --script mode and
// the tests.
#pragma once
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace sim {

struct Options {
  std::string script = "-";  // a file, or "-" for standard input
  std::string dataDir;       // empty: the XDG data directory
  std::string contentDir = BUSWAY_CONTENT_DIR;
  uint64_t seed = 1;
  int fps = 60;
  int deviceRamMB = 0;  // 0: the machine's memory
  bool offline = false;
  bool memoryStore = false;  // tests: the save store lives in memory
  bool realTime = false;     // the window: frames follow the clock, nothing waits for workers
  // Extra options of other subsystems ("ads" -> "empty", ...), read by their hooks.
  std::map<std::string, std::string> extra;
};

// What a reference in a script resolves to.
struct Ref {
  bw::SceneObject* object = nullptr;
  bw::Component* component = nullptr;
  const bw::TypeDesc* type = nullptr;  // a field: its type and address
  void* address = nullptr;
  bool isField() const { return type != nullptr; }
};

using Words = std::vector<std::string>;

class Runner {
 public:
  Runner(const Options& o, std::ostream& out);
  ~Runner();
  // Runs a whole script; returns the exit code (0 ok, 1 failed expectations, 2 script error).
  int run(std::istream& script);
  // Runs one script line (tests); false on a script error.
  bool line(const std::string& text, int lineNo = 0);
  void frames(long n);
  void seconds(double s);
  bool launched() const { return launched_; }
  int failures() const { return failures_; }
  bool quit() const;
  const Options& options() const { return opts_; }

  std::optional<Ref> resolve(const std::string& ref, std::string& error) const;
  // The bus being driven: the active object tagged "Player".
  bw::SceneObject* bus() const;
  // One trace line; every one is kept for expect-sequence.
  void emit(std::string_view kind, std::string_view details);
  void fail(const std::string& what);
  double frameStep() const { return 1.0 / opts_.fps; }
  // Opens build index 0.
  void launch();
  // Ends the run after this line.
  void stop();
  // Whether a log line containing text was written since the previous call.
  bool logSince(const std::string& text);
  // The trace lines, "KIND DETAILS", since the previous call.
  std::vector<std::string> takeEvents();

 private:
  Options opts_;
  std::ostream& out_;
  int lineNo_ = 0;
  int failures_ = 0;
  bool launched_ = false;
  bool stopped_ = false;
  std::vector<std::string> logSinceExpect_;
  std::vector<std::string> events_;
};

// A command of the script language (the built-in ones and those of other
// subsystems): the handler gets the line's words, the command name first, and
// the text after the name; returns false with an error message.
using Command = std::function<bool(Runner&, const Words& words, const std::string& rest, std::string& error)>;
void addCommand(const std::string& name, Command c);
// Called once the runner has set up the engine and before the script runs.
void addSetupHook(std::function<void(Runner&)> hook);
// Called at the end of setUpEngine, for the window and the runner alike:
// services that are not components take their settings from the options here.
void addEngineSetupHook(std::function<void(const Options&)> hook);

// Registers every class of the engine and the game.
void registerAllClasses();
// Prepares the engine for a run (content, store, seed, services).
bool setUpEngine(const Options& o, std::string& error);

int runSim(const Options& o);

// Script numbers: a finite number; a whole number from least to most. Both
// read the whole word.
bool finiteNumber(const std::string& word, double& v);
bool wholeNumber(const std::string& word, long long least, long long most, long long& v);
// The text after the first n words of a line.
std::string restAfter(const std::string& line, size_t n);

}  // namespace sim
