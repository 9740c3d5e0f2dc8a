// Image buffers of the host's buffer library with their ownership in the type: the module,
// the reference host and the libraries themselves hold buffers this way.
#pragma once
#include "owned_handle.h"
#include "q32base.h"

// An image buffer, released with spyBuf32FreeRel; 0 is none.
using COwnedBuffer = COwned<HandleTraits<HBUF32, spyBuf32FreeRel>>;
