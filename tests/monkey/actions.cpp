/*
 * Draws random user actions for a window under test, turns them into one-line text and back, and
 * plays them as mouse and keyboard input. Drawing measures the live window, so what comes out
 * depends on its size and visible controls as well as on the caller's generator, which is the only
 * state carried from one draw to the next. Positions are kept relative to the window, or to the
 * control for a press, and become screen positions only when played, so a window that has moved is
 * still hit. Image and colour changes are drawn and written here, but playing them is left to the
 * caller.
 */
#include "actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "support/real_input.h"
#include "resources/resource.h"

namespace monkey {
namespace {

struct KeyName {
  const char* pszName;
  WORD vk;
};
// Names are matched whole and in upper case. Modifiers have no entry here: Perform strips a SHIFT+
// or ALT+ prefix before the lookup, so a new base key in kDrawnKeys needs a row in this table too,
// or it is silently skipped.
const KeyName kKeys[] = {
    {"TAB", VK_TAB},     {"LEFT", VK_LEFT},   {"RIGHT", VK_RIGHT}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},   {"SPACE", VK_SPACE}, {"HOME", VK_HOME},   {"END", VK_END},
    {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"BACK", VK_BACK}, {"DELETE", VK_DELETE},
    {"PRIOR", VK_PRIOR}, {"NEXT", VK_NEXT},
};
// Keys drawn, Tab and the arrows most often; Enter and Escape end the modal dialog.
const char* const kDrawnKeys[] = {"TAB",   "TAB",  "TAB",  "SHIFT+TAB", "SHIFT+TAB", "LEFT",  "RIGHT",
                                  "UP",    "UP",   "DOWN", "DOWN",      "SPACE",     "SPACE", "HOME",
                                  "END",   "BACK", "DELETE", "ALT+DOWN", "PRIOR",    "NEXT",  "RETURN",
                                  "ESCAPE"};
// Texts typed: numbers in and far out of the range, signs, zeros, blanks and letters.
const char* const kTexts[] = {"7",     "42",     "-15",   "2000",        "-2000",       "2001",
                              "99999", "-99999", "0012",  "2147483648",  "-2147483649", "  5 ",
                              "-0",    "+9",     "-",     "abc",         "1e3",         "0",
                              "000",   "12 34",  "x7",    "300",         "-300",        "1023"};

WORD VirtualKeyOf(const std::string& name) {
  for (const KeyName& k : kKeys)
    if (name == k.pszName) return k.vk;
  // Zero stands for an unknown name; no key in the table has that code.
  return 0;
}

struct Child {
  HWND hWnd;
  int nId;
};

// EnumChildWindows also visits deeper descendants, hence the parent test against the entry that
// VisibleControls puts first in the vector. That entry must stay in front during the whole visit.
BOOL CALLBACK AddVisibleControl(HWND h, LPARAM l) {
  auto* v = reinterpret_cast<std::vector<Child>*>(l);
  // The window's own controls, not the parts of one (a list's edit field).
  if (IsWindowVisible(h) && GetParent(h) == v->front().hWnd) v->push_back({h, GetDlgCtrlID(h)});
  return TRUE;
}

// Every visible control of the window, the colour boxes' window among them.
std::vector<Child> VisibleControls(HWND hWnd) {
  // The first entry names the window itself, for the visit; it goes at the end.
  std::vector<Child> out = {{hWnd, 0}};
  EnumChildWindows(hWnd, AddVisibleControl, reinterpret_cast<LPARAM>(&out));
  out.erase(out.begin());
  return out;
}

// Takes a point relative to the window's top left corner, frame included, as Draw makes it. For
// the panel the answer is false at once, so its whole area may be clicked.
bool InsideHelp(HWND hWnd, int x, int y, bool bPanel) {
  if (bPanel) return false;
  RECT rcWindow, rcHelp;
  GetWindowRect(hWnd, &rcWindow);
  if (!GetWindowRect(GetDlgItem(hWnd, IDC_WP_HELP), &rcHelp)) return false;
  const POINT at = {rcWindow.left + x, rcWindow.top + y};
  return PtInRect(&rcHelp, at) != FALSE;
}

// True when the dialog's Help button has the keyboard focus: Space or Enter would press it.
bool HelpHasFocus(HWND hWnd, bool bPanel) {
  if (bPanel) return false;
  // The focus belongs to the window's own thread, and GetFocus would report only the calling
  // thread's, so that thread is asked for its state.
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(hWnd, nullptr), &info) &&
         info.hwndFocus == GetDlgItem(hWnd, IDC_WP_HELP);
}

// Keyboard input goes to the foreground window, which has to be a top-level one; the window passed
// in may be a child, so its root is brought forward.
void Foreground(HWND hWnd) {
  HWND hRoot = GetAncestor(hWnd, GA_ROOT);
  if (GetForegroundWindow() != hRoot) SetForegroundWindow(hRoot);
}

// Digit and letter keys have the character codes of '0' to '9' and 'A' to 'Z', so 'a' is sent as
// key 'A' without Shift and 'A' as the same key with it. A character not handled here is dropped.
void TypeChar(char c) {
  if (c >= '0' && c <= '9') return support::PressKey(static_cast<WORD>(c));
  if (c >= 'a' && c <= 'z') return support::PressKey(static_cast<WORD>(c - 'a' + 'A'));
  if (c >= 'A' && c <= 'Z') return support::PressWithShift(static_cast<WORD>(c));
  switch (c) {
    case '-': return support::PressKey(VK_OEM_MINUS);
    case '+': return support::PressWithShift(VK_OEM_PLUS);
    case ' ': return support::PressKey(VK_SPACE);
    case '.': return support::PressKey(VK_OEM_PERIOD);
    default: return;
  }
}

}  // namespace

// Parse reads these lines back, so the two must change together. A double click at 10, 20 becomes
// "dblclick 10 20".
std::string Format(const Action& a) {
  char line[256];
  switch (a.kind) {
    case Action::Kind::kClick: std::snprintf(line, sizeof line, "click %d %d", a.x, a.y); break;
    case Action::Kind::kDoubleClick: std::snprintf(line, sizeof line, "dblclick %d %d", a.x, a.y); break;
    case Action::Kind::kPress: std::snprintf(line, sizeof line, "press %d %d %d", a.nId, a.x, a.y); break;
    case Action::Kind::kKey: std::snprintf(line, sizeof line, "key %s", a.text.c_str()); break;
    // The text goes last and in brackets, as it may hold blanks.
    case Action::Kind::kType: std::snprintf(line, sizeof line, "type [%s]", a.text.c_str()); break;
    case Action::Kind::kImage: std::snprintf(line, sizeof line, "image %s", a.text.c_str()); break;
    case Action::Kind::kSysColor:
      // The colour is written as the COLORREF's hex value, blue first: RGB(255, 0, 0) gives
      // 0000FF.
      std::snprintf(line, sizeof line, "syscolor %d %06lX", a.nId, static_cast<unsigned long>(a.cr));
      break;
  }
  return line;
}

// Gives nullopt for an unknown word or missing fields.
std::optional<Action> Parse(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  Action a;
  if (word == "click" || word == "dblclick") {
    a.kind = word == "click" ? Action::Kind::kClick : Action::Kind::kDoubleClick;
    if (!(in >> a.x >> a.y)) return std::nullopt;
  } else if (word == "press") {
    a.kind = Action::Kind::kPress;
    if (!(in >> a.nId >> a.x >> a.y)) return std::nullopt;
  } else if (word == "key") {
    a.kind = Action::Kind::kKey;
    if (!(in >> a.text)) return std::nullopt;
  } else if (word == "type") {
    a.kind = Action::Kind::kType;
    // The first opening and the last closing bracket bound the text, so blanks and inner brackets
    // survive: "type [  5 ]" gives back the 5 with two blanks before it and one after.
    const size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    a.text = line.substr(open + 1, close - open - 1);
  } else if (word == "image") {
    a.kind = Action::Kind::kImage;
    // Everything after the first blank is the text, so a path with blanks stays whole.
    const size_t at = line.find(' ');
    if (at == std::string::npos) return std::nullopt;
    a.text = line.substr(at + 1);
  } else if (word == "syscolor") {
    a.kind = Action::Kind::kSysColor;
    unsigned long cr = 0;
    std::string hex;
    if (!(in >> a.nId >> hex)) return std::nullopt;
    cr = std::strtoul(hex.c_str(), nullptr, 16);
    a.cr = static_cast<COLORREF>(cr);
  } else {
    return std::nullopt;
  }
  return a;
}

// One roll from 0 to 99 picks the kind through rising limits. For the panel that is 6% images, 3%
// colours, 8% Apply, 23% clicks, 30% presses, 18% keys and 12% texts. The dialog has no image or
// Apply share: its colours take 9% and its clicks 31%.
Action Draw(std::mt19937& rng, HWND hWnd, bool bPanel, std::string (*pickImage)(std::mt19937&)) {
  Action a;
  RECT rc;
  GetWindowRect(hWnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const unsigned r = rng() % 100;
  if (bPanel && r < 6) {
    a.kind = Action::Kind::kImage;
    a.text = pickImage(rng);
    return a;
  }
  if (r < 9) {
    // Colours that the preview and the composition take: the desktop, the pattern (window
    // text) and the faces that the panel paints.
    static const int kIndexes[] = {COLOR_BACKGROUND, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_WINDOW};
    a.kind = Action::Kind::kSysColor;
    a.nId = kIndexes[rng() % 4];
    // The mask keeps the top byte zero, as a plain RGB COLORREF needs.
    a.cr = rng() & 0xFFFFFF;
    return a;
  }
  if (bPanel && r < 17) {
    // Apply is what the panel is for: it comes more often than a random press finds it.
    a.kind = Action::Kind::kPress;
    a.nId = IDC_WP_APPLY;
    a.x = a.y = 3;
    return a;
  }
  if (r < 40) {
    for (int tries = 0; tries < 20; ++tries) {
      a.kind = rng() % 8 == 0 ? Action::Kind::kDoubleClick : Action::Kind::kClick;
      // The lower bound of 1 avoids a division by zero when the window has no width.
      a.x = static_cast<int>(rng() % std::max(w, 1));
      a.y = static_cast<int>(rng() % std::max(h, 1));
      if (!InsideHelp(hWnd, a.x, a.y, bPanel)) break;
    }
    return a;
  }
  if (r < 70) {
    std::vector<Child> controls = VisibleControls(hWnd);
    std::vector<Child> usable;
    for (const Child& c : controls)
      if (bPanel || c.nId != IDC_WP_HELP) usable.push_back(c);
    // With no control to press, the roll is still below 88 and a key is drawn instead.
    if (!usable.empty()) {
      const Child& c = usable[rng() % usable.size()];
      RECT rcControl;
      GetWindowRect(c.hWnd, &rcControl);
      a.kind = Action::Kind::kPress;
      a.nId = c.nId;
      a.x = static_cast<int>(rng() % std::max<LONG>(rcControl.right - rcControl.left, 1));
      a.y = static_cast<int>(rng() % std::max<LONG>(rcControl.bottom - rcControl.top, 1));
      return a;
    }
  }
  if (r < 88) {
    a.kind = Action::Kind::kKey;
    // Repeats in the list are the weights: TAB stands in 3 of 22 places.
    a.text = kDrawnKeys[rng() % (sizeof kDrawnKeys / sizeof kDrawnKeys[0])];
    return a;
  }
  a.kind = Action::Kind::kType;
  // Half the time the field's text is selected first, so that the text replaces it.
  a.text = std::string(rng() % 2 ? "^" : "") + kTexts[rng() % (sizeof kTexts / sizeof kTexts[0])];
  return a;
}

// Returns false only for the kinds it leaves to the caller. An action skipped because its control
// is absent, its key unknown or Help has the focus still counts as done.
bool Perform(const Action& a, HWND hWnd, bool bPanel) {
  RECT rc;
  GetWindowRect(hWnd, &rc);
  switch (a.kind) {
    case Action::Kind::kClick:
      support::ClickAt(rc.left + a.x, rc.top + a.y);
      return true;
    case Action::Kind::kDoubleClick:
      support::ClickAt(rc.left + a.x, rc.top + a.y, 2);
      return true;
    case Action::Kind::kPress: {
      // The control by id, also one that sits inside another (the list's edit).
      HWND hControl = GetDlgItem(hWnd, a.nId);
      if (!hControl) return true;
      RECT rcControl;
      GetWindowRect(hControl, &rcControl);
      // The control may be smaller now than when the action was drawn, so the point is held to its
      // last column and row: with 80 drawn and a width of 75, the click lands at 74.
      const int x = std::min<int>(rcControl.left + a.x, rcControl.right - 1);
      const int y = std::min<int>(rcControl.top + a.y, rcControl.bottom - 1);
      support::ClickAt(x, y);
      return true;
    }
    case Action::Kind::kKey: {
      Foreground(hWnd);
      std::string name = a.text;
      WORD modifier = 0;
      if (name.rfind("SHIFT+", 0) == 0) {
        modifier = VK_SHIFT;
        name = name.substr(6);
      } else if (name.rfind("ALT+", 0) == 0) {
        modifier = VK_MENU;
        name = name.substr(4);
      }
      const WORD vk = VirtualKeyOf(name);
      if (!vk) return true;
      // Help is left alone from the keyboard too.
      if ((vk == VK_SPACE || vk == VK_RETURN) && HelpHasFocus(hWnd, bPanel)) return true;
      // The modifier is held down around the key and must be released afterwards, or it would
      // alter later input.
      if (modifier) support::SendKey(modifier, false);
      support::PressKey(vk);
      if (modifier) support::SendKey(modifier, true);
      Sleep(30);
      return true;
    }
    case Action::Kind::kType: {
      Foreground(hWnd);
      // A text may hold blanks, and a Space would press the focused Help button.
      if (HelpHasFocus(hWnd, bPanel)) return true;
      std::string text = a.text;
      // The leading caret is a mark from Draw and is not typed. Home, then End with Shift held,
      // selects the field's text, so the first character typed replaces it.
      if (!text.empty() && text[0] == '^') {
        text = text.substr(1);
        support::PressKey(VK_HOME);
        support::SendKey(VK_SHIFT, false);
        support::PressKey(VK_END);
        support::SendKey(VK_SHIFT, true);
      }
      for (char c : text) TypeChar(c);
      return true;
    }
    case Action::Kind::kImage:
    case Action::Kind::kSysColor:
      return false;
  }
  return false;
}

}  // namespace monkey
