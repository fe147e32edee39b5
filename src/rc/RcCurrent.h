// The configuration a new canvas starts from, read once and kept.
#pragma once

#include "rc/Rc.h"

// The configuration for a new canvas; the caller must not free it.
RcContents* RcCurrent();
// Forgets the cached configuration so the next RcCurrent reads every
// source again (the home directory is looked up again too).
void RcCacheFlush();
// Looks for the user's .Dorvrc in dir instead of the home directory
// (nullptr: the home directory again); flushes the cache.
void RcUseHomeDirectory(const char* dir);
