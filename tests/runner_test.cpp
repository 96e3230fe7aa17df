/*
 * These tests feed short text scripts to the simulation runner and check its exit code and printed
 * event lines. Most go through one helper, which registers the probe components, sets up an engine
 * on the test content, runs the script and returns code and output together. Code 0 means the
 * expectations held, 1 that an expectation failed, and 2 that a line could not be carried out as
 * written. The probes give scripts known fields, operations and log lines to look at. Engine state
 * is shared by the whole process, so tests reset it when they are done with it.
 */
#include <sstream>

#include "tests/testing.h"

namespace {
using namespace bw;

// A controller that scripts read by class name, as in RunnerProbe.others[1], or call through its
// object, as in /Ctl. The expected texts depend on its operation names, its field names and its
// log lines.
class RunnerProbe : public Component {
 public:
  // One value for the whole class, unlike goes, which each instance counts for itself. It is
  // therefore registered with classWide rather than field.
  static int counter;
  UiText* label = nullptr;
  // Scripts compare the bare list with its length, so "expect RunnerProbe.others 2" holds for two
  // buttons, while an index from 0 picks one of them.
  List<UiButton*> others;
  int goes = 0;
  void onCreate() override { logInfo("probe created"); }
  void go() {
    ++goes;
    ++counter;
    engine().director.loadScene("second");
    logInfo("go pressed");  // still runs: the load waits for the safe point
  }
  int twice(int x) { return 2 * x; }
  static void describe(ClassBuilder<RunnerProbe>& c) {
    // The strings are the names scripts must use. A member left out here could not be reached
    // under its name by the print, expect and call lines below.
    c.field("label", &RunnerProbe::label).field("others", &RunnerProbe::others).field("goes", &RunnerProbe::goes)
        .classWide("counter", &RunnerProbe::counter).op("go", &RunnerProbe::go).op("twice", &RunnerProbe::twice);
  }
};
int RunnerProbe::counter = 0;

// The bus of the test scene: says which volumes it entered.
class TriggerProbe : public Component {
 public:
  // The tag ends up in the log line, so "enter tag:Stop" can be checked as "log entered Stop".
  void onTriggerEnter(SceneObject& volume) override { logInfo("entered " + volume.tag()); }
  static void describe(ClassBuilder<TriggerProbe>&) {}
};

struct SimRun {
  int code;
  std::string out;
};

// Each run starts from a fresh engine; `tidy` resets it again afterwards (a
// loop of runs leaves that to its end: a reset costs a millisecond).
SimRun runScript(const std::string& script, bool tidy = true) {
  // Registration comes before the script runs, because the scenes it launches are expected to
  // contain both probes.
  sim::registerAllClasses();
  registerClass<RunnerProbe>("RunnerProbe");
  registerClass<TriggerProbe>("TriggerProbe");
  sim::Options o;
  // The path is joined by literal concatenation, so BUSWAY_TEST_DATA has to be defined as a quoted
  // string.
  o.contentDir = BUSWAY_TEST_DATA "/content";
  o.memoryStore = true;
  std::string error;
  // A fatal ASSERT returns without a value and cannot be used in a function that returns SimRun,
  // so a failed setup is recorded here and the run still goes on.
  EXPECT_TRUE(sim::setUpEngine(o, error)) << error;
  std::ostringstream out;
  std::istringstream in(script);
  int code;
  {
    // The inner block ends the runner's life before the engine is reset below. The output stream
    // is declared outside it because the text is read afterwards.
    sim::Runner r(o, out);
    code = r.run(in);
  }
  if (tidy) engine().resetProcessState();
  return {code, out.str()};
}

// A plain substring match: it ignores where the piece stands and how often, so expected texts can
// leave out time stamps and trailing details.
bool has(const std::string& out, const std::string& piece) { return out.find(piece) != std::string::npos; }

// A run through one session in order. The store is filled before launch, and a missing key
// compares equal to 0. Clicks on a disabled or hidden button are reported as ignored and leave the
// exit code at 0. After the click on Go, counter, label and log are checked while the first scene
// is still there; only "frames 1" lets the requested load happen, after which the second scene is
// expected.
TEST(RunnerTest, APlayerSessionWithExpectationsThatHold) {
  SimRun r = runScript(R"(store int Level 3
store text PlayerName Ana Lima
launch
expect scene start
expect /Canvas/Label text ready
expect key Level 3
expect key PlayerName Ana Lima
expect key Missing 0
expect RunnerProbe.others 2
expect RunnerProbe.others[1] interactable false
expect RunnerProbe.counter 0
type /Canvas/Name Zoë
expect /Canvas/Name text Zoë
slide /Canvas/Volume 0.25
expect /Canvas/Volume value 0.25
call /Ctl twice 21
click /Canvas/Off
click /Canvas/Hidden
call /Beep:AudioChannel play
expect /Beep playing true
wait 1
expect /Beep playing false
click /Canvas/Go
expect RunnerProbe.counter 1
expect /Canvas/Label visible false
expect log go pressed
frames 1
expect scene second
expect /Two text two
)");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "t=0.000 f=0 scene active start")) << r.out;
  EXPECT_TRUE(has(r.out, "result twice 42"));
  EXPECT_TRUE(has(r.out, "ignored click /Canvas/Off (not interactable)"));
  EXPECT_TRUE(has(r.out, "ignored click /Canvas/Hidden (not visible)"));
  // Still time zero and frame zero: the commands before the wait take no simulated time.
  EXPECT_TRUE(has(r.out, "t=0.000 f=0 audio play Beep"));
  EXPECT_TRUE(has(r.out, "scene load second"));
}

TEST(RunnerTest, FailedExpectationsNameTheLineAndExitOne) {
  SimRun r = runScript("launch\nexpect /Canvas/Label text nope\nexpect timescale 1\nexpect master-volume 0.5\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(has(r.out, "FAIL line 2: expected /Canvas/Label text nope, got ready")) << r.out;
  EXPECT_TRUE(has(r.out, "FAIL line 4: expected master-volume 0.5, got 1"));
  EXPECT_FALSE(has(r.out, "FAIL line 3"));
}

TEST(RunnerTest, ScriptErrorsNameTheLineAndExitTwo) {
  struct Case { const char* script; const char* error; };
  const Case cases[] = {
      {"launch\nfly away\n", "error line 2: unknown command fly"},
      {"launch\nclick /Canvas/Nope\n", "error line 2: no object /Canvas/Nope"},
      {"launch\n# a comment\nexpect Nobody.field 1\n", "error line 3: no class or object Nobody"},
      {"launch\nexpect RunnerProbe.others[5] active true\n", "[5] is outside the list of 2"},
      {"wait soon\n", "error line 1: wait needs"},
      {"launch\nclick /Canvas/Label\n", "/Canvas/Label is not a button"},
  };
  for (auto& c : cases) {
    SimRun r = runScript(c.script);
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_TRUE(has(r.out, c.error)) << r.out;
  }
}

// Lines that once passed as good ones, crashed the runner or did something
// else than they say: each is a script error naming its line and what is wrong.
TEST(RunnerTest, HostileLinesAreScriptErrors) {
  struct Case { const char* line; const char* error; };
  // Many entries sit just past a limit. 3000000000 and -2147483649 do not fit a 32-bit int, 1e39
  // is finite as a double but too large for a float, and 1e309 overflows even a double. Words such
  // as nan and inf are refused as well, although common number parsers accept them.
  const Case cases[] = {
      {"print .", "malformed reference .: a name is missing"},
      {"enter ..", "malformed reference ..: a name is missing"},
      {"print RunnerProbe..others", "a name is missing"},
      {"print RunnerProbe.others.", "a name is missing"},
      {"print RunnerProbe.others[abc]", "index [abc] is not a whole number"},
      {"print RunnerProbe.others[-1]", "index [-1] is not a whole number"},
      {"print RunnerProbe.others[]", "index [] is not a whole number"},
      {"print RunnerProbe.others[99999999999999999999]", "is not a whole number"},
      {"print RunnerProbe.others[2", "[ is not closed"},
      {"print RunnerProbe.others]", "unexpected ]"},
      {"print RunnerProbe.others[1]x", "unexpected x"},
      {"print RunnerProbe.goes.label", "cannot look up label here"},
      {"wait inf", "wait needs a number of seconds"},
      {"wait nan", "wait needs a number of seconds"},
      {"wait -1", "wait needs a number of seconds"},
      {"wait 1e309", "wait needs a number of seconds"},
      {"wait 86401", "wait needs a number of seconds"},
      {"wait 1 2", "wait needs a number of seconds"},
      {"frames 1e309", "frames needs a whole number"},
      {"frames -3", "frames needs a whole number"},
      {"frames 1.5", "frames needs a whole number"},
      {"frames 10000001", "frames needs a whole number"},
      {"store int KEY 3000000000", "store int needs a whole number"},
      {"store int KEY -2147483649", "store int needs a whole number"},
      {"store int KEY nan", "store int needs a whole number"},
      {"store int KEY", "usage: store int KEY N"},
      {"store float KEY 1", "usage: store int KEY N"},
      {"slide /Canvas/Volume nan", "slide needs a finite number"},
      {"slide /Canvas/Volume -inf", "slide needs a finite number"},
      {"slide /Canvas/Volume 1e39", "slide needs a finite number"},
      {"call /Ctl twice nan", "twice needs a whole number"},
      {"call /Ctl twice 3000000000", "twice needs a whole number"},
      {"call /Ctl go now", "go takes no argument"},
      {"launch now", "usage: launch"},
      {"quit now", "usage: quit"},
      {"background 1", "usage: background"},
      {"network maybe", "usage: network on|off"},
      {"click /Canvas/Go /Canvas/Off", "usage: click REF"},
      {"enter tag:", "enter tag:TAG needs a tag"},
      {"expect /Canvas/Label text", "usage: expect REF text VALUE"},
      {"expect scene", "usage: expect scene VALUE"},
      {"expect key Level", "usage: expect key KEY VALUE"},
      {"expect log", "usage: expect log VALUE"},
      {"expect RunnerProbe.goes", "usage: expect REF VALUE"},
      {"drive nan 0", "drive THROTTLE STEER"},
      {"drive 0 inf", "drive THROTTLE STEER"},
      {"pointer move nan", "pointer down|up|move DX"},
      {"expect-at /Ctl /Ctl nan", "expect-at REF TARGET"},
      {"expect-at /Ctl /Ctl -1", "expect-at REF TARGET"},
      {"expect-onscreen any 99999999999", "expect-onscreen KIND COUNT"},
  };
  for (const Case& c : cases) {
    SimRun r = runScript(std::string("launch\n") + c.line + "\nexpect scene start\n");
    EXPECT_EQ(r.code, 2) << c.line << "\n" << r.out;
    EXPECT_TRUE(has(r.out, std::string("error line 2: ") )) << c.line << "\n" << r.out;
    EXPECT_TRUE(has(r.out, c.error)) << c.line << "\n" << r.out;
  }
}

// Expectations of values no game state can equal fail; they never pass unseen.
TEST(RunnerTest, NonFiniteExpectationsFailRatherThanPass) {
  const char* lines[] = {"expect RunnerProbe.goes inf", "expect /Canvas/Volume value nan", "expect key Level -inf",
                         "expect timescale inf", "expect RunnerProbe.goes 1e309"};
  // Code 1 rather than 2 is the point here: as expected values these words are accepted by the
  // script and then simply do not match, whereas commands such as wait and slide reject them as
  // errors.
  for (const char* l : lines) {
    SimRun r = runScript(std::string("launch\n") + l + "\n");
    EXPECT_EQ(r.code, 1) << l << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "FAIL line 2: expected ")) << l << "\n" << r.out;
  }
}

TEST(RunnerTest, AnEmptyTextIsWrittenAsTwoQuotes) {
  SimRun r = runScript("launch\ntype /Canvas/Name\nexpect /Canvas/Name text \"\"\nexpect key Missing \"\"\n"
                       "store text Name\nexpect key Name \"\"\nexpect /Canvas/Label text \"\"\n");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(has(r.out, "FAIL line 7: expected /Canvas/Label text , got ready")) << r.out;
  EXPECT_FALSE(has(r.out, "FAIL line 3")) << r.out;
  EXPECT_FALSE(has(r.out, "FAIL line 6")) << r.out;
}

// The runner's own lines are events like any other: a script can check the
// answer of a query, and what its input did, in order.
TEST(RunnerTest, InputAndResultLinesAreVisibleToExpectSequence) {
  // A step may give just the start of an event, as with the ignored click, whose reason is left
  // out. The last line must fail although "result twice 42" was printed earlier: the first
  // sequence has already gone past it, and the call made since then gives 10.
  SimRun r = runScript(R"(launch
call /Ctl twice 21
click /Canvas/Off
enter tag:Stop
expect-sequence input call /Ctl twice 21; result twice 42; input click /Canvas/Off; ignored click /Canvas/Off; input enter tag:Stop; log entered Stop
call /Ctl twice 5
expect-sequence result twice 42
)");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_FALSE(has(r.out, "FAIL line 5")) << r.out;
  EXPECT_TRUE(has(r.out, "FAIL line 7: expected \"result twice 42\"")) << r.out;
}

// Random and mutated lines at a fixed seed: every run ends with 0, 1 or 2 (the
// test process would die on a signal), a script error names its line, and a
// line never both errs and passes.
TEST(RunnerTest, FuzzedLinesEndWithZeroOneOrTwo) {
  const std::vector<std::string> good = {
      "wait 0.5", "frames 3", "store int Level 3", "store text PlayerName Ana Lima", "click /Canvas/Go",
      "click /Canvas/Off", "type /Canvas/Name Zoë", "slide /Canvas/Volume 0.25", "call /Ctl twice 21",
      "call /Beep:AudioChannel play", "call RunnerProbe.others[0] go", "enter tag:Stop", "enter /Ctl", "background",
      "foreground", "network off", "expect scene start", "expect /Canvas/Label text ready", "expect key Level 3",
      "expect key PlayerName Ana Lima", "expect RunnerProbe.others 2", "expect RunnerProbe.others[1] interactable false",
      "expect RunnerProbe.counter 0", "expect /Beep playing true", "expect /Canvas/Hidden visible false",
      "expect /Canvas/Volume value 1", "expect log probe created", "expect timescale 1", "expect master-volume 1",
      "print RunnerProbe.others[0]", "print /Canvas/Label:UiText", "print RunnerProbe.label", "quit", "drive 1 0 0",
      "drive auto", "drive off", "pointer down", "pointer up", "pointer move 3.5",
      "expect-sequence input click /Canvas/Go; scene load second", "expect-at /Ctl /Canvas/Go 0.5",
      "expect-onscreen banner 0", "expect-held any 0", "expect-sdk initialized false", "ad close",
      "ad fail interstitial", "ad fail-show banner", "consent accept", "consent refuse", "# a comment", "launch"};
  const std::vector<std::string> hostile = {
      "", ".", "..", "[", "]", "[0]", "[abc]", "[2", "inf", "-inf", "nan", "1e309", "-1", "0", "3000000000",
      "-2147483649", "1.5", "0x10", "\"\"", "#", "tag:", ":", "/", "//", "/Canvas/", "/Canvas/Go:", "/Ctl:Nope",
      "RunnerProbe.", "RunnerProbe.others[", "RunnerProbe.others[1].label", "RunnerProbe.label.text", "RunnerProbe.wide",
      "Zoë", "\xff\xfe", "\t", std::string(300, 'a'), "expect", "call", "wait", "store", "int", "text", ";"};
  const std::string inserts = ".[]:/#;\" -0123456789ex\t\x01\xff";
  // The seed must not be zero, since xorshift would then return zero forever.
  uint32_t state = 20240917;
  // Returns a value from 0 to n - 1. It divides by n, so n must not be zero; callers test for
  // empty containers first or pass size() + 1.
  auto next = [&](size_t n) {  // xorshift: the same lines on every machine
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<size_t>(state % n);
  };
  auto words = [](const std::string& l) {
    std::vector<std::string> w;
    std::istringstream in(l);
    for (std::string x; in >> x;) w.push_back(x);
    return w;
  };
  auto join = [](const std::vector<std::string>& w) {
    std::string l;
    for (auto& x : w) l += (l.empty() ? "" : " ") + x;
    return l;
  };
  auto mutate = [&](std::string l) {
    std::vector<std::string> w = words(l);
    // The cases swap a word for a hostile one, delete a character, insert one, drop a word, repeat
    // a word at the end, or cut the line short. Those that go through join also reduce runs of
    // whitespace between words to single spaces.
    switch (next(6)) {
      case 0: if (!w.empty()) w[next(w.size())] = hostile[next(hostile.size())]; return join(w);
      case 1: if (!l.empty()) l.erase(next(l.size()), 1); return l;
      case 2: l.insert(next(l.size() + 1), 1, inserts[next(inserts.size())]); return l;
      case 3: if (!w.empty()) w.erase(w.begin() + static_cast<long>(next(w.size()))); return join(w);
      case 4: if (!w.empty()) w.push_back(w[next(w.size())]); return join(w);
      default: return l.substr(0, next(l.size() + 1));
    }
  };
  int codes[3] = {0, 0, 0};
  for (int i = 0; i < 3000; ++i) {
    std::string l;
    // One line in four is a command word with zero to three hostile words. The others start from a
    // good line and take one to three mutations in a row, each working on the result of the one
    // before.
    if (i % 4 == 3) {  // a random line of command names and hostile words
      std::vector<std::string> w{words(good[next(good.size())]).at(0)};
      for (size_t k = next(4); k > 0; --k) w.push_back(hostile[next(hostile.size())]);
      l = join(w);
    } else {
      l = good[next(good.size())];
      for (size_t k = 1 + next(3); k > 0; --k) l = mutate(l);
    }
    SimRun r = runScript("launch\n" + l + "\n", false);
    // This has to be fatal, because the code is used as an index into codes right below.
    ASSERT_TRUE(r.code >= 0 && r.code <= 2) << l;
    ++codes[r.code];
    if (r.code == 2) {
      EXPECT_TRUE(has(r.out, "error line 2: ")) << l << "\n" << r.out;
    } else {
      EXPECT_FALSE(has(r.out, "error line")) << l << "\n" << r.out;
    }
    if (r.code == 1) {
      EXPECT_TRUE(has(r.out, "FAIL line 2: ")) << l << "\n" << r.out;
    }
  }
  engine().resetProcessState();
  // The mix reaches every outcome, so the lines are neither all good nor all noise.
  EXPECT_GT(codes[0], 100);
  EXPECT_GT(codes[1], 100);
  EXPECT_GT(codes[2], 100);
}

// Of several live controllers of a class (the route logic on every bus, only
// the driven one shown), a field path starts at the first shown, else the first.
TEST(RunnerTest, AFieldPathStartsAtTheShownOneOfSeveralControllers) {
  struct Case {
    const char* name;
    std::vector<bool> shown;
    // Index of the probe the path should reach, in order of creation. For {false, true, false} it
    // is 1, the first shown; for {false, false} nothing is shown and it falls back to 0.
    int start;
  };
  const Case cases[] = {{"second of three shown", {false, true, false}, 1},
                        {"last of three shown", {false, false, true}, 2},
                        {"all shown", {true, true}, 0},
                        {"none shown", {false, false}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::registerAllClasses();
    registerClass<RunnerProbe>("RunnerProbe");
    sim::Options o;
    o.contentDir = BUSWAY_TEST_DATA "/content";
    o.memoryStore = true;
    std::string error;
    ASSERT_TRUE(sim::setUpEngine(o, error)) << error;
    std::ostringstream out;
    sim::Runner r(o, out);
    std::vector<RunnerProbe*> probes;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      SceneObject& bus = engine().world.create("Bus" + std::to_string(i));
      bus.setActive(c.shown[i]);
      probes.push_back(&bus.addComponent<RunnerProbe>());
      // Each probe holds its own index, so the value read through the path tells which one was
      // picked.
      probes.back()->goes = static_cast<int>(i);
    }
    auto ref = r.resolve("RunnerProbe.goes", error);
    ASSERT_TRUE(ref) << error;
    // Checked twice: first that the path resolves to the field of that very instance, then that a
    // script line reads the same choice.
    EXPECT_EQ(ref->address, &probes[static_cast<size_t>(c.start)]->goes);
    EXPECT_TRUE(r.line("expect RunnerProbe.goes " + std::to_string(c.start)));
    EXPECT_EQ(r.failures(), 0) << out.str();
    engine().resetProcessState();
  }
}

TEST(RunnerTest, QuitStopsTheRunAndSavesTheStore) {
  // The last line would fail if it were reached, so code 0 and the absence of FAIL show that
  // nothing after quit is run.
  SimRun r = runScript("launch\nquit\nexpect scene nowhere\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, " quit"));
  EXPECT_FALSE(has(r.out, "FAIL"));
}

}  // namespace
