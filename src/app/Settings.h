// What the application resources say, read for the floors above.
#pragma once

#include <X11/Intrinsic.h>

// Default size of new canvases, from the size setting; a missing, zero or
// oversized part keeps the built-in default (300 x 200).
void SettingsDefaultSize(int* width, int* height);
// Parses a size setting into width and height (the default for a missing
// part); false when a given part cannot be made.
bool SettingsSizeParse(const char* text, int* width, int* height);
// The rcFile setting, NULL when not given.
String SettingsRcFile();
