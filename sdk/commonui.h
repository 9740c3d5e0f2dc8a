// The host's control library (CommonUI): colour boxes, owner-drawn bitmap buttons and the
// tooltip object. Their windows are created by the panel; every wallpaper object holds
// the control objects.
#pragma once
#include <windows.h>

#include "mfc.h"

#ifdef COMMONUI_BUILD
#define COMMONUI_API __declspec(dllexport)
#else
#define COMMONUI_API __declspec(dllimport)
#endif

// The host's tooltip object, handed to the panel by the host.
class COMMONUI_API CZobTip {
 public:
  CZobTip();
  virtual ~CZobTip();
};

// A row of colour boxes; the current colour starts as the one given.
class COMMONUI_API CClrBoxes : public CWnd {
 public:
  explicit CClrBoxes(COLORREF crCurrent);
  ~CClrBoxes() override;

  COLORREF GetColor() const { return m_crCurrent; }

 private:
  COLORREF m_crCurrent;
};

// An owner-drawn button with a bitmap.
class COMMONUI_API COkButton : public CWnd {
 public:
  COkButton();
  ~COkButton() override;
};
