#include "platform/core/pool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace bw {
namespace {

// Under the sanitizers each block is the general heap's, so that a use after
// free is still caught.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGrain = 16;      // every block aligned for any fundamental type
constexpr std::size_t kLargest = 1024;  // larger blocks are rare and go to the general heap
constexpr std::size_t kSlab = 2u << 20;
constexpr std::size_t kLine = 64;

struct FreeBlock {
  FreeBlock* next;
};

// One per thread, so that no block takes a lock; a block freed on another
// thread than its own joins that thread's lists, which is safe as slabs stay.
struct Arena {
  FreeBlock* free[kLargest / kGrain] = {};
  char* next = nullptr;
  char* end = nullptr;
};
thread_local Arena arena;

char* newSlab() {
  static std::mutex mu;
  static auto* slabs = new std::vector<void*>;  // kept to the end, like the slabs
  void* s = std::aligned_alloc(kSlab, kSlab);
  if (!s) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  // One page-table entry per slab: a pass over a large scene misses the
  // translation cache far less.
  madvise(s, kSlab, MADV_HUGEPAGE);
#endif
  std::lock_guard lock(mu);
  slabs->push_back(s);
  return static_cast<char*>(s);
}

std::size_t sizeClass(std::size_t bytes) { return (bytes ? bytes + kGrain - 1 : kGrain) / kGrain; }

}  // namespace

void* poolAllocate(std::size_t bytes) {
  if (!kPooled || bytes > kLargest) return ::operator new(bytes);
  const std::size_t cls = sizeClass(bytes);
  Arena& a = arena;
  if (FreeBlock* b = a.free[cls - 1]) {
    a.free[cls - 1] = b->next;
    return b;
  }
  const std::size_t size = cls * kGrain;
  // A block of a cache line or more starts on a line, so that an object's
  // first line holds what a pass over many of them reads; the gap before it
  // serves a smaller size.
  std::size_t gap = size >= kLine ? (kLine - reinterpret_cast<std::uintptr_t>(a.next) % kLine) % kLine : 0;
  if (static_cast<std::size_t>(a.end - a.next) < gap + size) {  // the rest of a slab is left
    a.next = newSlab();
    a.end = a.next + kSlab;
    gap = 0;
  }
  if (gap) {
    poolFree(a.next, gap);
    a.next += gap;
  }
  void* p = a.next;
  a.next += size;
  return p;
}

void poolFree(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (!kPooled || bytes > kLargest) {
    ::operator delete(p);
    return;
  }
  const std::size_t cls = sizeClass(bytes);
  Arena& a = arena;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = a.free[cls - 1];
  a.free[cls - 1] = b;
}

}  // namespace bw
