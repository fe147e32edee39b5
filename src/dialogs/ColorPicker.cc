/*
 * Implements a colour picker made of a hue and saturation wheel, four sliders with text fields, a
 * preview and a button that takes a colour from the screen. Each input changes either the RGB or
 * the HSV values, derives the other set and calls ColorPickerUpdate, which redraws the controls,
 * looks the colour up in the palette and runs the change procedure. The wheel is drawn once into a
 * pixmap, from which exposures and cursor erasing are served. Callers hold the form widget, and
 * the pickers are found again through a global list.
 */
#include "dialogs/ColorPicker.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Busy.h"
#include "dialogs/ScreenPick.h"
#include "dialogs/SliderRow.h"
#include "image/Image.h"
#include "image/Palette.h"
#include "image/Reduce.h"

// The living pickers, newest first; ColorPickerCreate adds to it and the form's destroy callback
// takes out.
ColorPicker* colorPickerList = nullptr;
// The wheel reduced to few colours for indexed palettes. It is made for the first such palette and
// then shared by the pickers, as it holds colours rather than pixels.
RasterImage* colorWheelImage = nullptr;

namespace {

// The result of ColorPickerGetColor, overwritten by the next call for any picker.
XColor pickerColor;

const char textTranslationText[] =
    "#override\n<Key>Return: color-text-ok()\n<Key>Linefeed: color-text-ok()\nCtrl<Key>M: "
    "color-text-ok()\nCtrl<Key>J: color-text-ok()\n";

// Radians, 0 <= angle < 2 pi; 0 at the centre.
double AngleOf(int dx, int dy) {
  if (dx == 0 && dy == 0) return 0;
  // The arguments are swapped on purpose. dx and dy are centre minus point, so straight up is 0
  // and the angle grows towards the left: dx 10, dy 0 gives pi / 2, which is hue 90.
  double a = atan2(static_cast<double>(dx), static_cast<double>(dy));
  return a < 0 ? a + 2 * M_PI : a;
}

float HueOf(int dx, int dy) {
  float h = static_cast<float>(AngleOf(dx, dy) * 180.0 / M_PI);
  // An angle just below a full turn can round up to 360 as a float; it counts as 0.
  return h >= 360 ? 0 : h;
}

// The two Derive helpers bring RGB and HSV into step. Whoever changes one set calls the matching
// helper before ColorPickerUpdate, which shows both.
void DeriveHsv(ColorPicker* p) {
  ColorRgbToHsv(p->red, p->green, p->blue, &p->hue, &p->saturation, &p->value);
}
void DeriveRgb(ColorPicker* p) {
  ColorHsvToRgb(p->hue, p->saturation, p->value, &p->red, &p->green, &p->blue);
}

// Truncates, so 0.5 gives 127; a NaN fails the first test and gives 0.
int Channel255(float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<int>(c * 255);
}

void SetText(Widget text, const char* s) { SliderRowSetText(text, s); }

// Draws the cursor ring at the stored offset, or erases it by copying the wheel back from the
// pixmap. Erasing relies on cursorDx and cursorDy still being those of the drawn ring, so callers
// erase first and then change them.
void ColorPickerDrawCursor(ColorPicker* p, bool draw) {
  Widget w = p->wheel;
  // An unrealized wheel has no window to draw in; the first exposure draws the ring.
  if (!XtIsRealized(w)) return;
  Display* dpy = XtDisplay(w);
  int width = w->core.width, height = w->core.height;
  // The offsets are centre minus cursor, hence the subtraction, and 3 is half the ring's width of
  // 6.
  int cx = width / 2 - p->cursorDx - 3;
  int cy = height / 2 - p->cursorDy - 3;
  if (draw) {
    XDrawArc(dpy, XtWindow(w), p->cursorGC, cx, cy, 6, 6, 0, 360 * 64);
  } else {
    // The pixmap keeps its size while the Form may resize the window. Both are aligned at their
    // centres, so a window 10 pixels narrower starts 5 pixels into the pixmap. The copied square
    // is one pixel larger on the near sides to cover the whole outline.
    int ox = (COLOR_WHEEL_SIDE - width) / 2, oy = (COLOR_WHEEL_SIDE - height) / 2;
    XCopyArea(dpy, p->wheelPixmap, XtWindow(w), p->backgroundGC, cx - 1 + ox, cy - 1 + oy, 8, 8,
              cx - 1, cy - 1);
  }
}

// Paints the disc in one of two ways. With a palette that is not indexed, the colour of each point
// is looked up directly. With an indexed one, the wheel is first reduced to COLOR_WHEEL_COLORS,
// and only those colours are requested from the palette.
void ColorPickerDrawWheel(Widget wheel, ColorPalette* palette, Pixel background, Pixmap pixmap,
                          GC gc) {
  Display* dpy = XtDisplay(wheel);
  // Starts from what the pixmap holds, because points outside the disc may be left unwritten.
  // Callers therefore fill it with the background first.
  XImage* xi = XGetImage(dpy, pixmap, 0, 0, COLOR_WHEEL_SIDE, COLOR_WHEEL_SIDE, AllPlanes, ZPixmap);
  if (!xi) return;
  BusyWatchAll(True);
  constexpr int off = (COLOR_WHEEL_SIDE - COLOR_WHEEL_DISC) / 2;
  // The computed wheel is needed on each call for direct lookup, but for indexed palettes only
  // until the reduced image exists.
  if (!palette->indexedPixels || !colorWheelImage) {
    RasterImage* rgb = ImageCreateRgb(COLOR_WHEEL_DISC, COLOR_WHEEL_DISC);
    for (int y = 0; rgb && y < COLOR_WHEEL_DISC; y++)
      for (int x = 0; x < COLOR_WHEEL_DISC; x++) {
        float r, g, b;
        // Outside the disc this yields black, which marks the corners in the image that is reduced
        // below.
        bool inside = ColorWheelPoint(x, y, &r, &g, &b);
        unsigned char* px =
            rgb->pixels + (static_cast<size_t>(y) * COLOR_WHEEL_DISC + static_cast<size_t>(x)) * 3;
        px[0] = static_cast<unsigned char>(Channel255(r));
        px[1] = static_cast<unsigned char>(Channel255(g));
        px[2] = static_cast<unsigned char>(Channel255(b));
        if (inside && !palette->indexedPixels) {
          XColor c;
          c.red = ColorChannel16(r), c.green = ColorChannel16(g), c.blue = ColorChannel16(b);
          c.flags = DoRed | DoGreen | DoBlue;
          XPutPixel(xi, x + off, y + off, PalettePixelOf(palette, &c));
        }
      }
    if (!palette->indexedPixels) {
      if (rgb) ImageRelease(rgb);
    } else if (rgb) {
      colorWheelImage = ImageReduceColors(rgb, COLOR_WHEEL_COLORS, 0);
    }
  }
  if (palette->indexedPixels && colorWheelImage && colorWheelImage->mapSize > 0) {
    RasterImage* im = colorWheelImage;
    int n = im->mapSize;
    std::vector<XColor> colors(static_cast<size_t>(n));
    std::vector<Pixel> pixels(static_cast<size_t>(n), 0);
    int blackIndex = 0;
    for (int i = 0; i < n; i++) {
      const unsigned char* m = im->mapColors + static_cast<size_t>(i) * 3;
      colors[static_cast<size_t>(i)].red = static_cast<unsigned short>(m[0] << 8);
      colors[static_cast<size_t>(i)].green = static_cast<unsigned short>(m[1] << 8);
      colors[static_cast<size_t>(i)].blue = static_cast<unsigned short>(m[2] << 8);
      colors[static_cast<size_t>(i)].flags = DoRed | DoGreen | DoBlue;
      // Remembers the entry that stands for the corners; it is drawn in the widget's background
      // instead of black.
      if (m[0] == 0 && m[1] == 0 && m[2] == 0) blackIndex = i;
    }
    PaletteAllocPixels(palette, colors.data(), n, pixels.data());
    for (int y = 0; y < im->height && y < COLOR_WHEEL_DISC; y++)
      for (int x = 0; x < im->width && x < COLOR_WHEEL_DISC; x++) {
        unsigned idx = ImageIndexAt(
            im, static_cast<size_t>(y) * static_cast<size_t>(im->width) + static_cast<size_t>(x));
        // An index beyond the colour map has no pixel; the point keeps the background.
        if (idx >= static_cast<unsigned>(n)) continue;
        Pixel px = static_cast<int>(idx) == blackIndex ? background : pixels[idx];
        XPutPixel(xi, x + off, y + off, px);
      }
  }
  XPutImage(dpy, pixmap, gc, xi, 0, 0, 0, 0, COLOR_WHEEL_SIDE, COLOR_WHEEL_SIDE);
  // Frees the image's pixel data together with the structure.
  XDestroyImage(xi);
  BusyWatchAll(False);
}

// Restores just the exposed rectangle from the pixmap, shifted by the same centring as in
// ColorPickerDrawCursor. The ring is not in the pixmap and is drawn again on top.
void colorPickerExposeHandler(Widget w, XtPointer client, XEvent* ev, Boolean*) {
  ColorPicker* p = static_cast<ColorPicker*>(client);
  if (ev->type != Expose) return;
  int ox = (COLOR_WHEEL_SIDE - static_cast<int>(w->core.width)) / 2;
  int oy = (COLOR_WHEEL_SIDE - static_cast<int>(w->core.height)) / 2;
  XExposeEvent* e = &ev->xexpose;
  XCopyArea(XtDisplay(w), p->wheelPixmap, XtWindow(w), p->backgroundGC, e->x + ox, e->y + oy,
            static_cast<unsigned>(e->width), static_cast<unsigned>(e->height), e->x, e->y);
  ColorPickerDrawCursor(p, true);
}

void colorPickerWheelHandler(Widget w, XtPointer client, XEvent* ev, Boolean*) {
  ColorPicker* p = static_cast<ColorPicker*>(client);
  int px, py;
  if (ev->type == ButtonPress) {
    px = ev->xbutton.x, py = ev->xbutton.y;
  } else if (ev->type == MotionNotify) {
    px = ev->xmotion.x, py = ev->xmotion.y;
  } else {
    return;
  }
  // Takes the waiting motion events off the queue and keeps the last position, so that a slow
  // redraw does not trail behind the pointer.
  XEvent later;
  while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), MotionNotify, &later))
    px = later.xmotion.x, py = later.xmotion.y;
  int dx = static_cast<int>(w->core.width) / 2 - px;
  int dy = static_cast<int>(w->core.height) / 2 - py;
  double rad = AngleOf(dx, dy);
  p->hue = HueOf(dx, dy);
  // A distance of 50 pixels is full saturation: dx 15, dy 20 is 25 pixels from the centre and
  // gives 0.5.
  p->saturation =
      static_cast<float>(sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * 0.02);
  // Beyond the rim the hue still follows the pointer, while the ring is held on the rim at the
  // same angle. Sine goes with dx and cosine with dy, to match AngleOf.
  if (p->saturation >= 1) {
    p->saturation = 1;
    dx = static_cast<int>(sin(rad) * COLOR_WHEEL_RADIUS);
    dy = static_cast<int>(cos(rad) * COLOR_WHEEL_RADIUS);
  }
  // Erased at the old offset before the new one is stored.
  ColorPickerDrawCursor(p, false);
  p->cursorDx = dx;
  p->cursorDy = dy;
  ColorPickerDrawCursor(p, true);
  p->rgbChanged = False;
  DeriveRgb(p);
  // The ring has just been moved here, and recomputing it from hue and saturation could shift it
  // by a rounding step.
  ColorPickerUpdate(p, True, True, False);
}

void colorPickerScrollCallback(Widget bar, XtPointer client, XtPointer call) {
  ColorPicker* p = static_cast<ColorPicker*>(client);
  float pos = SliderJumpValue(call);
  if (bar == p->valueScroll) {
    p->value = pos;
    // rgbChanged tells which set was edited and so which one is derived below.
    p->rgbChanged = False;
  } else {
    if (bar == p->redScroll)
      p->red = pos;
    else if (bar == p->greenScroll)
      p->green = pos;
    else if (bar == p->blueScroll)
      p->blue = pos;
    else
      return;
    p->rgbChanged = True;
  }
  if (p->rgbChanged)
    DeriveHsv(p);
  else
    DeriveRgb(p);
  // The value slider leaves hue and saturation alone, so the ring moves only after a change of
  // red, green or blue.
  ColorPickerUpdate(p, True, True, p->rgbChanged);
}

void colorPickerMatchCallback(Widget w, XtPointer client, XtPointer) {
  ColorPicker* p = static_cast<ColorPicker*>(client);
  XColor* c = ScreenPickColor(w);
  // Without a picked colour the picker keeps the one it has.
  if (!c) return;
  p->red = static_cast<float>(c->red >> 8) / 255.0f;
  p->green = static_cast<float>(c->green >> 8) / 255.0f;
  p->blue = static_cast<float>(c->blue >> 8) / 255.0f;
  p->rgbChanged = True;
  DeriveHsv(p);
  ColorPickerUpdate(p, True, True, True);
}

// An action receives only the text widget. The picker is found by climbing to the ancestor named
// "colorPicker" and looking that form up in the list, so the name must match the one given in
// ColorPickerCreate.
void colorTextOkAction(Widget w, XEvent*, String*, Cardinal*) {
  Widget form = XtParent(w);
  while (form && strcmp(XtName(form), "colorPicker") != 0) form = XtParent(form);
  if (!form) return;
  if (ColorPicker* p = ColorPickerOf(form)) ColorPickerTextAccept(w, p);
}

void colorPickerDestroyCallback(Widget form, XtPointer client, XtPointer) {
  ColorPicker* p = static_cast<ColorPicker*>(client);
  Display* dpy = XtDisplay(form);
  // Frees the cell in the colormap it came from. p->colormap may have changed since, through
  // ColorPickerSetPalette.
  if (p->ownsCell) XFreeColors(dpy, p->cellColormap, &p->pixel, 1, 0);
  if (p->wheelPixmap != None) XFreePixmap(dpy, p->wheelPixmap);
  if (p->backgroundGC) XtReleaseGC(form, p->backgroundGC);
  if (p->cursorGC) XtReleaseGC(form, p->cursorGC);
  // Walks the links rather than the nodes, so the head of the list needs no case of its own.
  for (ColorPicker** q = &colorPickerList; *q; q = &(*q)->next)
    if (*q == p) {
      *q = p->next;
      break;
    }
  XtFree(reinterpret_cast<char*>(p));
}

SliderRowKind pickerRow = {"valueLabel",    "valueBar",        "valueText",         nullptr,
                           "color-text-ok", colorTextOkAction, textTranslationText, nullptr};

// Builds the widgets and the record, but no wheel picture or palette yet. While initialising is
// set, ColorPickerUpdate only shows values; ColorPickerCreateOnPalette supplies the rest and
// clears the flag.
ColorPicker* ColorPickerCreate(Widget parent, Colormap colormap, Pixel* pixel) {
  ColorPicker* p = reinterpret_cast<ColorPicker*>(XtMalloc(sizeof(ColorPicker)));
  memset(p, 0, sizeof *p);
  p->initialising = True;
  p->colormap = colormap;
  Widget form = XtVaCreateManagedWidget("colorPicker", formWidgetClass, parent, nullptr);
  p->form = form;
  p->wheel = XtVaCreateManagedWidget("palette", widgetClass, form, XtNwidth, COLOR_WHEEL_SIDE,
                                     XtNheight, COLOR_WHEEL_SIDE, nullptr);
  XtAddEventHandler(p->wheel, ExposureMask, False, colorPickerExposeHandler, p);
  XtAddEventHandler(p->wheel, ButtonPressMask | ButtonMotionMask, False, colorPickerWheelHandler,
                    p);
  Display* dpy = XtDisplay(form);
  XGCValues v;
  v.foreground = BlackPixel(dpy, DefaultScreen(dpy));
  p->cursorGC = XtGetGC(form, GCForeground, &v);

  if (pixel) {
    p->pixel = *pixel;
  } else {
    unsigned long planes;
    Pixel cell;
    // Needs a colormap with writable cells. If none can be had, pixel stays 0 and ownsCell stays
    // False, so the destroy callback frees no cell.
    if (XAllocColorCells(dpy, colormap, False, &planes, 0, &cell, 1)) {
      XColor white;
      white.pixel = cell;
      // White matches the starting values of red, green and blue set further down.
      white.red = white.green = white.blue = 0xFFFF;
      white.flags = DoRed | DoGreen | DoBlue;
      XStoreColor(dpy, colormap, &white);
      p->pixel = cell;
      p->ownsCell = True;
      p->cellColormap = colormap;
    }
  }
  XtAddCallback(form, XtNdestroyCallback, colorPickerDestroyCallback, p);

  p->view = XtVaCreateManagedWidget("view", widgetClass, form, XtNwidth, 40, XtNheight, 40,
                                    XtNfromHoriz, p->wheel, XtNbackground, p->pixel, nullptr);
  Widget match = XtVaCreateManagedWidget("match", commandWidgetClass, form, XtNfromVert, p->view,
                                         XtNfromHoriz, p->wheel, nullptr);
  XtAddCallback(match, XtNcallback, colorPickerMatchCallback, p);
  Widget row = SliderRowMake(form, p->wheel, "Value", &pickerRow, &p->valueScroll, &p->valueEntry);
  row = SliderRowMake(form, row, "Red", &pickerRow, &p->redScroll, &p->redEntry);
  row = SliderRowMake(form, row, "Green", &pickerRow, &p->greenScroll, &p->greenEntry);
  SliderRowMake(form, row, "Blue", &pickerRow, &p->blueScroll, &p->blueEntry);
  for (Widget bar : {p->valueScroll, p->redScroll, p->greenScroll, p->blueScroll})
    XtAddCallback(bar, XtNjumpProc, colorPickerScrollCallback, p);

  p->red = p->green = p->blue = 1;
  p->rgbChanged = True;
  // White gives hue 0, saturation 0 and value 1, which puts the ring at the centre.
  DeriveHsv(p);
  ColorPickerUpdate(p, True, True, True);
  p->next = colorPickerList;
  colorPickerList = p;
  return p;
}

}  // namespace

// Scales 0..1 to the 16 bits of an XColor channel by truncation: 0.5 gives 32767. Values outside
// the range are held at the ends.
unsigned short ColorChannel16(float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 0xFFFF;
  return static_cast<unsigned short>(c * 65535);
}

// Gives the colour at a point of the disc, counted from the top left of its square, at full value.
// Points exactly on the rim are inside; the comparison uses squared integers and so has no
// rounding.
bool ColorWheelPoint(int x, int y, float* r, float* g, float* b) {
  int dx = COLOR_WHEEL_RADIUS - x, dy = COLOR_WHEEL_RADIUS - y;
  if (dx * dx + dy * dy > COLOR_WHEEL_RADIUS * COLOR_WHEEL_RADIUS) {
    *r = *g = *b = 0;
    return false;
  }
  float s = static_cast<float>(sqrt(static_cast<double>(dx * dx + dy * dy)) * 0.02);
  ColorHsvToRgb(HueOf(dx, dy), s, 1, r, g, b);
  return true;
}

// Converts channels in 0..1 to a hue in degrees and a saturation and value in 0..1. For 1, 0.5, 0
// the largest channel is red and delta is 1, so the hue is 0.5 * 60 = 30.
void ColorRgbToHsv(float r, float g, float b, float* h, float* s, float* v) {
  float max = r, min = r;
  if (g > max) max = g;
  if (b > max) max = b;
  if (g < min) min = g;
  if (b < min) min = b;
  *v = max;
  *s = max != 0 ? (max - min) / max : 0;
  // Greys and black have no hue; leaving here also avoids dividing by a delta of 0.
  if (*s == 0) {
    *h = 0;
    return;
  }
  float delta = max - min;
  float hh;
  if (r == max)
    hh = (g - b) / delta;
  else if (g == max)
    hh = 2 + (b - r) / delta;
  else
    hh = 4 + (r - g) / delta;
  hh *= 60;
  // Reds that lean to blue come out negative: 1, 0, 0.5 gives -30, which becomes 330.
  if (hh < 0) hh += 360;
  *h = hh;
}

// Splits the circle into six sectors of 60 degrees, where one channel is v, one is p and one moves
// between them. Hue 90 with s and v at 1 gives sector 1 and f 0.5, hence q 0.5, and the result is
// 0.5, 1, 0.
void ColorHsvToRgb(float h, float s, float v, float* r, float* g, float* b) {
  if (s == 0 && h == 0) {
    *r = *g = *b = v;
    return;
  }
  if (h >= 360) h = 0;
  float h6 = h / 60;
  int i = static_cast<int>(h6);
  float f = h6 - static_cast<float>(i);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Conversion to int would turn -0.5 into sector 0, so a negative hue is tested separately. It
  // reaches the default, which leaves the outputs as they were.
  switch (h6 < 0 ? -1 : i) {
    case 0:
      *r = v, *g = t, *b = p;
      break;
    case 1:
      *r = q, *g = v, *b = p;
      break;
    case 2:
      *r = p, *g = v, *b = t;
      break;
    case 3:
      *r = p, *g = q, *b = v;
      break;
    case 4:
      *r = t, *g = p, *b = v;
      break;
    case 5:
      *r = v, *g = p, *b = q;
      break;
    default:
      break;
  }
}

// Null for a widget that is no living picker's form. The public functions start with this lookup
// and do nothing, or return zero or null, when it fails.
ColorPicker* ColorPickerOf(Widget form) {
  if (!form) return nullptr;
  for (ColorPicker* p = colorPickerList; p; p = p->next)
    if (p->form == form) return p;
  return nullptr;
}

// Shows the current values in the parts asked for, then passes the colour on to the preview and
// the change procedure. RGB and HSV must already agree.
void ColorPickerUpdate(ColorPicker* p, Boolean setSliders, Boolean setTexts, Boolean moveCursor) {
  if (setSliders) {
    SliderShow(p->valueScroll, p->value);
    SliderShow(p->redScroll, p->red);
    SliderShow(p->greenScroll, p->green);
    SliderShow(p->blueScroll, p->blue);
  }
  if (setTexts) {
    char buf[32];
    snprintf(buf, sizeof buf, "%5.3f", static_cast<double>(p->value));
    SetText(p->valueEntry, buf);
    snprintf(buf, sizeof buf, "%d", Channel255(p->red));
    SetText(p->redEntry, buf);
    snprintf(buf, sizeof buf, "%d", Channel255(p->green));
    SetText(p->greenEntry, buf);
    snprintf(buf, sizeof buf, "%d", Channel255(p->blue));
    SetText(p->blueEntry, buf);
  }
  if (moveCursor) {
    ColorPickerDrawCursor(p, false);
    // The reverse of the wheel handler's sum: hue 90 at saturation 0.5 puts the ring half a radius
    // to the left of the centre.
    double rad = p->hue * M_PI / 180.0;
    p->cursorDx = static_cast<int>(COLOR_WHEEL_RADIUS * p->saturation * sin(rad));
    p->cursorDy = static_cast<int>(COLOR_WHEEL_RADIUS * p->saturation * cos(rad));
    ColorPickerDrawCursor(p, true);
  }
  // During construction, or after the palette was taken away, the controls are right but no pixel
  // can be looked up.
  if (p->initialising || !p->palette) return;
  XColor c;
  c.red = ColorChannel16(p->red);
  c.green = ColorChannel16(p->green);
  c.blue = ColorChannel16(p->blue);
  c.flags = DoRed | DoGreen | DoBlue;
  Pixel pixel = PalettePixelOf(p->palette, &c);
  XtVaSetValues(p->view, XtNbackground, pixel, nullptr);
  if (p->changeProc) {
    // While this is set, ColorPickerSetColor and ColorPickerSetPixel return at once, so a change
    // procedure that calls them cannot start an endless round.
    p->inCallback = True;
    p->changeProc(p->form, p->changeClient, pixel);
    p->inCallback = False;
  }
}

// Accepts a typed entry: a decimal for the value, an integer from 0 to 255 for a channel.
// Unreadable input restores the field, and input out of range is held at the nearest end and shown
// so.
void ColorPickerTextAccept(Widget text, ColorPicker* p) {
  String s = nullptr;
  XtVaGetValues(text, XtNstring, &s, nullptr);
  if (!s) return;
  char buf[32];
  if (text == p->valueEntry) {
    char* end = nullptr;
    errno = 0;
    double n = strtod(s, &end);
    // strtod also reads "inf" and "nan", which the finite test turns away.
    if (end == s || errno == ERANGE || !std::isfinite(n)) {
      // Not a number: the field goes back to the value in use.
      snprintf(buf, sizeof buf, "%5.3f", static_cast<double>(p->value));
      SetText(text, buf);
      return;
    }
    // A value beyond 0..1 has no colour: it is held at the nearest end.
    if (n > 1 || n < 0) {
      n = n > 1 ? 1 : 0;
      snprintf(buf, sizeof buf, "%5.3f", n);
      SetText(text, buf);
    }
    // Compared in whole thousandths, so that Return on a shown 0.123 does not cut a finer value
    // such as 0.1234 down to it.
    if (static_cast<int>(n * 1000) == static_cast<int>(p->value * 1000)) return;
    p->value = static_cast<float>(n);
    p->rgbChanged = False;
    DeriveRgb(p);
    ColorPickerUpdate(p, True, True, False);
    return;
  }
  float* channel = text == p->redEntry     ? &p->red
                   : text == p->greenEntry ? &p->green
                   : text == p->blueEntry  ? &p->blue
                                           : nullptr;
  // A text of some other widget is ignored.
  if (!channel) return;
  char* end = nullptr;
  errno = 0;
  long n = strtol(s, &end, 10);
  if (end == s) {
    snprintf(buf, sizeof buf, "%d", Channel255(*channel));
    SetText(text, buf);
    return;
  }
  if (n > 255 || (errno == ERANGE && n > 0)) {
    n = 255;
    SetText(text, "255");
  } else if (n < 0) {
    n = 0;
    SetText(text, "0");
  }
  // The field shows a truncated number: 0.5 reads 127, and accepting 127 again keeps 0.5 and runs
  // no change procedure.
  if (n == Channel255(*channel)) return;
  *channel = static_cast<float>(n) * (1.0f / 255);
  p->rgbChanged = True;
  DeriveHsv(p);
  ColorPickerUpdate(p, True, True, True);
}

// Creates the picker, then the wheel picture, which depends on the wheel widget's background and
// depth. A null pixel lets the picker try for a cell of its own.
Widget ColorPickerCreateOnPalette(Widget parent, ColorPalette* palette, Pixel* pixel) {
  ColorPicker* p = ColorPickerCreate(parent, palette->colormap, pixel);
  Widget wheel = p->wheel;
  Display* dpy = XtDisplay(wheel);
  Pixel bg = 0;
  int depth = 0;
  XtVaGetValues(wheel, XtNbackground, &bg, XtNdepth, &depth, nullptr);
  // The wheel may have no window yet, so the root window names the screen. The depth has to be the
  // wheel's, because XCopyArea requires equal depths.
  p->wheelPixmap = XCreatePixmap(dpy, RootWindow(dpy, DefaultScreen(dpy)), COLOR_WHEEL_SIDE,
                                 COLOR_WHEEL_SIDE, static_cast<unsigned>(depth));
  XGCValues v;
  v.foreground = bg;
  p->backgroundGC = XtGetGC(wheel, GCForeground, &v);
  // Fills the corners that ColorPickerDrawWheel may leave unwritten.
  XFillRectangle(dpy, p->wheelPixmap, p->backgroundGC, 0, 0, COLOR_WHEEL_SIDE, COLOR_WHEEL_SIDE);
  p->palette = palette;
  p->backgroundPixel = bg;
  ColorPickerDrawWheel(wheel, palette, bg, p->wheelPixmap, p->backgroundGC);
  // From here on ColorPickerUpdate looks colours up and reports them.
  p->initialising = False;
  return p->form;
}

// Does not report the present colour; the procedure first runs at the next update.
void ColorPickerSetChangeProc(Widget form, ColorPickerChangeProc proc, XtPointer client) {
  ColorPicker* p = ColorPickerOf(form);
  if (!p) return;
  p->changeProc = proc;
  p->changeClient = client;
}

void ColorPickerSetColor(Widget form, XColor* color) {
  ColorPicker* p = ColorPickerOf(form);
  // Ignored from within the change procedure, see ColorPickerUpdate.
  if (!p || p->inCallback || !color) return;
  // Only the high byte counts: 0xFFFF and 0xFF00 both give 255 / 255 = 1.
  p->red = static_cast<float>(color->red >> 8) / 255.0f;
  p->green = static_cast<float>(color->green >> 8) / 255.0f;
  p->blue = static_cast<float>(color->blue >> 8) / 255.0f;
  p->rgbChanged = True;
  DeriveHsv(p);
  ColorPickerUpdate(p, True, True, True);
}

void ColorPickerSetPixel(Widget form, Pixel pixel) {
  ColorPicker* p = ColorPickerOf(form);
  if (!p || p->inCallback) return;
  XtVaSetValues(p->view, XtNbackground, pixel, nullptr);
  XColor c;
  c.pixel = pixel;
  // p->colormap follows the palette in ColorPickerSetPalette, so the pixel is read in the colormap
  // now in use.
  XQueryColor(XtDisplay(form), p->colormap, &c);
  p->red = static_cast<float>(c.red >> 8) / 255.0f;
  p->green = static_cast<float>(c.green >> 8) / 255.0f;
  p->blue = static_cast<float>(c.blue >> 8) / 255.0f;
  p->pixel = pixel;
  p->rgbChanged = True;
  DeriveHsv(p);
  ColorPickerUpdate(p, True, True, True);
}

// The pixel the picker was given or allocated, not the palette's pixel for the chosen colour; that
// one goes to the change procedure.
Pixel ColorPickerGetPixel(Widget form) {
  ColorPicker* p = ColorPickerOf(form);
  return p ? p->pixel : 0;
}

// The flags are not set here, so callers that pass the colour on set them in their own copy.
XColor* ColorPickerGetColor(Widget form) {
  ColorPicker* p = ColorPickerOf(form);
  if (!p) return nullptr;
  pickerColor.pixel = p->pixel;
  pickerColor.red = ColorChannel16(p->red);
  pickerColor.green = ColorChannel16(p->green);
  pickerColor.blue = ColorChannel16(p->blue);
  return &pickerColor;
}

// Switches the palette and redraws the wheel, but keeps the chosen colour and does not run the
// change procedure. With null it only drops the palette, so that later updates touch the controls
// alone.
void ColorPickerSetPalette(Widget form, ColorPalette* palette) {
  ColorPicker* p = ColorPickerOf(form);
  if (!p) return;
  p->palette = palette;
  if (!palette) return;
  p->colormap = palette->colormap;
  XFillRectangle(XtDisplay(form), p->wheelPixmap, p->backgroundGC, 0, 0, COLOR_WHEEL_SIDE,
                 COLOR_WHEEL_SIDE);
  ColorPickerDrawWheel(p->wheel, palette, p->backgroundPixel, p->wheelPixmap, p->backgroundGC);
  // Zero width and height mean the whole window. The exposure requested by the last argument makes
  // the expose handler copy the new wheel and draw the ring.
  if (XtIsRealized(p->wheel)) XClearArea(XtDisplay(form), XtWindow(p->wheel), 0, 0, 0, 0, True);
}
