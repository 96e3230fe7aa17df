#include "app/paths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace app {
namespace {

fs::path executableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

// A build folder holds CMake's cache; the checkout's content is then found by
// the path from the build folder to it, recorded relative at configure time.
bool inBuildFolder(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / "CMakeCache.txt", ec);
}

}  // namespace

std::string defaultContentDir() {
#ifdef __EMSCRIPTEN__
  // The browser's content sits at a fixed place in its preloaded file system.
  return BUSWAY_CONTENT_DIR;
#endif
  fs::path dir = executableDir();
#ifdef BUSWAY_BUILD_CONTENT
  if (inBuildFolder(dir)) return (dir / BUSWAY_BUILD_CONTENT).lexically_normal().string();
#endif
  return (dir.parent_path() / "share/busway").string();
}

std::string modulePath(const std::string& file) {
  fs::path dir = executableDir();
  if (inBuildFolder(dir)) return (dir / file).string();
  return (dir.parent_path() / "lib/busway" / file).string();
}

std::string windowModulePath() { return modulePath("busway-window.so"); }

}  // namespace app
