// Internal to q32File: reads of fixed-size fields from a file held in memory, each checked
// against the real size, and writes of little-endian fields into a growing byte vector.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qf {

class Bytes {
 public:
  Bytes() = default;
  Bytes(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}

  size_t size() const { return m_n; }
  const uint8_t* data() const { return m_p; }
  // True when [offset, offset + count) lies inside, without overflow.
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= m_n && count <= m_n - offset;
  }
  // The sub-range, or an empty view when it does not lie inside.
  Bytes Sub(uint64_t offset, uint64_t count) const {
    return Has(offset, count) ? Bytes(m_p + offset, static_cast<size_t>(count)) : Bytes();
  }
  bool U8(uint64_t off, uint32_t& v) const {
    if (!Has(off, 1)) return false;
    v = m_p[off];
    return true;
  }
  bool U16(uint64_t off, uint32_t& v, bool bBig = false) const {
    if (!Has(off, 2)) return false;
    const uint8_t* p = m_p + off;
    v = bBig ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    return true;
  }
  bool U32(uint64_t off, uint32_t& v, bool bBig = false) const {
    if (!Has(off, 4)) return false;
    const uint8_t* p = m_p + off;
    v = bBig ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
             : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    return true;
  }
  bool Equals(uint64_t off, const void* pText, size_t n) const {
    return Has(off, n) && std::memcmp(m_p + off, pText, n) == 0;
  }

 private:
  const uint8_t* m_p = nullptr;
  size_t m_n = 0;
};

inline void PutU32(std::vector<uint8_t>& out, size_t off, uint32_t v) {
  out[off] = static_cast<uint8_t>(v);
  out[off + 1] = static_cast<uint8_t>(v >> 8);
  out[off + 2] = static_cast<uint8_t>(v >> 16);
  out[off + 3] = static_cast<uint8_t>(v >> 24);
}
inline void PutU16(std::vector<uint8_t>& out, size_t off, uint32_t v) {
  out[off] = static_cast<uint8_t>(v);
  out[off + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace qf
