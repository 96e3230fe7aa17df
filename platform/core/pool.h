// Memory for scene objects and components. They come and go by the scene, so
// their blocks are carved from large slabs and kept on free lists by size: a
// scene loads into neighbouring memory, and a clear of many thousands costs
// no merging of freed blocks. Slabs are never given back; a freed block is
// reused by the next object of its size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace bw {

void* poolAllocate(std::size_t bytes);
// bytes: what was asked of poolAllocate for this block.
void poolFree(void* p, std::size_t bytes) noexcept;

// An array of pointer-sized elements that holds a single element in place of
// its block pointer: most objects have one component and no children, so a
// pass over many objects reads no second block for them.
template <class T> class SlimVector {
  static_assert(sizeof(T) == sizeof(void*) && alignof(T) == alignof(void*));

 public:
  SlimVector() noexcept {}
  ~SlimVector() {
    clear();
    if (cap_ > 1) poolFree(many_, cap_ * sizeof(T));
  }
  SlimVector(const SlimVector&) = delete;
  SlimVector& operator=(const SlimVector&) = delete;

  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }

  void push_back(T v) {
    if (size_ == 0 && cap_ == 0) cap_ = 1;  // the place of the pointer holds it
    else if (size_ == cap_) grow();
    new (data() + size_) T(std::move(v));
    ++size_;
  }
  // Removes the element at `at`, keeping the order of the rest.
  T* erase(T* at) {
    T* e = end();
    for (T* p = at; p + 1 < e; ++p) *p = std::move(p[1]);
    e[-1].~T();
    --size_;
    return at;
  }
  // Removes every element for which pred is true, keeping the order of the rest.
  template <class P> void eraseIf(P pred) {
    T* d = data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i)
      if (!pred(d[i])) {
        if (kept != i) d[kept] = std::move(d[i]);
        ++kept;
      }
    for (std::size_t i = kept; i < size_; ++i) d[i].~T();
    size_ = static_cast<uint32_t>(kept);
  }
  void clear() {
    T* d = data();
    for (std::size_t i = 0; i < size_; ++i) d[i].~T();
    size_ = 0;
  }

 private:
  T* data() { return cap_ > 1 ? many_ : &one_; }
  const T* data() const { return cap_ > 1 ? many_ : &one_; }
  void grow() {
    const uint32_t cap = cap_ > 1 ? cap_ * 2 : 4;
    T* block = static_cast<T*>(poolAllocate(cap * sizeof(T)));
    T* old = data();
    for (std::size_t i = 0; i < size_; ++i) {
      new (block + i) T(std::move(old[i]));
      old[i].~T();
    }
    if (cap_ > 1) poolFree(many_, cap_ * sizeof(T));
    many_ = block;
    cap_ = cap;
  }
  union {
    T one_;  // while cap_ <= 1
    T* many_;
  };
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace bw
