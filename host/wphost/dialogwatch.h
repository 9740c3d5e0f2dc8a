// Watches the module's modal dialog open on this thread, as a host may: where its
// preview placeholder lies, told to a status file once the dialog is shown (so that a
// script can capture the preview), and printed to stdout.
#pragma once
#include <windows.h>

#include "owned_handle.h"

#include <string>

class DialogWatch {
 public:
  // pszStatusFile may be empty: then only stdout hears of it.
  explicit DialogWatch(const std::string& statusFile);
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

 private:
  COwnedHook m_hook;
};
