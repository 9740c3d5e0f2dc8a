// Scratch memory of the composition routines: row, column and candidate memory that
// lives for one call and is freed by its owner's destructor on every path.
#pragma once
#include <windows.h>

#include <cstddef>

class CScratch {
 public:
  // Data() is null when the memory is not available, a size beyond what a 32-bit
  // process can hold included; the caller reports that.
  explicit CScratch(unsigned long long cb);
  ~CScratch();
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  BYTE* Data() const { return m_p; }

 private:
  BYTE* m_p = nullptr;
};
