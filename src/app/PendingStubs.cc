// Temporary stand-ins for entry points that other folders provide; the real
// (strong) definitions replace them at link time.
#include <X11/Intrinsic.h>

#include "app/Pending.h"

#define WEAK __attribute__((weak))

WEAK void ClipboardReset() {}
