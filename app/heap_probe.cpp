#include "app/heap_probe.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// Counting malloc itself sees every allocation: operator new, the widget
// library and the GL driver all go through it.
extern "C" void* __libc_malloc(std::size_t n);

namespace {
thread_local long allocations = 0;
thread_local long gameAllocations = 0;
}  // namespace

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

namespace window {
long threadAllocations() { return allocations; }
long threadGameAllocations() { return gameAllocations; }
void* widgetAlloc(unsigned long size, void*) {
  ++gameAllocations;
  return std::malloc(size);
}
void widgetFree(void* p, void*) { std::free(p); }
}  // namespace window
