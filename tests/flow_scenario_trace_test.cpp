// The front-end scenario scripts say when things must happen: every
// "# trace: f=N KIND DETAILS" line of a flow_*.txt script must appear in the
// trace of its run at exactly that frame, and the run must pass its own checks.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/testing.h"

namespace {
namespace fs = std::filesystem;

const fs::path kScenarios = fs::path(BUSWAY_TEST_DATA).parent_path() / "scenarios";

struct Script {
  std::string text;
  std::vector<std::string> traces;  // "f=N KIND DETAILS"
  sim::Options options;
};

Script readScript(const fs::path& file) {
  Script s;
  std::ifstream in(file);
  std::ostringstream all;
  for (std::string line; std::getline(in, line);) {
    all << line << '\n';
    if (line.rfind("# trace: ", 0) == 0) s.traces.push_back(line.substr(9));
    if (line.rfind("# args: ", 0) == 0) {
      std::istringstream args(line.substr(8));
      for (std::string a; args >> a;) {
        if (a == "--offline") s.options.offline = true;
        else if (a == "--seed") args >> s.options.seed;
        else ADD_FAILURE() << file << ": flag " << a << " is not understood here";
      }
    }
  }
  s.text = all.str();
  s.options.memoryStore = true;
  return s;
}

// Trace lines without their wall-clock "t=..." head.
std::vector<std::string> run(Script& s, int& code) {
  std::string error;
  EXPECT_TRUE(sim::setUpEngine(s.options, error)) << error;
  std::ostringstream out;
  std::istringstream in(s.text);
  {
    sim::Runner r(s.options, out);
    code = r.run(in);
  }
  bw::engine().resetProcessState();
  std::vector<std::string> lines;
  std::istringstream trace(out.str());
  for (std::string l; std::getline(trace, l);)
    if (auto f = l.find(" f="); l.rfind("t=", 0) == 0 && f != std::string::npos) lines.push_back(l.substr(f + 1));
    else lines.push_back(l);
  return lines;
}

TEST(FlowScenarioTrace, EveryTimedEventHappensAtItsFrame) {
  int scripts = 0;
  for (auto& entry : fs::directory_iterator(kScenarios)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("flow_", 0) != 0 || entry.path().extension() != ".txt") continue;
    ++scripts;
    Script s = readScript(entry.path());
    int code = -1;
    std::vector<std::string> lines = run(s, code);
    std::string all;
    for (auto& l : lines) all += l + "\n";
    EXPECT_EQ(code, 0) << name << ":\n" << all;
    for (auto& want : s.traces)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << name << ": no \"" << want << "\" in\n" << all;
  }
  EXPECT_GE(scripts, 2) << "the flow scenarios were not found in " << kScenarios;
}

}  // namespace
