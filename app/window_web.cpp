// Only the browser build has this host; the desktop's is the loop in window.cpp.
#ifdef __EMSCRIPTEN__
#include "app/window_web.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cstdio>

#include "app/window_context.h"
#include "app/window_frame.h"

namespace window::web {

namespace {

// Lives as long as the page does.
struct Host {
  Window win;
  std::unique_ptr<Session> session;
  long long saved = 0;  // what the save files looked like at the last sync
};

// The page's persistent storage (IndexedDB under the save folder) is written
// by a sync the page runs in the background; see web/index.html.
void sync() { EM_ASM({ if (Module.bwSync) Module.bwSync(); }); }

// The save files' size and time together: it changes whenever a save reaches them.
long long saveFilesStamp(const Session& s) {
  long long stamp = 0;
  const std::string& path = s.store().path();
  for (const char* suffix : {"", "-journal", "-wal"}) {
    struct stat st {};
    if (stat((path + suffix).c_str(), &st) == 0)
      stamp = stamp * 31 + static_cast<long long>(st.st_size) * 1000003 + st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
  }
  return stamp;
}

void frame(void* arg) {
  auto* h = static_cast<Host*>(arg);
  if (!h->session) return;
  bool more = h->session->step();
  if (long long stamp = saveFilesStamp(*h->session); stamp != h->saved) {
    h->saved = stamp;
    sync();
  }
  if (more) return;
  h->session->finish();
  int code = h->session->exitCode();
  h->session.reset();
  sync();
  emscripten_cancel_main_loop();
  std::fprintf(stderr, "busway: exit code %d\n", code);
}

// A hidden page gets no animation frames: the game goes to the background
// (and saves) right here, and the save goes to storage before the tab may close.
EM_BOOL visibility(int, const EmscriptenVisibilityChangeEvent* e, void* arg) {
  auto* h = static_cast<Host*>(arg);
  if (!h->session) return EM_FALSE;
  h->session->setBackground(e->hidden);
  if (e->hidden) {
    h->saved = saveFilesStamp(*h->session);
    sync();
  }
  return EM_FALSE;
}

}  // namespace

int run(const Options& o, Starter start) {
  auto* h = new Host;
  int code = 0;
  h->session = start(h->win, o, code);
  if (!h->session) {
    delete h;
    std::fprintf(stderr, "busway: exit code %d\n", code);
    return code;
  }
  h->saved = saveFilesStamp(*h->session);
  emscripten_set_visibilitychange_callback(h, EM_FALSE, visibility);
  // The browser's animation frame; a bench runs as fast as the page is given frames.
  emscripten_set_main_loop_arg(frame, h, 0, EM_FALSE);
  return 0;
}

}  // namespace window::web
#endif
