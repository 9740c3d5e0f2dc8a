// Test surface of q32Comm: the log of error records, declared for hosts as well in the
// stand-ins' header of sdk/. The module never calls these.
#pragma once
#include "q32standin.h"
