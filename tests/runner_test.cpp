#include <sstream>

#include "tests/testing.h"

namespace {
using namespace bw;

class RunnerProbe : public Component {
 public:
  static int counter;
  UiText* label = nullptr;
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
    c.field("label", &RunnerProbe::label).field("others", &RunnerProbe::others).field("goes", &RunnerProbe::goes)
        .classWide("counter", &RunnerProbe::counter).op("go", &RunnerProbe::go).op("twice", &RunnerProbe::twice);
  }
};
int RunnerProbe::counter = 0;

struct SimRun {
  int code;
  std::string out;
};

SimRun runScript(const std::string& script) {
  sim::registerAllClasses();
  registerClass<RunnerProbe>("RunnerProbe");
  sim::Options o;
  o.contentDir = BUSWAY_TEST_DATA "/content";
  o.memoryStore = true;
  std::string error;
  EXPECT_TRUE(sim::setUpEngine(o, error)) << error;
  std::ostringstream out;
  std::istringstream in(script);
  int code;
  {
    sim::Runner r(o, out);
    code = r.run(in);
  }
  engine().resetProcessState();
  return {code, out.str()};
}

bool has(const std::string& out, const std::string& piece) { return out.find(piece) != std::string::npos; }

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

TEST(RunnerTest, QuitStopsTheRunAndSavesTheStore) {
  SimRun r = runScript("launch\nquit\nexpect scene nowhere\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, " quit"));
  EXPECT_FALSE(has(r.out, "FAIL"));
}

}  // namespace
