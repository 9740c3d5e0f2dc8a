// wphost panel: a host window that embeds the module's wallpaper panel at its client
// origin, answers and prints the panel's messages, hands it new images and a tooltip
// object, and passes the system's broadcasts on to it.
#pragma once

#include "options.h"
#include "wallpaper_plugin.h"

// Runs the host window's message loop until it closes; returns the exit status.
int RunPanelHost(const HostCommand& cmd, PFN_SETJX2WALLPAPER pfnSetJX2WallPaper);
