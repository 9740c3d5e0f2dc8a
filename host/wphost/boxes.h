// Unattended runs: message boxes of the module are printed and closed at once.
#pragma once
#include <windows.h>

#include "owned_handle.h"

// While it lives, every message box that opens on this thread is written to stdout
// ("message box: CAPTION: TEXT") and closed with its default button. The module's other
// dialogs are left alone.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

  int Count() const;

 private:
  COwnedHook m_hook;
};
