// The browser build counts no allocations: its allocator cannot be wrapped
// the way the desktop's C library allows. The bench reports zeros there.
#include "app/heap_probe.h"

#include <cstdlib>

namespace window {
long threadAllocations() { return 0; }
long threadGameAllocations() { return 0; }
void* widgetAlloc(unsigned long size, void*) { return std::malloc(size); }
void widgetFree(void* p, void*) { std::free(p); }
}  // namespace window
