// The built-in resource lines, NULL-terminated.
#pragma once

#include <X11/Intrinsic.h>

extern String fallbackResources[];
