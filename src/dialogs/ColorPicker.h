// A reusable colour chooser: a hue/saturation wheel, value, red, green and
// blue sliders with text fields, a preview patch and a screen "match".
// Callers know a picker only by its "colorPicker" form.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct ColorPalette;
struct RasterImage;

typedef void (*ColorPickerChangeProc)(Widget form, XtPointer client, Pixel pixel);

constexpr int COLOR_WHEEL_SIDE = 120;  // the pixmap and the wheel widget
constexpr int COLOR_WHEEL_DISC = 100;  // the computed square holding the disc
constexpr int COLOR_WHEEL_RADIUS = 50;
constexpr int COLOR_WHEEL_COLORS = 64;  // indexed wheels are reduced to this many
static_assert(COLOR_WHEEL_DISC == 2 * COLOR_WHEEL_RADIUS, "disc fills its square");
static_assert((COLOR_WHEEL_SIDE - COLOR_WHEEL_DISC) % 2 == 0, "square centred in the pixmap");

struct ColorPicker {
  Boolean initialising;  // building: no allocation, no change procedure
  Boolean inCallback;    // the change procedure runs: setters do nothing
  Widget form;
  Widget valueScroll, redScroll, greenScroll, blueScroll;
  GC backgroundGC;
  GC cursorGC;
  Pixmap wheelPixmap;
  Widget wheel;
  int cursorDx, cursorDy;  // leftwards and upwards from the wheel centre
  Pixel backgroundPixel;
  Widget view;
  Pixel pixel;  // given, a private cell of the picker's, or 0
  Colormap colormap;
  Widget valueEntry, redEntry, greenEntry, blueEntry;
  Boolean rgbChanged;
  float hue;  // degrees, 0 <= hue < 360
  float saturation;
  float value;
  float red, green, blue;
  ColorPalette* palette;
  ColorPickerChangeProc changeProc;
  XtPointer changeClient;
  ColorPicker* next;
  // Beyond the shared fields.
  Boolean ownsCell;       // pixel is a private cell to free with the form
  Colormap cellColormap;  // where that cell lives
};

extern ColorPicker* colorPickerList;
// The 64-colour wheel of indexed palettes, made once per run.
extern RasterImage* colorWheelImage;

Widget ColorPickerCreateOnPalette(Widget parent, ColorPalette* palette, Pixel* pixel);
void ColorPickerSetChangeProc(Widget form, ColorPickerChangeProc proc, XtPointer client);
void ColorPickerSetColor(Widget form, XColor* color);
void ColorPickerSetPixel(Widget form, Pixel pixel);
Pixel ColorPickerGetPixel(Widget form);
// A static colour, overwritten by the next call; NULL for a non-picker.
XColor* ColorPickerGetColor(Widget form);
void ColorPickerSetPalette(Widget form, ColorPalette* palette);

// Channels 0..1, hue in degrees.
void ColorRgbToHsv(float r, float g, float b, float* h, float* s, float* v);
// A negative hue leaves the outputs as they were.
void ColorHsvToRgb(float h, float s, float v, float* r, float* g, float* b);

// Visible for tests and for the dialogs that embed a picker.
ColorPicker* ColorPickerOf(Widget form);
// Colour of point (x, y) of the 100 x 100 wheel square; false (and black)
// outside the disc.
bool ColorWheelPoint(int x, int y, float* r, float* g, float* b);
// A 0..1 channel as a 16-bit X channel (out-of-range values clamped).
unsigned short ColorChannel16(float c);
// Runs the field's typed text through the picker as Return would.
void ColorPickerTextAccept(Widget text, ColorPicker* picker);
void ColorPickerUpdate(ColorPicker* picker, Boolean setSliders, Boolean setTexts,
                       Boolean moveCursor);
