// wphost --version: the version of wphost and of the module it would load.
#pragma once

// Prints the project version of wphost and the file version of the wallpaper.dll beside
// it, as Windows' file properties show it, or why that DLL has none. Returns the exit
// status: 0, also when the DLL is missing, since the line says so.
int PrintVersion();
