// The Colormap widget class: resources, class record and drawing.
#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>

#include <cmath>

#include "paint/ColormapP.h"

// Shows a colormap as a grid of squares and lets a click choose one of them. ColormapInitialize
// derives the grid from the visual's entry count, and the other methods turn a pixel value into
// row and column, or back, with the same columns field. ColormapExpose fills the squares and ends
// with ColormapHighlight, which Set and ColormapSetValues also use to move the outline without a
// full redraw. The shared state is the color field: the highlight, ColormapGetColor and
// ColormapStoreColor act on whatever cell it names at that moment.
#define offset(field) XtOffsetOf(ColormapRec, colormap.field)

namespace {

// The default cell sizes count only while the widget has no size of its own; ColormapInitialize
// replaces them when a width or height is already set.
XtResource resources[] = {
    {XtNcallback, XtCCallback, XtRCallback, sizeof(XtCallbackList), offset(callback), XtRCallback,
     nullptr},
    {XtNcolor, XtCColor, XtRPixel, sizeof(Pixel), offset(color), XtRImmediate, nullptr},
    {XtNcellWidth, XtCCellWidth, XtRInt, sizeof(int), offset(cellWidth), XtRImmediate,
     reinterpret_cast<XtPointer>(5)},
    {XtNcellHeight, XtCCellHeight, XtRInt, sizeof(int), offset(cellHeight), XtRImmediate,
     reinterpret_cast<XtPointer>(5)},
    {XtNthickness, XtCThickness, XtRInt, sizeof(int), offset(thickness), XtRImmediate,
     reinterpret_cast<XtPointer>(1)},
    {XtNforeground, XtCForeground, XtRPixel, sizeof(Pixel), offset(foreground), XtRString,
     const_cast<char*>("XtDefaultForeground")},
};

}  // namespace

#undef offset

static_assert(sizeof(resources) / sizeof(resources[0]) == 6, "the class has 6 resources");

extern "C" {
static void ColormapInitialize(Widget request, Widget w, ArgList args, Cardinal* nargs);
static void ColormapResize(Widget w);
static void ColormapExpose(Widget w, XEvent* event, Region region);
static Boolean ColormapSetValues(Widget current, Widget request, Widget w, ArgList args,
                                 Cardinal* nargs);
static void Set(Widget w, XEvent* event, String* params, Cardinal* nparams);
}

namespace {

XtActionsRec actions[] = {
    {const_cast<char*>("Set"), Set},
};

char defaultTranslations[] = "<BtnDown>:\tSet()\t\n";

}  // namespace

// There is no destroy method because the drawing code gives back each GC in the function that
// obtained it. Exposures can be compressed into one call per series since ColormapExpose ignores
// the region and redraws the whole grid.
ColormapClassRec colormapClassRec = {
    {
        // core_class
        static_cast<WidgetClass>(&widgetClassRec),  // superclass
        const_cast<char*>("Colormap"),              // class_name
        sizeof(ColormapRec),                        // widget_size
        nullptr,                                    // class_initialize
        nullptr,                                    // class_part_initialize
        False,                                      // class_inited
        ColormapInitialize,                         // initialize
        nullptr,                                    // initialize_hook
        XtInheritRealize,                           // realize
        actions,                                    // actions
        XtNumber(actions),                          // num_actions
        resources,                                  // resources
        XtNumber(resources),                        // num_resources
        NULLQUARK,                                  // xrm_class
        True,                                       // compress_motion
        XtExposeCompressSeries,                     // compress_exposure
        True,                                       // compress_enterleave
        False,                                      // visible_interest
        nullptr,                                    // destroy
        ColormapResize,                             // resize
        ColormapExpose,                             // expose
        ColormapSetValues,                          // set_values
        nullptr,                                    // set_values_hook
        XtInheritSetValuesAlmost,                   // set_values_almost
        nullptr,                                    // get_values_hook
        nullptr,                                    // accept_focus
        XtVersion,                                  // version
        nullptr,                                    // callback_private
        defaultTranslations,                        // tm_table
        XtInheritQueryGeometry,                     // query_geometry
        XtInheritDisplayAccelerator,                // display_accelerator
        nullptr,                                    // extension
    },
    {
        // colormap_class
        0,  // dummy
    },
};

WidgetClass colormapWidgetClass = reinterpret_cast<WidgetClass>(&colormapClassRec);

namespace {

// The visual is a resource of the shell, not of w, so the search climbs to the nearest shell. A
// shell set to CopyFromParent yields null, and the screen's default visual is used instead.
Visual* VisualOf(Widget w) {
  Widget shell = w;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  Visual* visual = nullptr;
  if (shell) XtVaGetValues(shell, XtNvisual, &visual, nullptr);
  if (!visual) visual = DefaultVisualOfScreen(XtScreen(w));
  return visual;
}

// Draws (on) or rubs out (off) the rectangle round the selected cell.
void ColormapHighlight(Widget w, Boolean on) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  ColormapPart& c = cw->colormap;
  // An unrealized widget has no window to draw in, and columns is a divisor further down.
  if (!XtIsRealized(w) || c.columns <= 0) return;
  XGCValues values;
  values.foreground = on ? c.foreground : cw->core.background_pixel;
  values.background = cw->core.background_pixel;
  values.line_width = c.thickness;
  GC gc = XtGetGC(w, GCForeground | GCBackground | GCLineWidth, &values);
  // This reverses the numbering used by ColormapExpose: with 16 columns, color 39 is column 39 %
  // 16 = 7 in row 39 / 16 = 2.
  int j = static_cast<int>(c.color % static_cast<Pixel>(c.columns)),
      i = static_cast<int>(c.color / static_cast<Pixel>(c.columns));
  // Shifts the outline up and left into the gaps between squares, so that rubbing it out in the
  // background colour leaves the squares whole. With cellWidth 10 and thickness 1, h is 1: the
  // cell at x 20 has its vertical lines at 19 and 29, while its square covers 20 to 27.
  int h = c.thickness / 2 + 1;
  XDrawRectangle(XtDisplay(w), XtWindow(w), gc, j * c.cellWidth - h, i * c.cellHeight - h,
                 static_cast<unsigned>(c.cellWidth), static_cast<unsigned>(c.cellHeight));
  XtReleaseGC(w, gc);
}

}  // namespace

extern "C" {

static void ColormapInitialize(Widget, Widget w, ArgList, Cardinal*) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  ColormapPart& c = cw->colormap;
  c.cellCount = VisualOf(w)->map_entries;
  if (c.cellCount < 1) c.cellCount = 1;
  // Makes the grid roughly square. For 200 entries, columns is 14 and rows rounds up to (200 + 13)
  // / 14 = 15, giving 210 places, so the last row can run past the last entry.
  c.columns = static_cast<int>(std::sqrt(static_cast<double>(c.cellCount)));
  if (c.columns < 1) c.columns = 1;
  c.rows = (c.cellCount + c.columns - 1) / c.columns;
  // A width of 0 means none was asked for, so it follows from the cell size. Otherwise the cells
  // are cut to fit: a width of 100 with 16 columns gives cells of 6 pixels and 4 spare pixels at
  // the right.
  if (cw->core.width == 0)
    cw->core.width = static_cast<Dimension>(c.cellWidth * c.columns);
  else
    c.cellWidth = cw->core.width / c.columns;
  if (cw->core.height == 0)
    cw->core.height = static_cast<Dimension>(c.cellHeight * c.rows);
  else
    c.cellHeight = cw->core.height / c.rows;
  // Xt refuses a zero-sized widget; a cell of 0 pixels would draw nothing.
  if (cw->core.width == 0) cw->core.width = 1;
  if (cw->core.height == 0) cw->core.height = 1;
}

static void ColormapResize(Widget w) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  ColormapPart& c = cw->colormap;
  // Both divisors are at least 1 since ColormapInitialize. A window narrower than the number of
  // columns gives a cellWidth of 0, which ColormapExpose and Set both test for.
  c.cellWidth = cw->core.width / c.columns;
  c.cellHeight = cw->core.height / c.rows;
}

static void ColormapExpose(Widget w, XEvent*, Region) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  ColormapPart& c = cw->colormap;
  if (!XtIsRealized(w)) return;
  Display* dpy = XtDisplay(w);
  Window win = XtWindow(w);
  // The foreground changes for every square, so this needs a private GC; one from XtGetGC may be
  // shared and must not be modified.
  GC gc = XCreateGC(dpy, win, 0, nullptr);
  int fw = c.cellWidth - c.thickness - 1, fh = c.cellHeight - c.thickness - 1;
  if (fw > 0 && fh > 0)
    for (int i = 0; i < c.rows; i++)
      for (int j = 0; j < c.columns; j++) {
        XSetForeground(dpy, gc, static_cast<unsigned long>(i * c.columns + j));
        XFillRectangle(dpy, win, gc, j * c.cellWidth, i * c.cellHeight, static_cast<unsigned>(fw),
                       static_cast<unsigned>(fh));
      }
  XFreeGC(dpy, gc);
  ColormapHighlight(w, True);
}

static Boolean ColormapSetValues(Widget current, Widget, Widget w, ArgList, Cardinal*) {
  ColormapWidget cur = reinterpret_cast<ColormapWidget>(current);
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  // ColormapHighlight takes the cell from the record, so the old color is put back for a moment to
  // rub out the old outline before the new one is drawn.
  if (cur->colormap.color != cw->colormap.color) {
    Pixel keep = cw->colormap.color;
    cw->colormap.color = cur->colormap.color;
    ColormapHighlight(w, False);
    cw->colormap.color = keep;
    ColormapHighlight(w, True);
  }
  return False;
}

static void Set(Widget w, XEvent* event, String*, Cardinal*) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  ColormapPart& c = cw->colormap;
  // The position is read from the xbutton member, which holds meaningful data only for button
  // events, and a user's translations may bind this action to other events.
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  if (c.cellWidth <= 0 || c.cellHeight <= 0) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  if (x < 0 || y < 0) return;
  int j = x / c.cellWidth, i = y / c.cellHeight;
  if (j >= c.columns || i >= c.rows) return;
  // With 5-pixel cells and 16 columns, a click at (37, 12) gives j = 7, i = 2 and pixel 2 * 16 + 7
  // = 39.
  int pixel = i * c.columns + j;
  if (pixel >= c.cellCount) return;
  // The old outline must go before color changes, because afterwards its place is no longer known.
  ColormapHighlight(w, False);
  c.color = static_cast<Pixel>(pixel);
  ColormapHighlight(w, True);
  XColor color;
  ColormapGetColor(w, &color);
  // The XColor lives on this stack frame, so a callback that wants to keep it has to copy it.
  XtCallCallbackList(w, c.callback, &color);
}

}  // extern "C"

void ColormapGetColor(Widget w, XColor* out) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  out->pixel = cw->colormap.color;
  out->flags = DoRed | DoGreen | DoBlue;
  XQueryColor(XtDisplay(w), cw->core.colormap, out);
}

void ColormapStoreColor(Widget w, XColor* c) {
  ColormapWidget cw = reinterpret_cast<ColormapWidget>(w);
  // The caller supplies only red, green and blue; pixel and flags in its structure are overwritten
  // here.
  c->pixel = cw->colormap.color;
  c->flags = DoRed | DoGreen | DoBlue;
  XStoreColor(XtDisplay(w), cw->core.colormap, c);
}
