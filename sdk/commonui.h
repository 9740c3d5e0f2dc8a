// The host's control library (CommonUI): colour boxes, owner-drawn buttons, the tooltip
// object, and the group-frame window class "QVGBOXCTRL" that dialog templates name.
//
// "QVGBOXCTRL" is registered for every module as soon as the library is loaded: a frame
// with its window text as title, drawn in the font set by WM_SETFONT, its title on the
// background brush that the parent hands out for WM_CTLCOLORSTATIC. It paints only its
// frame and title, never its inside, and every click passes through it to the controls it
// surrounds.
//
// Every wallpaper object holds the control objects; only the panel creates their windows.
// All calls run on the thread that owns the windows. No window procedure of the library
// lets an exception out: a fault inside one ends that message with the result 0.
#pragma once
#include <windows.h>

#include "mfc.h"

#ifdef COMMONUI_BUILD
#define COMMONUI_API __declspec(dllexport)
#else
#define COMMONUI_API __declspec(dllimport)
#endif

// Messages of the colour boxes to their parent (the wallpaper protocol knows them as
// WPM_COLORCHOSEN and WPM_COLORBOXCLICK). Both are sent with wParam the control's id; the
// result is not used.
enum : UINT {
  CLRM_COLORCHOSEN = WM_USER + 100,  // lParam: the colour picked (0x00BBGGRR)
  CLRM_BOXCLICK = WM_USER + 101,     // a box was picked; follows its CLRM_COLORCHOSEN
};

// The tooltip object of a host window, over the common controls' tooltip. The object owns
// its tooltip window: Create makes it, the destructor destroys it. The tools belong to
// the windows that added them.
class COMMONUI_API CZobTip {
 public:
  CZobTip();
  virtual ~CZobTip();
  CZobTip(const CZobTip&) = delete;
  CZobTip& operator=(const CZobTip&) = delete;

  // Makes the tooltip window, owned by pOwner's window (null: no owner). FALSE when the
  // object has a window already or it cannot be made.
  BOOL Create(CWnd* pOwner);
  // Shows pszText while the mouse rests on rc (client coordinates of hWnd). A tool is
  // known by hWnd and nId; adding it again replaces its rectangle and text. The tooltip
  // watches hWnd's mouse messages itself and sends its notifications (TTN_SHOW, TTN_POP)
  // to hWnd as WM_NOTIFY with wParam nId. The text is copied. FALSE without a window.
  BOOL AddTool(HWND hWnd, UINT nId, const RECT& rc, const char* pszText);
  void DelTool(HWND hWnd, UINT nId);
  // The tooltip window, or null before Create and once the window is gone.
  HWND GetSafeHwnd() const;

 private:
  HWND m_hWnd = nullptr;
};

// A child control that shows a table of colours as boxes, marks the current colour with a
// black and white frame and the box under the keyboard with a dotted one (while it has
// the focus). It is a tab stop; arrows move between boxes and space picks one. Picking a
// box (click or space) makes its colour the current one and sends the parent
// CLRM_COLORCHOSEN, then CLRM_BOXCLICK. A double click on a box offers any colour in the
// system's colour chooser, starting from that box's colour; a colour chosen there becomes
// the current one (no box is marked unless one holds it) and is sent with
// CLRM_COLORCHOSEN alone. The boxes' tooltip notifications reach the parent as WM_NOTIFY,
// unchanged. The object owns the control's window: the destructor destroys it.
class COMMONUI_API CClrBoxes : public CWnd {
 public:
  static constexpr int kMaxColors = 16;

  explicit CClrBoxes(COLORREF crCurrent);
  ~CClrBoxes() override;

  // Makes the control nId over rc (client coordinates of pParent's window), before the
  // first sibling that lies below rc's top in the tab order. nStyle is the number of rows
  // the boxes are laid out in, filled row by row, left to right: the panel's 2 gives two
  // rows of four for eight colours (values below 1 count as 1). pColors holds nColors
  // colours (at most kMaxColors are used), copied. nReserved is reserved: pass 0. FALSE
  // when the object has a window already, there is no parent window or no colour.
  BOOL Create(UINT nId, const RECT& rc, CWnd* pParent, int nStyle, const COLORREF* pColors,
              int nColors, int nReserved);
  // Marks cr as the current colour, without telling the parent, and repaints.
  void SetColor(COLORREF cr);
  COLORREF GetColor() const;
  // Hands each box's name ("Red", "Green", ..., or its red, green and blue values) to the
  // tooltip object; null takes them back. The boxes drop their tools from the tooltip when
  // the control goes. May come before Create: the tools follow when the window is made.
  // The tooltip object stays the caller's.
  void SetUpdateTips(CZobTip* pTips);

  // The name that the tooltip shows for a colour, at most 47 characters.
  static void GetColorName(COLORREF cr, char* pszName, int cchName);

 private:
  friend struct ClrBoxesAccess;

  COLORREF m_crCurrent;
  COLORREF m_acrColors[kMaxColors] = {};
  int m_nColors = 0;
  int m_nRows = 1;
  int m_nFocus = 0;               // the box under the keyboard
  HWND m_hWndTips = nullptr;      // tooltip window holding the boxes' names
  COLORREF m_acrCustom[16] = {};  // the colour chooser's custom colours
};

// A button of a dialog template drawn with the library's own look. Create takes over the
// parent's control: it becomes owner drawn and is subclassed, and the object keeps its
// check state, so that BM_GETCHECK, BM_SETCHECK (CheckDlgButton, CheckRadioButton,
// IsDlgButtonChecked), BM_CLICK, clicks, space and the dialog manager's arrow keys act as
// on the control it was: an automatic check box toggles and an automatic radio button is
// checked, clearing the rest of its group, before the parent receives BN_CLICKED. The
// button draws itself when its WM_DRAWITEM arrives at its own window (a parent passes on
// the request it receives) and, for parents that do not pass it on, after its WM_PAINT.
// Its text is drawn in the font of the control (the dialog's font); its background with
// the brush the parent hands out for WM_CTLCOLORBTN, or the button face when that is
// hollow. The control's window stays the dialog's: the destructor gives it back as it
// was (style, procedure) with the check state it has then.
class COMMONUI_API COkButton : public CWnd {
 public:
  // The picture a button shows instead of its text; the text stays its window text. Each
  // look frames the picture as the control's kind: a raised push button, a check box's
  // square or a radio button's circle beside it.
  enum BITMAPDEFAULT {
    BMD_TEXT = 0,   // no picture: the text (the panel's Apply, main choices, flips, Fit)
    BMD_OK = 1,     // a tick
    BMD_CLOSE = 2,  // a cross (the panel's small "Close")
    BMD_HELP = 3,   // a question mark (the panel's small "Help")
  };

  COkButton();
  ~COkButton() override;

  // Takes over pParent's button nId: a push button (default or not), a check box
  // (two- or three-state, automatic or not) or a radio button (automatic or not); an
  // owner-drawn button counts as a push button. nReserved is reserved: pass 0. hInst
  // names a module with bitmaps for the looks; null, the only choice here, draws them.
  // FALSE when the object holds a control already, there is no such button, or it is of
  // another kind (a group box, for instance).
  BOOL Create(CWnd* pParent, UINT nId, BITMAPDEFAULT nDefault, int nReserved, HINSTANCE hInst);

  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; always unchecked for a push button.
  int GetCheck() const;
  BITMAPDEFAULT GetBitmapDefault() const { return m_nDefault; }

 private:
  friend struct OkButtonAccess;

  BITMAPDEFAULT m_nDefault = BMD_TEXT;
  WNDPROC m_pfnOldProc = nullptr;  // the control's procedure before the takeover
  LONG m_nOldStyle = 0;            // its style before the takeover
  int m_nKind = 0;                 // push, check or radio (okbutton.cpp)
  BOOL m_bAuto = FALSE;            // toggles or checks itself when clicked
  BOOL m_bThreeState = FALSE;
  BOOL m_bDefault = FALSE;         // the dialog's default push button
  int m_nCheck = BST_UNCHECKED;
  BOOL m_bArrowFocus = FALSE;      // the dialog manager is moving the focus here by arrow key
  BOOL m_bDrawnInPaint = FALSE;
};
