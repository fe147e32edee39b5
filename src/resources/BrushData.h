// The built-in brush images as XPM data.
#pragma once

constexpr int BRUSH_COUNT = 26;
extern const char* const* const brushXpmData[BRUSH_COUNT];
