#include "app/paths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace app {
namespace {

// Where the executable is and whether that is a build folder, asked of the
// system once: every path below starts from there.
struct Place {
  fs::path dir;
  bool buildFolder = false;
};

const Place& executablePlace() {
  static const Place place = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    Place p{ec ? fs::current_path(ec) : exe.parent_path()};
    // A build folder holds CMake's cache; the checkout's content is then found by
    // the path from the build folder to it, recorded relative at configure time.
    p.buildFolder = fs::exists(p.dir / "CMakeCache.txt", ec);
    return p;
  }();
  return place;
}

}  // namespace

std::string defaultContentDir() {
#ifdef __EMSCRIPTEN__
  // The browser's content sits at a fixed place in its preloaded file system.
  return BUSWAY_CONTENT_DIR;
#endif
  const Place& p = executablePlace();
#ifdef BUSWAY_BUILD_CONTENT
  if (p.buildFolder) return (p.dir / BUSWAY_BUILD_CONTENT).lexically_normal().string();
#endif
  return (p.dir.parent_path() / "share/busway").string();
}

std::string modulePath(const std::string& file) {
  const Place& p = executablePlace();
  if (p.buildFolder) return (p.dir / file).string();
  return (p.dir.parent_path() / "lib/busway" / file).string();
}

std::string windowModulePath() { return modulePath("busway-window.so"); }

}  // namespace app
