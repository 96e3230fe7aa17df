// Where the game's own files are, found from the executable's own place, so
// that an installed game and one in its build folder both run with no flag.
#pragma once
#include <string>

namespace app {
// <prefix>/share/busway beside an installed <prefix>/bin/busway; in a build
// folder, the checkout's content/.
std::string defaultContentDir();
// The window module: <prefix>/lib/busway/busway-window.so, or beside the
// executable in a build folder.
std::string windowModulePath();
// A module of the game's (busway-physics.so): <prefix>/lib/busway/FILE, or beside the executable.
std::string modulePath(const std::string& file);
}  // namespace app
