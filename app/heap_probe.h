#pragma once
// Heap allocations made by the calling thread so far: the bench checks that a
// steady frame allocates nothing in the game's own code. In a sanitized build
// the probe steps aside and both counts stay 0.
namespace window {
// Every malloc, the GL driver's included.
long threadAllocations();
// The game's own: C++ allocations and the widget library's.
long threadGameAllocations();
// Allocator for the widget library, counted as the game's.
void* widgetAlloc(unsigned long size, void* user);
void widgetFree(void* p, void* user);
}  // namespace window
