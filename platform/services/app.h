// Application services: quitting, web links, reachability, device memory.
#pragma once
#include <string>
#include <string_view>

namespace bw {

class AppServices {
 public:
  void quit();
  bool quitRequested() const { return quit_; }

  // Opens an http or https address of at most 8192 bytes in the desktop's
  // browser; anything else is refused with an error line saying why. Never
  // goes through a shell, and the opener is never left as a zombie.
  bool openLink(std::string_view url);
  // Tests and the runner record links instead of opening them.
  void setLinksOpenForReal(bool on) { openForReal_ = on; }

  bool internetReachable() const { return online_; }
  void setInternetReachable(bool on) { online_ = on; }

  int deviceMemoryMB() const;
  void setDeviceMemoryMB(int mb) { memoryOverride_ = mb; }

  void reset() { *this = AppServices(); }

 private:
  bool quit_ = false;
  bool openForReal_ = false;
  bool online_ = true;
  int memoryOverride_ = 0;
};

// http:// or https:// with a host and no control characters or spaces.
bool isWebLink(std::string_view url);
// Total memory of this machine in MB.
int systemMemoryMB();

}  // namespace bw
