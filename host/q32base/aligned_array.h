// Internal to q32Base: zeroed, 16-byte aligned scratch for the vector loops.
#pragma once
#include <malloc.h>

#include <cstddef>
#include <cstring>

namespace q32 {

// n elements and 16 zero bytes after them, so a loop may read one vector past the end;
// get() is null when the memory could not be had.
template <typename T>
class AlignedArray {
 public:
  explicit AlignedArray(size_t n)
      : m_p(static_cast<T*>(_aligned_malloc(n * sizeof(T) + 16, 16))) {
    if (m_p) std::memset(m_p, 0, n * sizeof(T) + 16);
  }
  ~AlignedArray() { _aligned_free(m_p); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p;
};

}  // namespace q32
