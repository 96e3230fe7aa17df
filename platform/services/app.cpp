#include "platform/services/app.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <string>

#include "platform/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

extern char** environ;

namespace bw {

void AppServices::quit() {
  quit_ = true;
  trace("quit", "");
}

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

namespace {
// Far above any real store or policy address, far below what the kernel
// takes as one argument.
constexpr size_t kMaxLinkBytes = 8192;

// The opener by absolute path, found before forking: the child may only call
// what is safe between fork and exec.
std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// Starts the opener as a grandchild: the middle process exits at once and is
// reaped here, so the opener belongs to init and never lingers as our zombie,
// however long the browser it starts keeps it running. Empty on success,
// else why it could not start.
std::string startDetached(const std::string& program, const std::string& arg) {
  std::string prog = program, a = arg;
  char* argv[] = {prog.data(), a.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t middle = ::fork();
  if (middle < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    if (devNull >= 0) ::close(devNull);
    return std::strerror(err);
  }
  if (middle == 0) {
    ::close(report[0]);
    pid_t opener = ::fork();
    if (opener == 0) {
      ::setsid();
      // Whatever the browser prints must not land in the game's trace.
      if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
      }
      ::execve(prog.c_str(), argv, environ);
    }
    if (opener <= 0) {
      int err = errno;
      (void)!::write(report[1], &err, sizeof err);
    }
    ::_exit(opener == 0 ? 127 : 0);
  }
  ::close(report[1]);
  if (devNull >= 0) ::close(devNull);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Closed by exec (success) or carrying the errno of a failed fork or exec.
  int err = 0;
  ssize_t got;
  while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return got == static_cast<ssize_t>(sizeof err) ? std::strerror(err) : std::string();
}
}  // namespace

bool AppServices::openLink(std::string_view url) {
  if (url.size() > kMaxLinkBytes) {
    logError("refused to open a link of " + std::to_string(url.size()) + " bytes: addresses longer than " +
             std::to_string(kMaxLinkBytes) + " bytes are not opened");
    return false;
  }
  if (!isWebLink(url)) {
    logError("refused to open \"" + std::string(url) + "\": only http and https addresses are opened");
    return false;
  }
  trace("link", url);
  if (!openForReal_) return true;
#ifdef __EMSCRIPTEN__
  // In a browser: a new tab, which learns nothing of the game's page.
  std::string tab(url);
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, tab.c_str());
  return true;
#endif
  // The opener gets the address as its one argument: no shell ever parses it.
  std::string u(url);
  std::string opener = findOnPath("xdg-open");
  if (opener.empty()) {
    logError("no desktop opener (xdg-open on PATH) to open " + u);
    return false;
  }
  if (std::string why = startDetached(opener, u); !why.empty()) {
    logError("the desktop opener " + opener + " could not start (" + why + ") to open " + u);
    return false;
  }
  return true;
}

int systemMemoryMB() {
#ifdef __EMSCRIPTEN__
  // The browser's own figure, in whole gigabytes where it gives one (else a phone's 2 GB).
  return EM_ASM_INT({ return Math.round((navigator.deviceMemory || 2) * 1024); });
#else
  // /proc/meminfo's MemTotal, without opening and parsing the file.
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<int>(static_cast<unsigned long long>(info.totalram) * info.mem_unit / (1024 * 1024));
#endif
}

int AppServices::deviceMemoryMB() const { return memoryOverride_ > 0 ? memoryOverride_ : systemMemoryMB(); }

}  // namespace bw
