// The browser's host: the page's animation frame steps the session.
#pragma once
#include <memory>

#include "app/window.h"

namespace window {
class Window;
class Session;
}  // namespace window

namespace window::web {
using Starter = std::unique_ptr<Session> (*)(Window&, const Options&, int&);
// Starts the session and hands it to the browser's frame loop; returns at once
// (the page lives on), or with the exit code when the session cannot start.
int run(const Options& o, Starter start);
}  // namespace window::web
