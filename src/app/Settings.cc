/*
 * Turns the size text in appSettings into canvas dimensions. The parser writes the defaults first
 * and then replaces each part that is given and lies within 1 to IMAGE_MAX_SIDE, so both outputs
 * are usable even when it returns false.
 */
#include "app/Settings.h"

#include "app/App.h"
#include "app/Util.h"

namespace {

constexpr int DEFAULT_CANVAS_WIDTH = 300;
constexpr int DEFAULT_CANVAS_HEIGHT = 200;

}  // namespace

// Parses a size setting; false when a given part cannot be made.
bool SettingsSizeParse(const char* text, int* width, int* height) {
  *width = DEFAULT_CANVAS_WIDTH;
  *height = DEFAULT_CANVAS_HEIGHT;
  if (!text) return true;
  int x, y;
  unsigned w = 0, h = 0;
  int flags = XParseGeometry(text, &x, &y, &w, &h);
  bool ok = true;
  if (flags & WidthValue) {
    if (w >= 1 && w <= IMAGE_MAX_SIDE)
      *width = static_cast<int>(w);
    else
      ok = false;
  }
  // Each part is judged alone: "x0" sets only HeightValue, so the size stays 300 x 200 and the
  // result is false.
  if (flags & HeightValue) {
    if (h >= 1 && h <= IMAGE_MAX_SIDE)
      *height = static_cast<int>(h);
    else
      ok = false;
  }
  return ok;
}

void SettingsDefaultSize(int* width, int* height) {
  int w, h;
  SettingsSizeParse(appSettings.size, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

String SettingsRcFile() { return appSettings.rcFile; }
