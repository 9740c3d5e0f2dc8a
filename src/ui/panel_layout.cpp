#include "ui/panel_layout.h"

#include <algorithm>
#include <iterator>

#include "resources/resource.h"
#include "ui/controls.h"
#include "wallpaper/wallpaper.h"

namespace {

// What a row's top is measured from.
enum class From {
  kPreviewTop,   // the top of the preview
  kTopOf,        // the top of an earlier row
  kBottomOf,     // the bottom of an earlier row
  kBottomOfTwo,  // the lower bottom of two earlier rows
};

// How a row is sized; its height is what later rows measure from.
enum class Sized {
  kClient,      // the control's client size
  kFixed,       // cx x cy pixels
  kShare,       // cx% of the width x cy% of the height
  kWidthShare,  // cx% of the width x the control's client height
  kOffsetRow,   // a label at the row's place, its field and up-down control keeping their
                // distance to it; as high as the taller of the label and the field
  kDownTo,      // left, top and width kept; the bottom moved to the row's top
};

// One row of the layout, from the top down. Left edges are shares of the client width.
struct Row {
  int nId;  // the control; IDC_WP_COLORBOXES stands for the colour boxes' window
  int nLeftPercent;
  From from;
  int nRow, nRow2;  // the rows it is measured from, by their place in the table
  int nGap;         // pixels below what it is measured from
  Sized sized;
  int cx, cy;
};

// The panel's layout table. The flips and the offset rows share one place, a quarter of
// the width in, and the Display frame reaches below the lower of the two stacks.
enum : int {
  kColorOnly, kColorBoxes, kUseImage, kFrame, kList, kFlipH, kRowX, kFlipV, kRowY, kFrameBottom, kFit,
};
const Row kRows[] = {
    {IDC_WP_COLORONLY, 15, From::kPreviewTop, 0, 0, 150, Sized::kClient, 0, 0},
    {IDC_WP_COLORBOXES, 20, From::kBottomOf, kColorOnly, 0, 5, Sized::kFixed, 130, 32},
    {IDC_WP_USEIMAGE, 15, From::kTopOf, kColorBoxes, 0, 42, Sized::kClient, 0, 0},
    {IDC_WP_DISPLAY, 15, From::kBottomOf, kUseImage, 0, 5, Sized::kShare, 75, 20},
    {IDC_WP_DISPLAYLIST, 20, From::kTopOf, kFrame, 0, 25, Sized::kWidthShare, 60, 0},
    {IDC_WP_FLIPHORZ, 25, From::kTopOf, kList, 0, 35, Sized::kClient, 0, 0},
    {IDC_WP_XLABEL, 25, From::kTopOf, kFlipH, 0, 0, Sized::kOffsetRow, 0, 0},
    {IDC_WP_FLIPVERT, 25, From::kBottomOf, kFlipH, 0, 5, Sized::kClient, 0, 0},
    {IDC_WP_YLABEL, 25, From::kBottomOf, kRowX, 0, 5, Sized::kOffsetRow, 0, 0},
    {IDC_WP_DISPLAY, 0, From::kBottomOfTwo, kFlipV, kRowY, 10, Sized::kDownTo, 0, 0},
    {IDC_WP_FIT, 15, From::kBottomOf, kFrameBottom, 0, 5, Sized::kClient, 0, 0},
};
static_assert(std::size(kRows) == kFit + 1, "a place for every row");

// The offset rows: each label with its field and up-down control.
struct OffsetRow {
  int nLabelId, nFieldId, nSpinId;
};
const OffsetRow kOffsetRows[] = {{IDC_WP_XLABEL, IDC_WP_XOFFSET, IDC_WP_XSPIN},
                                 {IDC_WP_YLABEL, IDC_WP_YOFFSET, IDC_WP_YSPIN}};

// The bottom buttons: at fixed distances above the bottom, greater on a screen exactly
// 1024 pixels wide; Help keeps its distance below Close. A panel too short for those
// distances moves a button down until it clears, by kRowGap, the controls above it.
struct BottomButton {
  int nId;
  int x, cx, cy;
  int nAbove1024, nAbove;  // distance of the top from the panel's bottom
  int nBelowId;            // 0, or the button this one follows at nBelow pixels
  int nBelow;
};
const BottomButton kBottomButtons[] = {
    {IDC_WP_CLOSE, 174, 22, 29, 120, 70, 0, 0},
    {IDC_WP_PANELHELP, 174, 22, 29, 0, 0, IDC_WP_CLOSE, 30},
    {IDC_WP_APPLY, 62, 85, 35, 90, 45, 0, 0},
};
constexpr int kRowGap = 5;

// Every control laid out above the bottom buttons, shown or not.
const int kControlsAboveButtons[] = {
    IDC_WP_COLORONLY, IDC_WP_COLORBOXES, IDC_WP_USEIMAGE, IDC_WP_DISPLAY, IDC_WP_DISPLAYLIST,
    IDC_WP_FLIPHORZ,  IDC_WP_FLIPVERT,   IDC_WP_XLABEL,   IDC_WP_XOFFSET, IDC_WP_XSPIN,
    IDC_WP_YLABEL,    IDC_WP_YOFFSET,    IDC_WP_YSPIN,    IDC_WP_FIT};

struct ControlBox {
  int x, y, cx, cy;  // left and top in the panel's client coordinates
};

ControlBox WindowBox(HWND hDlg, int nId) {
  ControlBox b = {};
  HWND h = GetDlgItem(hDlg, nId);
  if (!h) return b;
  RECT rc;
  GetWindowRect(h, &rc);
  POINT corner = {rc.left, rc.top};
  ScreenToClient(hDlg, &corner);
  return {corner.x, corner.y, rc.right - rc.left, rc.bottom - rc.top};
}

ControlBox ClientBox(HWND hDlg, int nId) {
  ControlBox b = WindowBox(hDlg, nId);
  RECT rc = {};
  if (HWND h = GetDlgItem(hDlg, nId)) GetClientRect(h, &rc);
  b.cx = rc.right;
  b.cy = rc.bottom;
  return b;
}

void Move(HWND hDlg, int nId, int x, int y, int cx, int cy, BOOL bRepaint = TRUE) {
  if (HWND h = GetDlgItem(hDlg, nId)) MoveWindow(h, x, y, cx, cy, bRepaint);
}

// Moves an offset row's label to (x, y); its field and up-down control keep their
// distance to it. Returns the row's height: the taller of the label and the field.
int MoveOffsetRow(HWND hDlg, const OffsetRow& row, int x, int y) {
  const ControlBox label = WindowBox(hDlg, row.nLabelId);
  const int dx = x - label.x;
  Move(hDlg, row.nLabelId, x, y, label.cx, label.cy);
  const ControlBox field = WindowBox(hDlg, row.nFieldId);
  Move(hDlg, row.nFieldId, field.x + dx, y, field.cx, field.cy);
  const ControlBox spin = WindowBox(hDlg, row.nSpinId);
  Move(hDlg, row.nSpinId, spin.x + dx, y, spin.cx, spin.cy);
  return std::max(label.cy, field.cy);
}

// Places row r at its top y; returns its height.
int PlaceRow(HWND hDlg, CWallPaper& wall, const Row& r, int y, int cx, int cy) {
  const auto share = [](int v, int p) { return v * p / 100; };
  const int x = share(cx, r.nLeftPercent);
  switch (r.sized) {
    case Sized::kClient: {
      const ControlBox b = ClientBox(hDlg, r.nId);
      Move(hDlg, r.nId, x, y, b.cx, b.cy);
      return b.cy;
    }
    case Sized::kFixed:
      if (r.nId == IDC_WP_COLORBOXES)
        wall.m_clrBoxes.MoveWindow(x, y, r.cx, r.cy);
      else
        Move(hDlg, r.nId, x, y, r.cx, r.cy);
      return r.cy;
    case Sized::kShare:
      Move(hDlg, r.nId, x, y, share(cx, r.cx), share(cy, r.cy));
      return share(cy, r.cy);
    case Sized::kWidthShare: {
      const ControlBox b = ClientBox(hDlg, r.nId);
      Move(hDlg, r.nId, x, y, share(cx, r.cx), b.cy);
      return b.cy;
    }
    case Sized::kOffsetRow:
      for (const OffsetRow& o : kOffsetRows)
        if (o.nLabelId == r.nId) return MoveOffsetRow(hDlg, o, x, y);
      return 0;
    case Sized::kDownTo: {
      const ControlBox b = WindowBox(hDlg, r.nId);
      Move(hDlg, r.nId, b.x, b.y, b.cx, y - b.y);
      return 0;
    }
  }
  return 0;
}

// The lowest bottom edge among the controls above the bottom buttons that reach into the
// columns left to right (0 when none does).
int LowestBottomOver(HWND hDlg, int left, int right) {
  int y = 0;
  for (int nId : kControlsAboveButtons) {
    const ControlBox b = WindowBox(hDlg, nId);
    if (b.cx > 0 && b.x < right && left < b.x + b.cx) y = std::max(y, b.y + b.cy);
  }
  return y;
}

void PlaceBottomButtons(HWND hDlg, int cy) {
  const bool b1024 = GetSystemMetrics(SM_CXSCREEN) == 1024;
  int aTop[std::size(kBottomButtons)] = {};
  for (size_t i = 0; i < std::size(kBottomButtons); ++i) {
    const BottomButton& b = kBottomButtons[i];
    int y = 0;
    if (b.nBelowId) {
      for (size_t j = 0; j < i; ++j)
        if (kBottomButtons[j].nId == b.nBelowId) y = aTop[j] + b.nBelow;
    } else {
      y = std::max(cy - (b1024 ? b.nAbove1024 : b.nAbove),
                   LowestBottomOver(hDlg, b.x, b.x + b.cx) + kRowGap);
    }
    aTop[i] = y;
    Move(hDlg, b.nId, b.x, y, b.cx, b.cy, FALSE);
  }
}

}  // namespace

void LayOutPanel(HWND hDlg, CWallPaper& wall, int cx, int cy) {
  const int T = wall.m_rcPreview.top;
  int aTop[std::size(kRows)] = {};
  int aBottom[std::size(kRows)] = {};
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    int y = r.nGap;
    switch (r.from) {
      case From::kPreviewTop: y += T; break;
      case From::kTopOf: y += aTop[r.nRow]; break;
      case From::kBottomOf: y += aBottom[r.nRow]; break;
      case From::kBottomOfTwo: y += std::max(aBottom[r.nRow], aBottom[r.nRow2]); break;
    }
    aTop[i] = y;
    aBottom[i] = y + PlaceRow(hDlg, wall, r, y, cx, cy);
  }
  PlaceBottomButtons(hDlg, cy);

  // The monitor picture keeps its size and top, centred across the width.
  const int L = (cx - kPanelPreviewSide) / 2;
  const int dx = L - wall.m_rcPreview.left;
  wall.m_rcPreview = {L, T, L + kPanelPreviewSide, T + kPanelPreviewSide};
  OffsetRect(&wall.m_rcScreen, dx, 0);

  // The controls left their old places: the host paints behind the whole panel again.
  RECT rcPanel = {0, 0, cx, cy};
  MapWindowPoints(hDlg, wall.m_hWndParent, reinterpret_cast<POINT*>(&rcPanel), 2);
  RepaintBehind(wall.m_hWndParent, &rcPanel);
}
