// disp32ShowInit / ShowData / ShowEnd: rows of buffer pixels drawn into a rectangle of a
// device context, each batch below the previous one; and disp32PalDuplicate.
#include "buffer_table.h"
#include "pixels.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// nRowsDone counts the rows handed in so far, drawn or clipped, and so places the next batch below
// them.
struct Session {
  HDC hdc;
  int nBits;
  RECT rc;
  int nRowsDone;
};

// Sessions by handle. Handles count up and are never reused while the process lives, so
// a handle that was ended is recognised rather than mistaken for a newer session.
struct Sessions {
  std::mutex lock;
  std::map<HDISP32, Session> open;
  HDISP32 nNext = 1;
};

Sessions& TheSessions() {
  static Sessions s;
  return s;
}

bool IsDisplayDepth(int nBits) {
  return nBits == 1 || nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
}

// One row of buffer pixels as a DIB row: blue, green, red.
void ToBgr(const uint8_t* from, int nBits, int w, uint8_t* to) {
  switch (nBits) {
    case 1:
      for (int x = 0; x < w; ++x, to += 3) {
        // No palette is consulted here: a set bit is white and a clear one black.
        to[0] = to[1] = to[2] = q32::GetBit(from, static_cast<size_t>(x)) ? 255 : 0;
      }
      break;
    case 8:
      for (int x = 0; x < w; ++x, to += 3) to[0] = to[1] = to[2] = from[x];
      break;
    case 16:
      for (int x = 0; x < w; ++x, from += 2, to += 3) {
        const uint16_t v = q32::Load16(from);
        // Blue sits in the low five bits and goes first in a DIB pixel.
        to[0] = q32::Expand5(v & 31);
        to[1] = q32::Expand5((v >> 5) & 31);
        to[2] = q32::Expand5((v >> 10) & 31);
      }
      break;
    // 24 and 32 bits differ only in the step; the fourth byte of a 32-bit pixel is skipped.
    default: {
      const int step = nBits / 8;
      for (int x = 0; x < w; ++x, from += step, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
  }
}

}  // namespace

extern "C" int disp32ShowInit(HDISP32* phDisp, HDC hdc, int nBits, RECT rc, int, int, int) {
  if (!phDisp) return 0;
  *phDisp = 0;
  if (!hdc || !IsDisplayDepth(nBits)) return 0;
  Sessions& s = TheSessions();
  std::lock_guard<std::mutex> guard(s.lock);
  // Counting starts at 1, so the 0 stored on a refused call is not the first session's handle.
  const HDISP32 h = s.nNext++;
  s.open[h] = Session{hdc, nBits, rc, 0};
  *phDisp = h;
  return 1;
}

// Works on a copy of the session, so the lock is not held while converting and drawing.
extern "C" int disp32ShowData(HDISP32 hDisp, const void* pMem, int, int, int nRows,
                              int nBytesPerRow) {
  Session session;
  {
    Sessions& s = TheSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.open.find(hDisp);
    if (it == s.open.end()) return 0;
    session = it->second;
    if (!pMem || nRows < 0 || nBytesPerRow < 0) return 0;
    // The rows are claimed before drawing, so they count even if drawing fails. The copy keeps the
    // old count, which is where this batch starts.
    it->second.nRowsDone += nRows;
  }
  const int rcW = std::max<int>(session.rc.right - session.rc.left, 0);
  const int rcH = std::max<int>(session.rc.bottom - session.rc.top, 0);
  // Derived from the bytes given: 32 bytes at 24 bits hold 256 / 24 = 10 pixels, and the 2 left
  // over are ignored. The 64-bit product keeps the multiplication by 8 from overflowing.
  const int pixelsPerRow =
      static_cast<int>(static_cast<int64_t>(nBytesPerRow) * 8 / session.nBits);
  const int w = std::min(pixelsPerRow, rcW);
  // With a rectangle 100 high and 90 rows done, a batch of 20 draws 10. Once the rectangle is full
  // the difference is 0 or less and nothing is drawn.
  const int rows = std::clamp(rcH - session.nRowsDone, 0, nRows);
  // A batch that is wholly clipped still counts as success.
  if (w == 0 || rows == 0) return 1;

  // Bottom-up, the orientation every device handles alike.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> dib;
  try {
    dib.resize(stride * rows);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const auto* mem = static_cast<const uint8_t*>(pMem);
  // The first source row goes to the last DIB row. DIB rows are padded to 4 bytes, so 5 pixels
  // take 16 bytes, not 15.
  for (int r = 0; r < rows; ++r) {
    ToBgr(mem + static_cast<size_t>(nBytesPerRow) * r, session.nBits, w,
          dib.data() + stride * (rows - 1 - r));
  }
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = rows;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  const int drawn = SetDIBitsToDevice(session.hdc, session.rc.left,
                                      session.rc.top + session.nRowsDone, w, rows, 0, 0, 0,
                                      rows, dib.data(), &bmi, DIB_RGB_COLORS);
  return drawn > 0 ? 1 : 0;
}

// Ending a session twice returns 0 the second time, since its entry is gone.
extern "C" int disp32ShowEnd(HDISP32 hDisp) {
  Sessions& s = TheSessions();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.open.erase(hDisp) ? 1 : 0;
}

extern "C" HPALETTE disp32PalDuplicate(HPALETTE hPal) {
  if (!hPal || GetObjectType(hPal) != OBJ_PAL) return nullptr;
  // Without an output array this call returns just the number of entries.
  const UINT n = GetPaletteEntries(hPal, 0, 0, nullptr);
  if (n == 0 || n > 256) return nullptr;
  // LOGPALETTE declares a single entry; the 255 after it make room for the 256 allowed above.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[255];
  } pal;
  pal.head.palVersion = 0x300;
  pal.head.palNumEntries = static_cast<WORD>(n);
  if (GetPaletteEntries(hPal, 0, n, pal.head.palPalEntry) != n) return nullptr;
  // The copy is a separate GDI object, which the caller has to delete.
  return CreatePalette(&pal.head);
}
