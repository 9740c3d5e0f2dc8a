// wphost panel: a host window that embeds the module's wallpaper panel at its client
// origin, answers and prints the panel's messages, reports what each Apply wrote, hands
// the panel new images and a tooltip object, and passes the system's broadcasts on to it.
#pragma once

#include <string>

#include "options.h"
#include "wallpaper_plugin.h"

// Runs the host window's message loop until it closes; returns the exit status. The
// image path and the wallpaper name are the ANSI strings handed to the module.
int RunPanelHost(const HostCommand& cmd, const std::string& ansiImage, const std::string& ansiName,
                 PFN_SETJX2WALLPAPER pfnSetJX2WallPaper);
