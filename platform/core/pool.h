// Memory for scene objects and components. They come and go by the scene, so
// their blocks are carved from large slabs and kept on free lists by size: a
// scene loads into neighbouring memory, and a clear of many thousands costs
// no merging of freed blocks. Slabs are never given back; a freed block is
// reused by the next object of its size.
#pragma once
#include <cstddef>
#include <vector>

namespace bw {

void* poolAllocate(std::size_t bytes);
// bytes: what was asked of poolAllocate for this block.
void poolFree(void* p, std::size_t bytes) noexcept;

// For the small arrays each object carries (its components, its children).
template <class T> struct PoolAllocator {
  static_assert(alignof(T) <= 16, "pool blocks are aligned to 16 bytes");
  using value_type = T;
  PoolAllocator() = default;
  template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(poolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { poolFree(p, n * sizeof(T)); }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};
template <class T> using PoolVector = std::vector<T, PoolAllocator<T>>;

}  // namespace bw
