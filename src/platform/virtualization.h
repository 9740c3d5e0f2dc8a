// Whether this process's writes into protected folders are file-virtualized: a legacy
// 32-bit program without a manifest that runs without elevation then "writes" into the
// Windows directory, but the file lands in the user's VirtualStore, which the desktop
// (never virtualized) does not read.
#pragma once

// True when the process token has file virtualization on. False also on systems that do
// not know the question (before Windows Vista), where no write is redirected.
bool IsFileVirtualizationOn();
