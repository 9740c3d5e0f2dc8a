// The command line of wphost, parsed into what the host hands to the module.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "wallpaper_plugin.h"

enum class CommandKind { kHelp, kApply, kClear, kDialog, kPanel };

struct HostCommand {
  CommandKind kind = CommandKind::kHelp;
  std::string image;             // apply: the image file
  int nMode = WPMODE_CENTER;     // the module's own starting mode
  bool bFit = false;
  WORD wFlip = 0;
  int nOffsetX = 0;
  int nOffsetY = 0;
  std::string name = "wphost.bmp";
  bool bBuffer = false;          // read the image into a host buffer first
  int nOp = WPOP_APPLY;
  bool bAnswerBoxes = false;     // close the module's message boxes with their default button
  std::string statusFile;        // dialog, panel: where to tell that the window is shown
  bool bRefuseApply = false;     // panel: answer the panel's question before Apply with no
  bool bWait = false;            // apply, dialog, clear: wait for Enter before ending
};

// Fills *pCommand from the arguments after the program name. Returns "" on success, or a
// message that says what is wrong.
std::string ParseCommand(const std::vector<std::string>& args, HostCommand* pCommand);

// Words used in the output and accepted on the command line.
const char* ModeName(int nMode);
const char* FlipName(WORD wFlip);
const char* OpName(int nOp);

extern const char kUsage[];
