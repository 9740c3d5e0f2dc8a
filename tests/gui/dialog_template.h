// A dialog template read back from a module's resources, as the system reads it: the
// header, then each item with its class, text, style and place.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace gui {

struct TemplateItem {
  int nId;
  std::string cls;  // predefined classes by name ("BUTTON"), as the template gives them
  std::string text;
  DWORD dwStyle;
  short x, y, cx, cy;
};

struct DialogTemplate {
  bool bFound = false;
  DWORD dwStyle = 0, dwExStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string caption, font;
  WORD wPointSize = 0;
  std::vector<TemplateItem> items;
};

namespace detail {

// A string or an ordinal (0xFFFF, then the number as "#n"); the pointer past it.
inline const WORD* ReadSz(const WORD* p, std::string* pOut) {
  if (*p == 0xFFFF) {
    *pOut = "#" + std::to_string(p[1]);
    return p + 2;
  }
  std::string s;
  while (*p) s += static_cast<char>(*p++);
  *pOut = s;
  return p + 1;
}

inline std::string ClassName(const std::string& s) {
  static const char* kAtoms[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  if (s.size() > 1 && s[0] == '#') {
    const int n = std::stoi(s.substr(1));
    if (n >= 0x80 && n <= 0x85) return kAtoms[n - 0x80];
  }
  return s;
}

}  // namespace detail

// Template nId of hModule (a DLGTEMPLATE, not the extended form).
inline DialogTemplate ReadDialogTemplate(HMODULE hModule, int nId) {
  DialogTemplate t;
  HRSRC hRes = FindResourceA(hModule, MAKEINTRESOURCEA(nId), RT_DIALOG);
  if (!hRes) return t;
  const auto* pTpl = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(hModule, hRes)));
  if (!pTpl) return t;
  t.bFound = true;
  t.dwStyle = pTpl->style;
  t.dwExStyle = pTpl->dwExtendedStyle;
  t.x = pTpl->x;
  t.y = pTpl->y;
  t.cx = pTpl->cx;
  t.cy = pTpl->cy;
  std::string menu, cls;
  const WORD* p = reinterpret_cast<const WORD*>(pTpl + 1);
  p = detail::ReadSz(p, &menu);
  p = detail::ReadSz(p, &cls);
  p = detail::ReadSz(p, &t.caption);
  if (t.dwStyle & DS_SETFONT) {
    t.wPointSize = *p++;
    p = detail::ReadSz(p, &t.font);
  }
  for (int i = 0; i < pTpl->cdit; ++i) {
    // Items are DWORD-aligned.
    p = reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t{3});
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
    TemplateItem got{item->id, "", "", item->style, item->x, item->y, item->cx, item->cy};
    p = detail::ReadSz(reinterpret_cast<const WORD*>(item + 1), &got.cls);
    p = detail::ReadSz(p, &got.text);
    p += 1 + (*p ? *p / 2 : 0);  // creation data
    got.cls = detail::ClassName(got.cls);
    t.items.push_back(got);
  }
  return t;
}

// Expects the items in this order, each with WS_CHILD | WS_VISIBLE beyond the style
// given. Class names are matched without regard to case: the resource compiler writes
// them in capitals.
inline void ExpectItems(const DialogTemplate& t, const std::vector<TemplateItem>& want) {
  ASSERT_EQ(t.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const TemplateItem& got = t.items[i];
    const TemplateItem& w = want[i];
    EXPECT_EQ(got.nId, w.nId) << "item " << i;
    EXPECT_EQ(lstrcmpiA(got.cls.c_str(), w.cls.c_str()), 0) << w.nId << ": " << got.cls;
    EXPECT_EQ(got.text, w.text) << w.nId;
    EXPECT_EQ(got.dwStyle, w.dwStyle | WS_CHILD | WS_VISIBLE) << w.nId;
    EXPECT_EQ(got.x, w.x) << w.nId;
    EXPECT_EQ(got.y, w.y) << w.nId;
    EXPECT_EQ(got.cx, w.cx) << w.nId;
    EXPECT_EQ(got.cy, w.cy) << w.nId;
  }
}

}  // namespace gui
