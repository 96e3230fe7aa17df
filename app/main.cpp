// busway: the game in a window; `busway sim` runs it headless from a script;
// `busway validate` checks every scene file and the content layout; `busway fmt` writes it.
#include <CLI/CLI.hpp>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/paths.h"
#include "app/sim.h"
#include "app/version.h"
#include "app/window.h"
#include "platform/core/jsonfmt.h"
#include "platform/core/log.h"
#include "platform/core/scenefile.h"
#include "platform/services/physics.h"

namespace {

#if defined(BUSWAY_WINDOW_MODULE)
// The window and its libraries live in a module loaded only here, so that the
// headless commands start without SDL, GL or the mixer.
int openWindow(const window::Options& w) {
  const std::string path = app::windowModulePath();
  // RTLD_NOW resolves the module's functions at load, so a missing one is reported here and not in
  // the middle of a game; RTLD_LOCAL keeps its symbols from resolving references in modules loaded
  // later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The lookup is by plain string, so the module must export this exact unmangled name, with the
  // same signature as the cast.
  auto run = module ? reinterpret_cast<int (*)(const window::Options&)>(dlsym(module, "busway_window_run")) : nullptr;
  if (!run) {
    // Covers both failures: dlerror describes whichever of dlopen and dlsym failed last, and may
    // return null.
    const char* why = dlerror();
    std::cerr << "busway: cannot load the window from " << path << " (" << (why ? why : "no entry point")
              << "); `busway sim` runs the game headless\n";
    return 3;
  }
  // The module is never closed, so its code stays mapped until the process ends.
  return run(w);
}
#elif defined(BUSWAY_HAS_WINDOW)
int openWindow(const window::Options& w) { return window::run(w); }
#else
int openWindow(const window::Options&) {
  std::cerr << "busway: this build has no window; run `busway sim` for the headless game\n";
  // The same exit code as a window module that cannot be loaded.
  return 3;
}
#endif

std::string versionLine() { return std::string("busway ") + app::kVersion + " (commit " + app::kCommit + ")"; }

const char* const kContentHelp = "The content directory (default: share/busway beside the executable's folder)";

// Seconds from 0 up; a range check alone lets "nan" through.
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
      double s = 0;
      // An empty string tells CLI11 that the value passed; any other text is the error shown to
      // the player.
      if (CLI::detail::lexical_cast(text, s) && std::isfinite(s) && s >= 0) return {};
      return "Value " + text + " is not a number of seconds from 0 up";
    },
    "SECONDS");

// The options bind to these references and are written during parsing, so o, ads and consent must
// outlive the parse. The two mode strings stay empty when their flag is absent, and main copies
// them into extra only when they are set.
void addGameFlags(CLI::App& app, sim::Options& o, std::string& ads, std::string& consent) {
  // Stored as text because extra holds strings: 2.5 becomes "2.500000", which the ad setup turns
  // back into a number.
  app.add_option_function<double>("--ad-auto-close", [&o](double s) { o.extra["ad-auto-close"] = std::to_string(s); },
                                  "Full-screen ads close by themselves this many seconds after they show")
      ->check(kSeconds);
  app.add_option("--data-dir", o.dataDir, "Where the save store lives (default: the XDG data directory)");
  app.add_option("--seed", o.seed, "Seed of the game's random numbers");
  app.add_option("--device-ram", o.deviceRamMB, "Device memory in MB the engine reports (default: this machine's)")
      ->check(CLI::Range(1, 1 << 30));
  app.add_flag("--offline", o.offline, "Start with no internet reachability");
  app.add_option("--content", o.contentDir, kContentHelp);
  app.add_option("--ads", ads, "The local ad network: fill, empty or fail")->check(CLI::IsMember({"fill", "empty", "fail"}));
  app.add_option("--consent", consent, "Consent: given (default) or required")->check(CLI::IsMember({"given", "required"}));
}

int validate(const std::string& contentDir) {
  sim::registerAllClasses();
  bw::Engine& e = bw::engine();
  // Both loads run before either result is tested, so one run reports the listing's and the
  // assets' problems together. Scenes are checked only when both succeeded.
  const bool listed = e.init(contentDir);
  // Every asset entry is checked here, not only those the scenes name.
  std::vector<std::string> assetErrors;
  const bool loaded = e.assets.load(contentDir, assetErrors);
  for (auto& err : assetErrors) bw::logError(err);
  if (!listed || !loaded) return 1;
  int bad = 0;
  for (int i = 0; i < static_cast<int>(e.director.scenes().size()); ++i) {
    std::vector<std::string> errors;
    // Errors are printed whether or not a blueprint comes back, but only a missing blueprint
    // counts the scene as bad. A bad scene does not stop the loop, so one run covers them all.
    auto bp = bw::buildBlueprint(e.director.fileOf(i), e.assets, errors);
    for (auto& err : errors) std::cout << err << '\n';
    if (!bp) ++bad;
    else std::cout << e.director.scenes()[static_cast<size_t>(i)] << ": ok\n";
  }
  // Every content file keeps the one layout, so that a diff shows the field that changed.
  for (const std::string& f : bw::contentJsonFiles(contentDir)) {
    std::string why;
    if (bw::jsonFileFormatted(f, why)) continue;
    std::cout << f << ": " << why << '\n';
    ++bad;
  }
  return bad ? 1 : 0;
}

// Rewrites the named content files (default: every one) in the content layout.
int formatFiles(const std::string& contentDir, std::vector<std::string> files) {
  if (files.empty()) files = bw::contentJsonFiles(contentDir);
  int bad = 0;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    // Binary mode keeps the bytes exact for the comparison below. The extra parentheses around the
    // first iterator stop the line from being parsed as a function declaration. The iterators read
    // the buffer directly and leave the stream's state alone, so in still tells whether the file
    // opened.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), why;
    std::string out = in ? bw::formatJson(text, why) : std::string();
    // Empty output stands for failure, whether in opening or in formatting, and the file is then
    // left untouched.
    if (out.empty()) {
      std::cout << f << ": " << (in ? why : "cannot be read") << '\n';
      ++bad;
    } else if (out != text) {
      // Opening for output truncates the file, which is why the whole text was read first. A file
      // already in the layout is not rewritten.
      std::ofstream(f, std::ios::binary) << out;
      std::cout << f << ": formatted\n";
    }
  }
  return bad ? 1 : 0;
}

// The window's own flags, besides the game's.
void addWindowFlags(CLI::App& app, window::Options& w, std::string& ads, std::string& consent) {
  addGameFlags(app, w.game, ads, consent);
  app.add_option("--script", w.script, "Run a script in the window, at real time");
  app.add_option("--record", w.record, "Write this session as a script");
  app.add_option("--bench-frames", w.benchFrames, "Draw N frames of the level and print frame timings");
  // Stores auto as -1 and a single digit as its value, so "3" gives 3. Anything else, such as "5"
  // or "10", throws, which CLI11 reports as a parse error.
  app.add_option_function<std::string>(
         "--quality",
         [&w](const std::string& q) {
           if (q == "auto") w.benchQuality = -1;
           else if (q.size() == 1 && q[0] >= '0' && q[0] <= '4') w.benchQuality = q[0] - '0';
           else throw CLI::ValidationError("--quality", "a level 0 to 4, or auto");
         },
         "With --bench-frames: the graphics quality, a level 0..4 or auto (default 1)");
  app.add_flag("--bench-drive", w.benchDrive,
               "With --bench-frames: skip the level's opening, start the engine and measure the frames from when the "
               "autopilot has the wheel and the driving controls show");
  app.add_flag("--bench-shading", w.benchShading,
               "With --bench-frames: also count each pass's fragment shader invocations (the rasteriser's pixel work, "
               "steady under load; the counting itself slows the frames)");
  // Reads a number, one character and a number: "1280x720" gives 1280, 'x' and 720. The width and
  // height are assigned only after every check has passed, so a rejected value leaves the
  // defaults.
  app.add_option_function<std::string>(
         "--size",
         [&w](const std::string& v) {
           int x = 0, y = 0;
           char sep = 0;
           std::istringstream in(v);
           if (!(in >> x >> sep >> y) || sep != 'x' || x < 64 || y < 64 || x > 8192 || y > 8192)
             throw CLI::ValidationError("--size", "WxH, each 64 to 8192");
           w.width = x;
           w.height = y;
         },
         "The window's size in pixels, WxH (default 1280x720)");
}

}  // namespace

int main(int argc, char** argv) {
#if defined(BUSWAY_PHYSICS_MODULE)
  // Set before any command runs, so that the path is known by the time physics is first needed.
  bw::setPhysicsModule(app::modulePath("busway-physics.so"));
#endif
  CLI::App app{"Busway: drive the bus, pick up the passengers.", "busway"};
  app.set_version_flag("--version", versionLine(), "Print the version and the commit it was built from");
  // Worked out at run time from the executable's place; it replaces the compiled-in default of
  // sim::Options for the window and the sim alike, and --content can still override it.
  const std::string contentDir = app::defaultContentDir();
  window::Options w;
  w.game.contentDir = contentDir;
  std::string ads, consent;
  // With a subcommand first, the window's flags and the subcommands the line
  // never names cannot be given: they are not built (building them was a good
  // part of a headless start).
  const std::string_view first = argc > 1 ? argv[1] : "";
  // With `busway --seed 3 sim` the first word is a flag, so everything is built and the parser
  // sorts it out.
  const bool everything = first != "sim" && first != "validate" && first != "fmt";
  // Searches the whole line, not just the first word: `busway fmt sim` builds both subcommands. A
  // word that merely matches a name costs only an unused subcommand.
  auto wanted = [&](std::string_view name) { return everything || std::find(argv + 1, argv + argc, name) != argv + argc; };
  if (everything) addWindowFlags(app, w, ads, consent);

  // Kept apart from w.game because the sim subcommand has its own copy of the game flags; what is
  // given to one does not reach the other.
  sim::Options s;
  s.contentDir = contentDir;
  std::string sAds, sConsent, levels;
  // Stays null when the subcommand is not built, as val and fmt do below, so each is tested before
  // parsed() is called.
  CLI::App* simCmd = nullptr;
  if (wanted("sim")) {
    simCmd = app.add_subcommand("sim", "Run the game headless from a script and print its event trace");
    addGameFlags(*simCmd, s, sAds, sConsent);
    simCmd->add_option("--script", s.script, "Script file, or - for standard input")->capture_default_str();
    simCmd->add_option("--fps", s.fps, "Frames per second of game time")->check(CLI::Range(1, 1000));
    // The value passed in is the flag's count and is ignored; the presence of the key turns
    // autoplay on.
    simCmd->add_flag("--autoplay", [&](int64_t) { s.extra["autoplay"] = "1"; }, "Play the whole game as a player would");
    simCmd->add_option("--levels", levels, "With --autoplay: the levels to play, for example 1-5");
  }
  std::string valContent = contentDir;
  CLI::App* val = nullptr;
  if (wanted("validate")) {
    val = app.add_subcommand("validate", "Check every scene file of the content");
    val->add_option("--content", valContent, kContentHelp);
  }
  std::string fmtContent = contentDir;
  std::vector<std::string> fmtFiles;
  CLI::App* fmt = nullptr;
  if (wanted("fmt")) {
    fmt = app.add_subcommand("fmt", "Rewrite content JSON files in the content layout");
    fmt->add_option("--content", fmtContent, kContentHelp);
    fmt->add_option("files", fmtFiles, "Files to rewrite (default: every .json file of the content)");
  }
  // The macro returns from main on a parse error and also after --help or --version, so nothing
  // below runs in those cases.
  CLI11_PARSE(app, argc, argv);

  if (val && val->parsed()) return validate(valContent);
  if (fmt && fmt->parsed()) return formatFiles(fmtContent, fmtFiles);
  if (simCmd && simCmd->parsed()) {
    // An option that was not given leaves no key in extra, so the code that reads it keeps its own
    // default.
    if (!sAds.empty()) s.extra["ads"] = sAds;
    if (!sConsent.empty()) s.extra["consent"] = sConsent;
    if (!levels.empty()) s.extra["levels"] = levels;
    return sim::runSim(s);
  }
  if (!ads.empty()) w.game.extra["ads"] = ads;
  if (!consent.empty()) w.game.extra["consent"] = consent;
  // Reached only when no subcommand was parsed, which makes the window the default.
  return openWindow(w);
}
