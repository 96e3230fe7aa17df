#include "app/heap_probe.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The sanitizers bring their own malloc and operator new and abort at start-up
// when another one stands in front of theirs: there the probe steps aside and
// counts nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BUSWAY_HEAP_PROBE 0
#else
#define BUSWAY_HEAP_PROBE 1
#endif

namespace {
thread_local long allocations = 0;
thread_local long gameAllocations = 0;
}  // namespace

#if BUSWAY_HEAP_PROBE
// Counting malloc itself sees every allocation: operator new, the widget
// library and the GL driver all go through it.
extern "C" void* __libc_malloc(std::size_t n);

extern "C" void* malloc(std::size_t n) {
  ++allocations;
  return __libc_malloc(n);
}

// The driver is C; C++ allocations on the main thread are the game's (and
// the standard library's on its behalf). Deletes stay the default: free.
void* operator new(std::size_t n) {
  ++gameAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
#endif

namespace window {
long threadAllocations() { return allocations; }
long threadGameAllocations() { return gameAllocations; }
void* widgetAlloc(unsigned long size, void*) {
  if (BUSWAY_HEAP_PROBE) ++gameAllocations;
  return std::malloc(size);
}
void widgetFree(void* p, void*) { std::free(p); }
}  // namespace window
