// The wallpaper object: starting values, the wallpaper path, attaching and releasing the
// source, the host's layout block and buffer handles that may be stale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "q32base_testing.h"
#include "q32file.h"
#include "support/bmpfile.h"
#include "support/palette.h"
#include "testenv.h"
#include "wallpaper/wallpaper.h"
#include "wallrules/folder_choice.h"

namespace {

using support::MakePalette;
using support::PaletteAlive;

// Shared fixture for the tests of the wallpaper object. Each test body builds its own objects and
// releases the buffers it made for the host. What is left over is counted once the body has ended.
class WallPaperObjectTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone, so a buffer that a CWallPaper destructor
  // should have released is counted here as well.
  void TearDown() override { EXPECT_EQ(q32TestLiveBuffers(), 0); }
};

// The pixels are left unfilled: these tests look at handles, ownership and colour type.
HBUF32 NewBuffer(int nBits, int w = 4, int h = 3) {
  HBUF32 hBuf = 0;
  buf32Alloc(&hBuf, nBits, w, h, 0, 0);
  return hBuf;
}

TEST_F(WallPaperObjectTest, NewObjectHoldsTheStartingSettings) {
  const CWallPaper wall;
  EXPECT_EQ(wall.m_nMode, WPMODE_CENTER);
  EXPECT_EQ(wall.m_bFit, 0);
  EXPECT_EQ(wall.m_wFlip, 0u);
  EXPECT_EQ(wall.m_nOffsetX, 0);
  EXPECT_EQ(wall.m_nOffsetY, 0);
  EXPECT_EQ(wall.m_bOnScreen, 1);
  // Expected colours and screen size are asked of the system, so the test holds on a desktop with
  // any settings.
  EXPECT_EQ(wall.m_crDesktop, GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(wall.m_crBackground, GetSysColor(COLOR_BACKGROUND));
  EXPECT_EQ(wall.m_cxScreen, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(wall.m_cyScreen, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(wall.m_clrBoxes.GetColor(), 0xFF0000u);
  EXPECT_EQ(wall.m_hSource, 0u);
  EXPECT_EQ(wall.m_hPattern, 0u);
  EXPECT_EQ(wall.m_cxTile, 0);
  EXPECT_EQ(wall.m_pDlgWnd, nullptr);
  EXPECT_STREQ(wall.m_szWallPath, "");
  EXPECT_STREQ(wall.m_szName, "");
  const BYTE abZero[8] = {};
  EXPECT_EQ(std::memcmp(wall.m_abPattern, abZero, 8), 0);
}

TEST_F(WallPaperObjectTest, WallPathIsDirectoryBackslashName) {
  const std::string dir200(200, 'd');
  struct Case {
    const char* pszCase;
    std::string dir;
    std::string name;
    int nResult;
    std::string path;
  } cases[] = {
      {"plain", "C:\\WINDOWS", "wall.bmp", 1, "C:\\WINDOWS\\wall.bmp"},
      // The separator is always added.
      {"root directory", "C:\\", "wall.bmp", 1, "C:\\\\wall.bmp"},
      {"empty name", "C:\\WINDOWS", "", 1, "C:\\WINDOWS\\"},
      // 259 characters and the NUL fill the 260 exactly; one more does not fit.
      {"fits exactly", dir200, std::string(58, 'n'), 1, dir200 + "\\" + std::string(58, 'n')},
      {"one too long", dir200, std::string(59, 'n'), 0, ""},
      {"far too long", dir200, std::string(5000, 'n'), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    // The 16 spare bytes keep an overrun inside the test's own memory, where the check of index
    // 260 can see it.
    char szOut[MAX_PATH + 16];
    // The non-zero fill makes a missing terminator show, and in the refused cases proves that the
    // empty string was really written.
    std::memset(szOut, 'x', sizeof szOut);
    EXPECT_EQ(wallrules::BuildWallPath(szOut, c.dir.c_str(), c.name.c_str()), c.nResult);
    EXPECT_EQ(std::string(szOut), c.path);
    EXPECT_EQ(szOut[MAX_PATH], 'x') << "wrote past 260 characters";
  }
  // A null name is refused, unlike the empty name above, which gives the directory with its
  // backslash. The "x" shows that a refusal clears the output.
  char szOut[MAX_PATH] = "x";
  EXPECT_EQ(wallrules::BuildWallPath(szOut, "C:\\WINDOWS", nullptr), 0);
  EXPECT_STREQ(szOut, "");
}

TEST_F(WallPaperObjectTest, AttachBufferTakesThePathColourTypeAndSystemColours) {
  HBUF32 hBuf = NewBuffer(8);
  HPALETTE hPal = MakePalette(16);
  {
    // The inner scope ends the object's life before the host's handles are checked, so the
    // destructor as well as Reset must leave them alone.
    CWallPaper wall;
    wall.m_crDesktop = 0x111111;
    wall.m_crBackground = 0x222222;
    wall.m_crPattern = 0x333333;
    ASSERT_EQ(wall.AttachBuffer("wall.bmp", hBuf, hPal), 1);
    EXPECT_EQ(std::string(wall.m_szWallPath), testenv::WindowsDir() + "\\wall.bmp");
    EXPECT_EQ(wall.m_hSource, hBuf);
    EXPECT_EQ(wall.m_hPalette, hPal);
    // A source handed in by the host is marked as not owned; the owned case, where Reset does
    // release, has its own test below.
    EXPECT_EQ(wall.m_bOwnSource, 0);
    EXPECT_EQ(wall.m_nColorType, CT_8BIT_PAL16);
    // A colour chosen for an earlier image is dropped.
    EXPECT_EQ(wall.m_crDesktop, GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(wall.m_crBackground, GetSysColor(COLOR_BACKGROUND));
    EXPECT_EQ(wall.m_crPattern, GetSysColor(COLOR_WINDOWTEXT));
    wall.Reset();
    EXPECT_STREQ(wall.m_szWallPath, "");
    EXPECT_EQ(wall.m_hSource, 0u);
    EXPECT_EQ(wall.m_hPalette, nullptr);
  }
  // The host's buffer and palette are used and forgotten.
  EXPECT_TRUE(buf32GetInfo(hBuf, nullptr));
  EXPECT_TRUE(PaletteAlive(hPal));
  spyBuf32FreeRel(hBuf);
  DeleteObject(hPal);
}

TEST_F(WallPaperObjectTest, AttachBufferRefusesANameThatDoesNotFitBesideTheWindowsDirectory) {
  // Room for the name is 260 less the NUL, the directory and the separator. For a directory of 10
  // characters that is 260 - 1 - 11 = 248, and 10 + 1 + 248 makes 259 plus the NUL.
  const size_t nRoom = MAX_PATH - 1 - (testenv::WindowsDir().size() + 1);
  HBUF32 hBuf = NewBuffer(24);
  {
    CWallPaper wall;
    const std::string fits(nRoom, 'n');
    ASSERT_EQ(wall.AttachBuffer(fits.c_str(), hBuf, nullptr), 1);
    EXPECT_EQ(std::string(wall.m_szWallPath), testenv::WindowsDir() + "\\" + fits);
    wall.Reset();

    const std::string tooLong(nRoom + 1, 'n');
    // A refusal must not leave the object half attached: neither the path nor the source handle
    // may be set.
    EXPECT_EQ(wall.AttachBuffer(tooLong.c_str(), hBuf, nullptr), 0);
    EXPECT_STREQ(wall.m_szWallPath, "");
    EXPECT_EQ(wall.m_hSource, 0u);
    EXPECT_EQ(wall.AttachBuffer(nullptr, hBuf, nullptr), 0);
    EXPECT_EQ(wall.m_hSource, 0u);
    wall.Reset();
  }
  // The buffer stays the host's after a refused attach too, so the test still has to release it.
  EXPECT_TRUE(buf32GetInfo(hBuf, nullptr));
  spyBuf32FreeRel(hBuf);
}

TEST_F(WallPaperObjectTest, ReleasedOrForeignHandleIsAttachedWithoutPixels) {
  HBUF32 hReleased = NewBuffer(8);
  spyBuf32FreeRel(hReleased);
  // Two kinds of dead handle: one that was valid until its release, and a number that did not come
  // from buf32Alloc.
  for (HBUF32 hBuf : {hReleased, static_cast<HBUF32>(0x7FFF1234)}) {
    CWallPaper wall;
    // Attaching does not look at the pixels: the failure comes where they are needed.
    EXPECT_EQ(wall.AttachBuffer("wall.bmp", hBuf, nullptr), 1);
    EXPECT_EQ(wall.m_nColorType, CT_OTHER);
    // A successful attach therefore does not prove that there are pixels; IsBufferLive has to be
    // asked before the source is used.
    EXPECT_FALSE(wall.IsBufferLive(wall.m_hSource));
    wall.Reset();
  }
}

TEST_F(WallPaperObjectTest, OwnedSourceIsReleasedWithItsPaletteByResetAndByDestruction) {
  for (bool bReset : {true, false}) {
    SCOPED_TRACE(bReset ? "Reset" : "destructor");
    const HBUF32 hBuf = NewBuffer(8);
    const HPALETTE hPal = MakePalette(4);
    {
      CWallPaper wall;
      // Setting the fields directly gives the state that AttachFile leaves behind, without needing
      // an image file.
      wall.m_hSource = hBuf;
      wall.m_hPalette = hPal;
      wall.m_bOwnSource = 1;
      if (bReset) {
        wall.Reset();
        // The flag has to be cleared with the release, or the second Reset and the destructor
        // would take the same handles for owned again.
        EXPECT_EQ(wall.m_bOwnSource, 0);
        // A second Reset finds nothing to release.
        wall.Reset();
      }
    }
    // With bReset false, the end of the scope above was the sole chance to release the buffer and
    // its palette.
    EXPECT_FALSE(buf32GetInfo(hBuf, nullptr));
    EXPECT_FALSE(PaletteAlive(hPal));
  }
}

TEST_F(WallPaperObjectTest, DestructorLetsTheWindowWrapperGoAndKeepsTheWindow) {
  HWND hWnd = CreateWindowExA(0, "STATIC", "panel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  {
    CWallPaper wall;
    // The object takes over this heap wrapper, so the test does not delete it. MFC's CWnd
    // destructor destroys a window that is still attached, so the wrapper must be detached before
    // it is deleted.
    wall.m_pDlgWnd = new CWnd;
    ASSERT_TRUE(wall.m_pDlgWnd->Attach(hWnd));
  }
  EXPECT_TRUE(IsWindow(hWnd));
  DestroyWindow(hWnd);
}

// An 8-bit BMP file with a palette of four entries.
void WritePalettedBmp(const std::string& path, int w, int h) {
  // RGBQUAD stores blue first, so the entries are black, blue, green and red.
  const std::vector<RGBQUAD> colours = {
      {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  // The remainder keeps each index within the four entries. A failed ASSERT returns from this
  // helper alone; the calling test runs on.
  ASSERT_TRUE(support::WriteBmp(path, 8, w, h, colours,
                                [](DWORD i) { return static_cast<BYTE>(i % 4); }));
}

TEST_F(WallPaperObjectTest, ImageReadFromAFileBelongsToTheObject) {
  const std::string image = testenv::BinaryDir() + "\\object_attach.bmp";
  WritePalettedBmp(image, 6, 4);
  CWallPaper wall;
  wall.m_crDesktop = 0x111111;
  ASSERT_EQ(wall.AttachFile("wall.bmp", image.c_str()), 1);
  EXPECT_EQ(wall.m_bOwnSource, 1);
  ASSERT_TRUE(wall.IsBufferLive(wall.m_hSource));
  ASSERT_NE(wall.m_hPalette, nullptr);
  // A palette of 4 entries gets the same colour type as the 16-entry one in the AttachBuffer test.
  EXPECT_EQ(wall.m_nColorType, CT_8BIT_PAL16);
  EXPECT_EQ(std::string(wall.m_szWallPath), testenv::WindowsDir() + "\\wall.bmp");
  EXPECT_EQ(wall.m_crDesktop, GetSysColor(COLOR_BACKGROUND));
  // Reset clears the fields, so the handles are copied first to ask afterwards whether they are
  // still alive.
  const HBUF32 hRead = wall.m_hSource;
  const HPALETTE hPal = wall.m_hPalette;
  wall.Reset();
  EXPECT_FALSE(buf32GetInfo(hRead, nullptr));
  EXPECT_FALSE(PaletteAlive(hPal));
  EXPECT_EQ(wall.m_bOwnSource, 0);
  DeleteFileA(image.c_str());
}

TEST_F(WallPaperObjectTest, AttachFileWithoutAFileOrWithAnUnusableOneAttachesNothing) {
  const std::string image = testenv::BinaryDir() + "\\object_attach_name.bmp";
  WritePalettedBmp(image, 6, 4);
  const std::string missing = testenv::BinaryDir() + "\\no_such_image.bmp";
  const std::string tooLong(MAX_PATH, 'n');
  struct Case {
    const char* pszCase;
    const char* pszName;
    const char* pszPath;
    int nResult;
  } cases[] = {
      {"no path", "wall.bmp", nullptr, 1},
      {"unreadable file", "wall.bmp", missing.c_str(), 0},
      // The name is refused before the file is read.
      {"name too long", tooLong.c_str(), image.c_str(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    CWallPaper wall;
    // A null path counts as success but attaches nothing, so even the wallpaper path stays empty.
    // A caller cannot tell from the result 1 that there is a source.
    EXPECT_EQ(wall.AttachFile(c.pszName, c.pszPath), c.nResult);
    EXPECT_EQ(wall.m_hSource, 0u);
    EXPECT_EQ(wall.m_hPalette, nullptr);
    EXPECT_EQ(wall.m_bOwnSource, 0);
    EXPECT_STREQ(wall.m_szWallPath, "");
    // Checked before Reset, so a buffer kept by a failed attach would show here.
    EXPECT_EQ(q32TestLiveBuffers(), 0);
    wall.Reset();
  }
  DeleteFileA(image.c_str());
}

// ---- Layout block ---------------------------------------------------------------------

// These tests build and read the block byte by byte, apart from the hosts' helper in
// layout_block.h, so that the bytes the object leaves alone are seen as bytes.
struct LayoutBytes {
  BYTE b[16];
};

HGLOBAL NewLayout(SIZE_T cb, const LayoutBytes& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cb);
  void* p = GlobalLock(h);
  // A block smaller than 16 bytes gets just the part that fits: with 8 bytes, the fill and the
  // flip word but neither offset.
  std::memcpy(p, bytes.b, cb < 16 ? cb : 16);
  GlobalUnlock(h);
  return h;
}

// Copies 16 bytes whatever the block's size, so it must be given a block of at least that many.
// The result is a copy and outlives the block.
LayoutBytes ReadLayout(HGLOBAL h) {
  LayoutBytes bytes;
  const void* p = GlobalLock(h);
  std::memcpy(bytes.b, p, 16);
  GlobalUnlock(h);
  return bytes;
}

// The flip word lies at bytes 4 and 5, the offsets at 8 and 12. Bytes 0 to 3 and 6 to 7 keep the
// fill and stand for the host's own data.
LayoutBytes MakeLayoutBytes(BYTE bFill, WORD wFlip, int nX, int nY) {
  LayoutBytes bytes;
  std::memset(bytes.b, bFill, sizeof bytes.b);
  std::memcpy(bytes.b + 4, &wFlip, 2);
  std::memcpy(bytes.b + 8, &nX, 4);
  std::memcpy(bytes.b + 12, &nY, 4);
  return bytes;
}

TEST_F(WallPaperObjectTest, LayoutBlockRoundTripsAndKeepsTheHostsBytes) {
  struct Case {
    WORD wFlip;
    int nX;
    int nY;
  } cases[] = {
      {WPFLIP_HORZ | WPFLIP_VERT, -20, 35},
      {WPFLIP_VERT, 0, 0},
      // Unsigned 16 bits: zero-extended, never sign-extended.
      {0x8001, INT_MIN, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flip " << c.wFlip);
    const LayoutBytes bytes = MakeLayoutBytes(0xA5, c.wFlip, c.nX, c.nY);
    HGLOBAL hLayout = NewLayout(16, bytes);
    CWallPaper wall;
    wall.SetLayout(hLayout);
    // For 0x8001 the expected value is 0x00008001; sign extension would give 0xFFFF8001.
    EXPECT_EQ(wall.m_wFlip, static_cast<DWORD>(c.wFlip));
    EXPECT_EQ(wall.m_nOffsetX, c.nX);
    EXPECT_EQ(wall.m_nOffsetY, c.nY);

    // Written back into a block of other values, over the same host bytes.
    HGLOBAL hOther = NewLayout(16, MakeLayoutBytes(0xA5, 0x7777, 1, 2));
    // GetLayout may store a new handle through the pointer, so it gets a copy that can be compared
    // with hOther.
    HGLOBAL hGiven = hOther;
    ASSERT_EQ(wall.GetLayout(&hGiven), 1);
    EXPECT_EQ(hGiven, hOther) << "a held block is used, not replaced";
    const LayoutBytes back = ReadLayout(hOther);
    // The two blocks differed in flip and offsets but shared the 0xA5 fill. All 16 bytes match
    // only if those three fields were written and the fill was kept.
    EXPECT_EQ(std::memcmp(back.b, bytes.b, 16), 0);
    GlobalFree(hLayout);
    GlobalFree(hOther);
  }
}

TEST_F(WallPaperObjectTest, GetLayoutWritesOnlyTheLowFlipBitsAndTheOffsets) {
  CWallPaper wall;
  // The low word 0x0011 goes to bytes 4 and 5. Storing the whole DWORD would put 0x1234 over bytes
  // 6 and 7, which must still hold 0x5A.
  wall.m_wFlip = 0x12340011;
  wall.m_nOffsetX = 900;
  wall.m_nOffsetY = -700;
  HGLOBAL hLayout = NewLayout(16, MakeLayoutBytes(0x5A, 0, 0, 0));
  ASSERT_EQ(wall.GetLayout(&hLayout), 1);
  const LayoutBytes expected = MakeLayoutBytes(0x5A, 0x0011, 900, -700);
  const LayoutBytes back = ReadLayout(hLayout);
  EXPECT_EQ(std::memcmp(back.b, expected.b, 16), 0);
  GlobalFree(hLayout);
}

TEST_F(WallPaperObjectTest, NoLayoutGivesZerosAndANewZeroedBlock) {
  CWallPaper wall;
  wall.m_wFlip = WPFLIP_HORZ;
  wall.m_nOffsetX = 5;
  wall.m_nOffsetY = 6;
  wall.SetLayout(nullptr);
  EXPECT_EQ(wall.m_wFlip, 0u);
  EXPECT_EQ(wall.m_nOffsetX, 0);
  EXPECT_EQ(wall.m_nOffsetY, 0);

  // A null handle asks GetLayout to allocate the block, which the caller then owns and frees.
  HGLOBAL hLayout = nullptr;
  ASSERT_EQ(wall.GetLayout(&hLayout), 1);
  ASSERT_NE(hLayout, nullptr);
  EXPECT_GE(GlobalSize(hLayout), 16u);
  // Movable memory: the handle is not the address.
  void* p = GlobalLock(hLayout);
  EXPECT_NE(p, static_cast<void*>(hLayout));
  GlobalUnlock(hLayout);
  const LayoutBytes zero = {};
  const LayoutBytes back = ReadLayout(hLayout);
  // SetLayout(nullptr) has already zeroed the three fields, so this also shows that the bytes
  // around them start at zero.
  EXPECT_EQ(std::memcmp(back.b, zero.b, 16), 0);
  GlobalFree(hLayout);

  EXPECT_EQ(wall.GetLayout(nullptr), 0);
}

TEST_F(WallPaperObjectTest, BlockTooSmallForALayoutCountsAsAbsent) {
  // The flip word lies inside the first 8 bytes, so a zero m_wFlip shows that a short block is not
  // read in part.
  const LayoutBytes bytes = MakeLayoutBytes(0x33, WPFLIP_HORZ, 7, 8);
  HGLOBAL hSmall = NewLayout(8, bytes);
  CWallPaper wall;
  wall.m_nOffsetX = 99;
  wall.SetLayout(hSmall);
  EXPECT_EQ(wall.m_wFlip, 0u);
  EXPECT_EQ(wall.m_nOffsetX, 0);
  wall.m_nOffsetX = 99;
  HGLOBAL hGiven = hSmall;
  // Unlike a null handle, a short block is not replaced: the call fails and the host keeps its
  // handle.
  EXPECT_EQ(wall.GetLayout(&hGiven), 0);
  EXPECT_EQ(hGiven, hSmall);
  GlobalFree(hSmall);
}

// ---- Buffer handles that may be stale -------------------------------------------------

TEST_F(WallPaperObjectTest, ReleaseBufferReleasesLiveHandlesAndForgetsStaleOnes) {
  CWallPaper wall;
  HBUF32 hLive = NewBuffer(24);
  EXPECT_TRUE(wall.IsBufferLive(hLive));

  // ReleaseBuffer zeroes the variable it is given, so hLive keeps the old value for the
  // stale-handle checks below.
  HBUF32 hVar = hLive;
  wall.ReleaseBuffer(&hVar);
  EXPECT_EQ(hVar, 0u);
  EXPECT_FALSE(wall.IsBufferLive(hLive));
  EXPECT_EQ(q32TestLiveBuffers(), 0);

  // A new buffer may take the released one's place; the stale handle must not reach it.
  HBUF32 hOther = NewBuffer(24);
  hVar = hLive;
  wall.ReleaseBuffer(&hVar);
  EXPECT_EQ(hVar, 0u);
  EXPECT_TRUE(wall.IsBufferLive(hOther));
  // A count of 1 means the stale handle was forgotten without releasing hOther.
  EXPECT_EQ(q32TestLiveBuffers(), 1);

  hVar = 0;
  wall.ReleaseBuffer(&hVar);
  EXPECT_EQ(hVar, 0u);
  // A zero handle and a null pointer are both accepted and release nothing, so callers need no
  // check of their own.
  wall.ReleaseBuffer(nullptr);
  EXPECT_FALSE(wall.IsBufferLive(0));
  spyBuf32FreeRel(hOther);
}

}  // namespace
