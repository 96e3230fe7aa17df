/*
 * Covers what the app asks of the desktop: quitting, opening web links and reading the memory
 * size. A link must pass isWebLink before it is traced, and it reaches the desktop's opener only
 * when real opening is switched on.
 */
#include "platform/app.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "platform/log.h"

extern char** environ;

namespace bw {

void AppServices::quit() {
  quit_ = true;
  trace("quit", "");
}

// The scheme must be lowercase. An address with nothing after it, or with spaces or control
// characters anywhere, is refused.
bool isWebLink(std::string_view url) {
  std::string_view rest;
  if (url.rfind("https://", 0) == 0) rest = url.substr(8);
  else if (url.rfind("http://", 0) == 0) rest = url.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/' || rest.front() == '-') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool AppServices::openLink(std::string_view url) {
  if (!isWebLink(url)) {
    logError("refused to open \"" + std::string(url) + "\": only http and https addresses are opened");
    return false;
  }
  trace("link", url);
  // Otherwise the trace alone counts as success.
  if (!openForReal_) return true;
  // The opener gets the address as its one argument: no shell ever parses it.
  std::string u(url);
  char opener[] = "xdg-open";
  char* argv[] = {opener, u.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    logError("no desktop opener (xdg-open) to open " + u);
    return false;
  }
  // Reaped later by no one would leave a zombie; the opener returns quickly.
  int status;
  waitpid(pid, &status, WNOHANG);
  return true;
}

int systemMemoryMB() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long kb = 0;
  while (in >> key >> kb) {
    if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    // Skips the unit after the number, so the next read starts at a key.
    in.ignore(256, '\n');
  }
  // Zero means the size could not be read.
  return 0;
}

int AppServices::deviceMemoryMB() const { return memoryOverride_ > 0 ? memoryOverride_ : systemMemoryMB(); }

}  // namespace bw
