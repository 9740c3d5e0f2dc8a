// What the monkey does to the dialog or the panel, one action at a time: each is drawn at
// random, written as a line of text before it is done (so that a failing sequence can be
// replayed from its file) and done with real input through the system's queue.
#pragma once
#include <windows.h>

#include <optional>
#include <random>
#include <string>

namespace monkey {

struct Action {
  enum class Kind {
    kClick,        // a left click at (x, y) of the window, from its top left corner
    kDoubleClick,
    kPress,        // a click on the middle of control nId
    kKey,          // a key (or Shift and a key): text holds its name
    kType,         // keys that type text
    kImage,        // the host hands the panel another image: text holds its spec
    kSysColor,     // a system colour changes: nId is its index, cr the colour
  };
  Kind kind = Kind::kClick;
  int x = 0, y = 0;
  int nId = 0;
  COLORREF cr = 0;
  std::string text;
};

// One line, such as "click 120 44", "press 4546", "key SHIFT+TAB", "type -99999",
// "image buffer 24 300 200 17", "syscolor 1 00FF8040".
std::string Format(const Action& a);
std::optional<Action> Parse(const std::string& line);

// A random action for the dialog (bPanel false) or the panel hWnd; image specs come from
// pickImage. The dialog's Help button is never clicked: it starts the system's help
// program, which waits for a person (there is no help file here) and holds the dialog.
Action Draw(std::mt19937& rng, HWND hWnd, bool bPanel, std::string (*pickImage)(std::mt19937&));

// Does a click, press, key or typing to hWnd (brought to the foreground first); false
// for the actions that the session does itself (images, colours). A key or typing that
// would press the dialog's Help button (it has the focus) does nothing.
bool Perform(const Action& a, HWND hWnd, bool bPanel);

}  // namespace monkey
