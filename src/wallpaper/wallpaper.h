// CWallPaper: the settings, source image, desktop colours and pattern, the wallpaper path
// and the preview buffers of one wallpaper request.
#pragma once
#include <windows.h>

#include "commonui.h"
#include "mfc.h"
#include "q32base.h"
#include "wallpaper/wallfolder.h"
#include "wallpaper_plugin.h"

// The colour boxes (m_clrBoxes) tell the panel of a colour and a click with the control
// library's messages, which the panel receives under the protocol's names.
static_assert(static_cast<int>(CLRM_COLORCHOSEN) == WPM_COLORCHOSEN,
              "the colour boxes' colour message");
static_assert(static_cast<int>(CLRM_BOXCLICK) == WPM_COLORBOXCLICK,
              "the colour boxes' click message");

// Why MakeWallPaperFile made no file, as the user is to hear of it.
enum class WallFileFailure {
  kNone,      // the file was made, or the mode needs none
  kUntold,    // nothing to tell: the source was released, or the composition failed with
              // its record handed over already
  kDisk,      // the write failed
  kInUse,     // another program held the file past the file library's wait
  kNoMemory,  // memory ran out while the file was made
  kTooLarge,  // the image is larger than a wallpaper file holds
};

class CWallPaper {
 public:
  CWallPaper();
  virtual ~CWallPaper();
  CWallPaper(const CWallPaper&) = delete;
  CWallPaper& operator=(const CWallPaper&) = delete;

  // Source image and settings. Both attach operations build m_szWallPath from pszName in
  // the folder the desktop reads it from (BuildWallPaperPath) and return 0 when it is
  // refused, with its cause as the last error (ERROR_NO_UNICODE_TRANSLATION for a folder
  // that no narrow path names; ERROR_INVALID_DATA for a file that cannot be read).
  // Release an earlier source (Reset) first: they overwrite the source fields.
  // The host's buffer and palette stay the host's; they are used, never released.
  int AttachBuffer(const char* pszName, HBUF32 hBuf, HPALETTE hPal);
  // The buffer read and its palette belong to the object. A null path attaches nothing
  // and returns 1; an unreadable file returns 0.
  int AttachFile(const char* pszName, const char* pszPath);
  void ReleaseSource();
  // Releases an owned source and the pattern buffer; the settings and previews stay.
  void Reset();
  // Flip flags and offsets from the host's layout block; 0 (or a block that cannot be
  // locked) gives zeros.
  void SetLayout(HGLOBAL hLayout);
  // Writes them back; when *phLayout is 0 a new zeroed block is made first, which then
  // belongs to the host. Returns 0 when no block is available.
  int GetLayout(HGLOBAL* phLayout);
  int InitPattern();
  void RefreshPattern();
  // Releases *phBuf when it is still live and sets it to 0 in every case.
  void ReleaseBuffer(HBUF32* phBuf);
  BOOL IsBufferLive(HBUF32 hBuf);
  // What both attach operations do once the source is in place: its colour type, the
  // system colours and the pattern buffer.
  void AdoptSource();

  // Desktop settings. ApplyToDesktop returns 1 when the desktop took the change: the
  // system accepted the wallpaper (or its removal, and the colour in colour-only mode)
  // and the desktop settings then name that file. Otherwise 0, with an error record
  // (4021, unit 2603, routine 1), and where the tiling and style were written the
  // earlier wallpaper, tiling and style are put back. ClearDesktopWallPaper removes the
  // wallpaper: 1 when the system took that and names none, else 0 with a record
  // (routine 2).
  int ApplyToDesktop();
  int ClearDesktopWallPaper();

  // Composition. Failures inside these throw the integer -1.
  int FitTileSize(int nSize, int nScreen);
  HBUF32 MakeMirrorTile(HBUF32 hSource, WORD wFlags);
  void ReplicateAcross(HBUF32 hSource, HBUF32 hDest, int nTileWidth, int nTileHeight,
                       BOOL bMirror);
  void ReplicateDown(HBUF32 hSource, HBUF32 hDest, int nTileWidth, int nTileHeight);
  static void ReverseRow(BYTE* pMem, int nPixelBytes, int nCount);
  void FillBackground(HBUF32 hBuf, COLORREF crColor, HBUF32 hPattern);
  void BuildPatternBuffer(const BYTE* pPatternBytes, HBUF32 hPatternBuf, COLORREF crBackground);
  // Never throws: 1 when the file was written or the mode needs none, 0 on failure, whose
  // cause goes to *pFailure when it is given (the dialogs tell the user of it).
  int MakeWallPaperFile(WallFileFailure* pFailure = nullptr);

  // Preview pipeline. The dialog sets the geometry first (InitDialogGeometry or
  // InitPanelGeometry), then PrepareWork; UpdatePreview after every change of a setting;
  // ReleasePreview before a new image and when the dialog ends. Failures throw the
  // integer -1: PrepareWork then holds neither buffer, UpdatePreview has put the cursor
  // back. m_hWork and m_hPreview belong to the object.
  void PrepareWork(BOOL bPaint);
  void MakeWorkBuffer();
  void ComputePreviewScale(int nImageWidth, int nImageHeight);
  void UpdatePreview(BOOL bPaint);
  int RenderPreview();
  void ReleasePreview();

  // Preview painting.
  // The modal dialog's geometry: its window, and the places of its preview and colour
  // boxes in its client area (the placeholders the dialog took).
  void InitDialogGeometry(HWND hDlg, const RECT& rcPreview, const RECT& rcColorBox);
  void InitPanelGeometry();
  int LoadMonitorBitmap();
  void RefreshSysColors();
  // hdc 0 paints into the dialog's own device context.
  void Paint(HDC hdc);
  void DrawPreview(HDC hdc, const RECT& rcPreview, const RECT& rcScreen, HBUF32 hPreview);
  // Draws the top-left part of hBuf, the size of rc, into rc.
  void ShowBuffer(HBUF32 hBuf, const RECT& rc, HDC hdc);

  // The tile mode's preview: the first tile and its copies across and down.
  void RenderTiles(int nAreaWidth, int nAreaHeight);

  // Fields, in the order of the object's layout.
  char m_szName[MAX_PATH];
  BOOL m_bOwnSource;
  HBUF32 m_hSource;
  HPALETTE m_hPalette;
  char m_szWallPath[MAX_PATH];
  HWND m_hWndParent;
  HWND m_hWndDlg;
  HBUF32 m_hPreview;
  HBUF32 m_hWork;
  int m_cxScreen;
  int m_cyScreen;
  float m_fScaleX;
  float m_fScaleY;
  int m_nColorType;
  int m_cxTile;
  int m_cyTile;
  int m_nMode;
  BOOL m_bFit;
  HGLOBAL m_hMonitorDib;
  COLORREF m_crBackground;
  COLORREF m_crPattern;
  int m_cxScaled;
  int m_cyScaled;
  HBUF32 m_hPattern;
  BYTE m_abPattern[8];
  BOOL m_bOnScreen;
  CClrBoxes m_clrBoxes;
  COkButton m_btnApply;
  COkButton m_btnClose;
  COkButton m_btnHelp;
  COkButton m_btnColorOnly;
  COkButton m_btnUseImage;
  COkButton m_btnFlipH;
  COkButton m_btnFlipV;
  COkButton m_btnFit;
  CWnd* m_pDlgWnd;
  DWORD m_wFlip;  // 16 bits used
  COLORREF m_crDesktop;
  RECT m_rcPreview;
  RECT m_rcScreen;
  HINSTANCE m_hHostInst;
  RECT m_rcColorBox;
  int m_nOffsetX;
  int m_nOffsetY;
};

// Desktop settings of the current user, read from "Control Panel\desktop".

// Reads the tiling (WPMODE_TILE when "TileWallPaper" is "1", else WPMODE_CENTER) into
// *pnTile and, when pszPath is not null and cbPath is not 0, the wallpaper path cut to
// cbPath - 1 characters: in the ANSI code page, or by its short form where the code page
// cannot spell it, or empty where it has none. Returns 1 when both values were read; with
// 0 nothing is stored.
int ReadDesktopWallPaper(int* pnTile, char* pszPath, int cbPath);

// Reads the desktop pattern (eight decimal numbers, one per pixel row) into the 8 bytes
// at pbPattern. Returns 1 for a valid pattern, 0 otherwise; with 0 nothing is stored.
int ReadDesktopPattern(BYTE* pbPattern);
