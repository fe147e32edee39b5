// The Paint widget class: resources, class record and life cycle.
#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/Util.h"
#include "paint/PaintP.h"

// Offsets count from the start of the whole widget record, Core's part included, as Xt expects.
#define offset(field) XtOffsetOf(PaintRec, paint.field)

namespace {

// Xt fills the fields of PaintPart from this table before PaintInitialize runs. Each size has to
// match the type of its field, since Xt copies that many bytes to the offset. Defaults of type
// XtRImmediate are the value itself, with nullptr standing for 0; those of type XtRString go
// through a converter.
XtResource resources[] = {
    {XtNcompress, XtCCompress, XtRBoolean, sizeof(Boolean), offset(compress), XtRImmediate,
     reinterpret_cast<XtPointer>(False)},
    {XtNdrawWidth, XtCDrawWidth, XtRInt, sizeof(int), offset(drawWidth), XtRImmediate,
     reinterpret_cast<XtPointer>(512)},
    {XtNdrawHeight, XtCDrawHeight, XtRInt, sizeof(int), offset(drawHeight), XtRImmediate,
     reinterpret_cast<XtPointer>(512)},
    {const_cast<char*>(XtNlineWidth), const_cast<char*>(XtCLineWidth), XtRInt, sizeof(int),
     offset(lineWidth), XtRImmediate, nullptr},
    {XtNfont, XtCFont, XtRFontStruct, sizeof(XFontStruct*), offset(font), XtRString,
     const_cast<char*>("XtDefaultFont")},
    {XtNpattern, XtCPattern, XtRPixmap, sizeof(Pixmap), offset(pattern), XtRImmediate,
     reinterpret_cast<XtPointer>(None)},
    {XtNlinePattern, XtCLinePattern, XtRPixmap, sizeof(Pixmap), offset(linePattern), XtRImmediate,
     reinterpret_cast<XtPointer>(None)},
    {XtNpixmap, XtCPixmap, XtRPixmap, sizeof(Pixmap), offset(pixmap), XtRImmediate,
     reinterpret_cast<XtPointer>(None)},
    {XtNforeground, XtCForeground, XtRPixel, sizeof(Pixel), offset(foreground), XtRString,
     const_cast<char*>("XtDefaultForeground")},
    {XtNlineForeground, XtCLineForeground, XtRPixel, sizeof(Pixel), offset(lineForeground),
     XtRString, const_cast<char*>("XtDefaultForeground")},
    {XtNsnap, XtCSnap, XtRInt, sizeof(int), offset(snap), XtRImmediate,
     reinterpret_cast<XtPointer>(10)},
    {XtNregionSetCallback, XtCRegionSetCallback, XtRCallback, sizeof(XtCallbackList),
     offset(regionSetCallback), XtRCallback, nullptr},
    {XtNsizeChanged, XtCSizeChanged, XtRCallback, sizeof(XtCallbackList), offset(sizeChanged),
     XtRCallback, nullptr},
    {XtNfatBack, XtCFatBack, XtRCallback, sizeof(XtCallbackList), offset(fatBack), XtRCallback,
     nullptr},
    {XtNundoSize, XtCUndoSize, XtRInt, sizeof(int), offset(undoSize), XtRImmediate,
     reinterpret_cast<XtPointer>(1)},
    {XtNzoom, XtCZoom, XtRInt, sizeof(int), offset(zoom), XtRImmediate,
     reinterpret_cast<XtPointer>(1)},
    {XtNzoomX, XtCZoomX, XtRInt, sizeof(int), offset(zoomX), XtRImmediate, nullptr},
    {XtNzoomY, XtCZoomY, XtRInt, sizeof(int), offset(zoomY), XtRImmediate, nullptr},
    {XtNgrid, XtCGrid, XtRBoolean, sizeof(Boolean), offset(grid), XtRImmediate,
     reinterpret_cast<XtPointer>(False)},
    {XtNsnapOn, XtCSnapOn, XtRBoolean, sizeof(Boolean), offset(snapOn), XtRImmediate,
     reinterpret_cast<XtPointer>(False)},
    {XtNpaint, XtCPaint, XtRWidget, sizeof(Widget), offset(paint), XtRImmediate, nullptr},
    {XtNdirty, XtCDirty, XtRBoolean, sizeof(Boolean), offset(dirty), XtRImmediate,
     reinterpret_cast<XtPointer>(False)},
    {XtNfillRule, XtCFillRule, XtRInt, sizeof(int), offset(fillRule), XtRImmediate, nullptr},
    {XtNlineFillRule, XtCLineFillRule, XtRInt, sizeof(int), offset(lineFillRule), XtRImmediate,
     nullptr},
    {XtNdownX, XtCDownX, XtRPosition, sizeof(Position), offset(downX), XtRImmediate, nullptr},
    {XtNdownY, XtCDownY, XtRPosition, sizeof(Position), offset(downY), XtRImmediate, nullptr},
    {const_cast<char*>(XtNcursor), XtCCursor, XtRCursor, sizeof(Cursor), offset(cursor), XtRString,
     const_cast<char*>("watch")},
    {XtNmenuwidgets, XtCMenuwidgets, XtRWidgetList, sizeof(WidgetList), offset(menuwidgets),
     XtRImmediate, nullptr},
};

}  // namespace

#undef offset
static_assert(sizeof(resources) / sizeof(resources[0]) == 28, "the class has 28 resources");

extern "C" {
// Declared ahead because the class record below needs their addresses, and with C linkage because
// Xt calls them through C function pointers.
static void PaintInitialize(Widget request, Widget w, ArgList args, Cardinal* nargs);
static void PaintRealize(Widget w, XtValueMask* mask, XSetWindowAttributes* attributes);
static void PaintDestroy(Widget w);
static void PaintResize(Widget w);
static Boolean PaintSetValues(Widget current, Widget request, Widget w, ArgList args,
                              Cardinal* nargs);
static void PaintGetValuesHook(Widget w, ArgList args, Cardinal* nargs);
static XtGeometryResult PaintQueryGeometry(Widget w, XtWidgetGeometry* proposed,
                                           XtWidgetGeometry* preferred);
static XtGeometryResult PaintGeometryManager(Widget child, XtWidgetGeometry* request,
                                             XtWidgetGeometry* reply);
static void paintViewDestroyCallback(Widget view, XtPointer master, XtPointer call);
}

// Starts with all hooks null. The calls in this class test their hook first, so a widget can exist
// before the drawing code has filled them in.
PaintLink paintLink = {};

// The drawing lives above the class and reaches it through paintLink.
extern "C" {
// A fixed function for the class record, which looks the hook up at each exposure; the hook may
// thus be set after the record is initialised.
static void PaintLinkedExpose(Widget w, XEvent* event, Region region) {
  if (paintLink.expose) paintLink.expose(w, event, region);
}
}

// The fields are positional, so their order must follow Xt's CoreClassPart and CompositeClassPart.
// The record stays writable: Xt completes it when the class is initialised, and CompressFollow
// changes compress_motion later.
PaintClassRec paintClassRec = {
    {
        // core_class
        reinterpret_cast<WidgetClass>(&compositeClassRec),  // superclass
        const_cast<char*>("Paint"),                         // class_name
        sizeof(PaintRec),                                   // widget_size
        nullptr,                                            // class_initialize
        nullptr,                                            // class_part_initialize
        False,                                              // class_inited
        PaintInitialize,                                    // initialize
        nullptr,                                            // initialize_hook
        PaintRealize,                                       // realize
        nullptr,                                            // actions
        0,                                                  // num_actions
        resources,                                          // resources
        XtNumber(resources),                                // num_resources
        NULLQUARK,                                          // xrm_class
        False,                        // compress_motion: switched by "compress"
        True,                         // compress_exposure: one call per series
        True,                         // compress_enterleave
        False,                        // visible_interest
        PaintDestroy,                 // destroy
        PaintResize,                  // resize
        PaintLinkedExpose,            // expose
        PaintSetValues,               // set_values
        nullptr,                      // set_values_hook
        XtInheritSetValuesAlmost,     // set_values_almost
        PaintGetValuesHook,           // get_values_hook
        nullptr,                      // accept_focus
        XtVersion,                    // version
        nullptr,                      // callback_private
        nullptr,                      // tm_table
        PaintQueryGeometry,           // query_geometry
        XtInheritDisplayAccelerator,  // display_accelerator
        nullptr,                      // extension
    },
    {
        // composite_class
        PaintGeometryManager,    // geometry_manager
        XtInheritChangeManaged,  // change_managed
        XtInheritInsertChild,    // insert_child
        XtInheritDeleteChild,    // delete_child
        nullptr,                 // extension
    },
    {
        // paint_class
        0,  // dummy
    },
};

WidgetClass paintWidgetClass = reinterpret_cast<WidgetClass>(&paintClassRec);

namespace {

// Accepts null, and holds for subclasses of Paint too.
bool IsPaint(Widget w) { return w && XtIsSubclass(w, paintWidgetClass); }

}  // namespace

Widget PaintOwner(Widget w) {
  return reinterpret_cast<Widget>(PaintOwnerOf(reinterpret_cast<PaintWidget>(w)));
}

int PaintEffectiveZoom(Widget w) { return PaintZoomOf(reinterpret_cast<PaintWidget>(w)); }

namespace {

// Keeps a picture side between 1 and the largest window side, so that zoom 1 always fits and no
// division by a side meets 0.
int ClampSide(int v) {
  if (v < 1) return 1;
  return v > PAINT_MAX_WINDOW_SIDE ? PAINT_MAX_WINDOW_SIDE : v;
}

// Largest zoom whose window still fits 16-bit geometry.
int ZoomLimit(const PaintPart& p) {
  // The longer side decides. A side of exactly half the maximum allows zoom 2, and one pixel more
  // allows only 1.
  int side = p.drawWidth > p.drawHeight ? p.drawWidth : p.drawHeight;
  int lim = PAINT_MAX_WINDOW_SIDE / (side < 1 ? 1 : side);
  return lim < 1 ? 1 : lim;
}

void ClampZoom(PaintPart& p) {
  // The inherit value stands only for a widget that has a master; without one it goes through the
  // range checks like any other number.
  if (p.zoom == PAINT_ZOOM_INHERIT && p.paint) return;
  if (p.zoom < 1) p.zoom = 1;
  int lim = ZoomLimit(p);
  if (p.zoom > lim) p.zoom = lim;
}

}  // namespace

extern "C" {

// The resources are in the record by now. This settles the size and the zoom, then gives the
// remaining state its starting values; GCs and the picture wait for PaintRealize, because they
// need a window.
static void PaintInitialize(Widget, Widget w, ArgList, Cardinal*) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& p = pw->paint;
  // Later code casts this pointer to PaintWidget, so a widget of another class is dropped and this
  // one becomes its own master.
  if (p.paint && !IsPaint(p.paint)) p.paint = nullptr;

  // A given pixmap decides the picture size, then the master's size, and only then the drawWidth
  // and drawHeight resources.
  if (p.pixmap != None) {
    int width = 0, height = 0;
    DrawableGeometry(XtDisplay(w), p.pixmap, &width, &height, nullptr);
    p.drawWidth = width;
    p.drawHeight = height;
  } else if (p.paint) {
    p.drawWidth = (reinterpret_cast<PaintWidget>(p.paint))->paint.drawWidth;
    p.drawHeight = (reinterpret_cast<PaintWidget>(p.paint))->paint.drawHeight;
  }
  p.drawWidth = ClampSide(p.drawWidth);
  p.drawHeight = ClampSide(p.drawHeight);
  ClampZoom(p);
  // A view that inherits its zoom gets its first window size as if the zoom were 1.
  int z = p.zoom == PAINT_ZOOM_INHERIT ? 1 : p.zoom;
  // A size given by the creator is kept; only a 0 is replaced. A picture of 300 by 200 at zoom 2
  // asks for 600 by 400.
  if (pw->core.width == 0) pw->core.width = static_cast<Dimension>(z * p.drawWidth);
  if (pw->core.height == 0) pw->core.height = static_cast<Dimension>(z * p.drawHeight);

  p.foreground = BlackPixelOfScreen(XtScreen(w));
  // Null means not made yet, which is what GCsFollow and PaintDestroy test for when a widget was
  // never realized.
  p.copyGC = p.eraseGC = p.primaryGC = p.secondaryGC = nullptr;
  p.plainGC = p.maskGC = p.xorGC = nullptr;
  p.maskClipGC = p.invMaskClipGC = nullptr;

  p.undoRing = nullptr;
  p.snapshotNode = nullptr;
  p.picture = None;
  p.undoStack = p.redoStack = nullptr;
  p.undoDepth = p.undoStart = p.undoCount = p.redoStart = p.redoCount = 0;
  if (p.undoSize < 0) p.undoSize = 0;
  // Only a master has an undo ring; a view leaves undoRing null. The negative undoSize is
  // corrected first because the ring is built from this record.
  if (!p.paint && paintLink.ringBuild) paintLink.ringBuild(pw);

  p.regionWidget = nullptr;
  memset(p.grips, 0, sizeof(p.grips));
  p.regionGrabX = p.regionGrabY = 0;
  memset(&p.regionRect, 0, sizeof(p.regionRect));
  memset(&p.regionOrigin, 0, sizeof(p.regionOrigin));
  p.outlineMode = p.outlineDrawn = p.rotating = False;
  p.rotateAngle = 0;
  p.pressRootX = p.pressRootY = 0;
  p.gripAnchor = 0;
  memset(p.edgeVectors, 0, sizeof(p.edgeVectors));
  p.pressScaleX = p.pressScaleY = 1;
  p.regionPixmap = p.regionMask = p.regionInvMask = None;
  p.regionImage = p.regionMaskImage = nullptr;
  p.regionInPicture = p.regionActive = p.regionChanged = False;
  p.regionTarget = None;
  p.regionCenterX = p.regionCenterY = 0;
  p.regionScaleX = p.regionScaleY = 1;
  memset(p.regionBaseMatrix, 0, sizeof(p.regionBaseMatrix));
  memset(p.regionMatrix, 0, sizeof(p.regionMatrix));
  p.regionZoom = 0;

  p.pictureImageStale = False;
  p.pictureImageArea = nullptr;
  p.pictureImage = nullptr;
  p.viewCount = 0;
  p.views = nullptr;
  p.menuwidgets = nullptr;
  p.visual = nullptr;
  p.opEvents = OpEventMemory{};
  p.opEvents.snapX = p.opEvents.snapY = -1;
}

// Shares the master's GCs rather than duplicating them, so a change through either widget shows in
// both. The master stays the owner: a view never frees them, and PaintDestroy clears the view's
// pointers when the master goes first.
static void CopyGCsToView(PaintWidget master, PaintWidget view) {
  view->paint.primaryGC = master->paint.primaryGC;
  view->paint.secondaryGC = master->paint.secondaryGC;
  view->paint.eraseGC = master->paint.eraseGC;
  view->paint.xorGC = master->paint.xorGC;
  view->paint.plainGC = master->paint.plainGC;
  view->paint.lineWidth = master->paint.lineWidth;
}

// A negative width becomes 0, which X draws as its fast one-pixel line.
static void SetLineAttributes(Display* dpy, GC gc, int width) {
  XSetLineAttributes(dpy, gc, static_cast<unsigned>(width < 0 ? 0 : width), LineSolid, CapRound,
                     JoinMiter);
}

// Creates the window, then the GCs that need it. A master makes its own set and its picture; a
// view borrows the GCs and registers with the master. Either may be realized first.
static void PaintRealize(Widget w, XtValueMask* mask, XSetWindowAttributes* attributes) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  XtCreateWindow(w, InputOutput, static_cast<Visual*>(CopyFromParent), *mask, attributes);
  Window win = XtWindow(w);

  XGCValues v;
  v.foreground = p.foreground;
  v.background = pw->core.background_pixel;
  // Picture copies never read outside their source, so no exposure events.
  v.graphics_exposures = False;
  // Comes from Xt's cache and may be shared with other widgets, so it must not be modified, and it
  // is returned with XtReleaseGC instead of XFreeGC.
  p.copyGC = XtGetGC(w, GCForeground | GCBackground | GCGraphicsExposures, &v);

  if (p.paint) {
    PaintWidget master = reinterpret_cast<PaintWidget>(p.paint);
    // If the master is not realized yet, these are null; the master's loop over its views hands
    // them out later.
    CopyGCsToView(master, pw);
  } else {
    // Foreground and background are swapped, so that filling with eraseGC paints the widget's
    // background. It is a private GC because PaintSetValues changes its colour.
    v.foreground = pw->core.background_pixel;
    v.background = p.foreground;
    v.graphics_exposures = False;
    p.eraseGC = XCreateGC(dpy, win, GCForeground | GCBackground | GCGraphicsExposures, &v);
    p.plainGC = XCreateGC(dpy, win, 0, nullptr);
    // Drawing the same shape twice with xor restores what was there. IncludeInferiors lets it draw
    // across child windows as well.
    v.function = GXxor;
    v.foreground = RubberBandPixel(XtScreen(w));
    v.subwindow_mode = IncludeInferiors;
    p.xorGC = XCreateGC(dpy, win, GCFunction | GCForeground | GCSubwindowMode, &v);

    p.primaryGC = XCreateGC(dpy, win, 0, nullptr);
    p.secondaryGC = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, p.primaryGC, p.foreground);
    XSetForeground(dpy, p.secondaryGC, p.lineForeground);
    XSetFillStyle(dpy, p.primaryGC, p.fillRule);
    XSetFillStyle(dpy, p.secondaryGC, p.lineFillRule);
    SetLineAttributes(dpy, p.primaryGC, p.lineWidth);
    SetLineAttributes(dpy, p.secondaryGC, p.lineWidth);
    // The tile is set only when there is a pattern, since None is not a valid tile for X.
    if (p.pattern != None) XSetTile(dpy, p.primaryGC, p.pattern);
    if (p.font) XSetFont(dpy, p.primaryGC, p.font->fid);
    if (p.linePattern != None) XSetTile(dpy, p.secondaryGC, p.linePattern);

    // Serves the views that were realized before this master and got null GCs.
    for (int i = 0; i < p.viewCount; i++)
      CopyGCsToView(pw, reinterpret_cast<PaintWidget>(p.views[i]));

    if (paintLink.ringRealize && !paintLink.ringRealize(pw))
      fprintf(stderr, "Not enough memory for the picture\n");
    // The current picture is the pixmap of the ring's current node; with no ring there is none,
    // and the steps below are skipped.
    p.picture = p.undoRing ? p.undoRing->pixmap : None;
    if (p.picture != None) {
      // A new pixmap has undefined contents, so it is cleared before a given pixmap is loaded over
      // it.
      XFillRectangle(dpy, p.picture, p.eraseGC, 0, 0, static_cast<unsigned>(p.drawWidth),
                     static_cast<unsigned>(p.drawHeight));
      if (p.pixmap != None && paintLink.loadPixmap) paintLink.loadPixmap(w, p.pixmap);
    }
  }
  // Registration puts the view in the master's list, through which it gets new sizes and grid
  // changes.
  if (p.paint) PaintViewAttach(p.paint, w);

  XWindowAttributes wa;
  // The window was created with CopyFromParent, so its actual visual has to be asked from the
  // server.
  if (XGetWindowAttributes(dpy, win, &wa)) p.visual = wa.visual;
  if (p.cursor != None) XDefineCursor(dpy, win, p.cursor);
}

// Frees what each widget has of its own, then, for a master only, the shared GCs, the ring and the
// list of views.
static void PaintDestroy(Widget w) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  if (p.maskGC) XFreeGC(dpy, p.maskGC);
  p.maskGC = nullptr;
  if (p.copyGC) XtReleaseGC(w, p.copyGC);
  p.copyGC = nullptr;
  if (paintLink.regionObjectsFree) paintLink.regionObjectsFree(pw);
  // A view stops here: the GCs it still points at belong to its master.
  if (p.paint) return;

  XtFree(reinterpret_cast<char*>(p.menuwidgets));
  p.menuwidgets = nullptr;
  GC* gcs[] = {&p.plainGC, &p.xorGC, &p.eraseGC, &p.primaryGC, &p.secondaryGC};
  for (GC* gc : gcs) {
    if (*gc) XFreeGC(dpy, *gc);
    *gc = nullptr;
  }
  if (paintLink.ringFree) paintLink.ringFree(pw);
  if (paintLink.cacheDrop) paintLink.cacheDrop(pw);
  // Views that outlive us must not call back into this record.
  for (int i = 0; i < p.viewCount; i++) {
    PaintWidget view = reinterpret_cast<PaintWidget>(p.views[i]);
    // The callback carries this record as its closure, so it is removed before the record goes
    // away. Procedure and closure must both match those given in PaintViewAttach.
    XtRemoveCallback(reinterpret_cast<Widget>(view), XtNdestroyCallback, paintViewDestroyCallback,
                     w);
    // These GCs have just been freed. With a null master the view also stops asking this one for
    // values in PaintGetValuesHook.
    view->paint.primaryGC = view->paint.secondaryGC = view->paint.eraseGC = nullptr;
    view->paint.xorGC = view->paint.plainGC = nullptr;
    view->paint.paint = nullptr;
  }
  XtFree(reinterpret_cast<char*>(p.views));
  p.views = nullptr;
  p.viewCount = 0;
}

// The picture's size depends on drawWidth and drawHeight, not on the window, so a new window size
// changes nothing in this record.
static void PaintResize(Widget) {}

// Asks the parent for a window of picture size times zoom, cut to the largest side. The two flags
// are raised only if the parent agrees; otherwise they keep the value the caller gave them.
static void RequestSize(PaintWidget pw, Boolean* redisplay, Boolean* sizeChanged) {
  PaintPart& p = pw->paint;
  // A view that follows its master's zoom keeps the size it was made with.
  if (p.zoom == PAINT_ZOOM_INHERIT) return;
  int width = p.zoom * p.drawWidth, height = p.zoom * p.drawHeight;
  if (width > PAINT_MAX_WINDOW_SIDE) width = PAINT_MAX_WINDOW_SIDE;
  if (height > PAINT_MAX_WINDOW_SIDE) height = PAINT_MAX_WINDOW_SIDE;
  Dimension rw, rh;
  if (XtMakeResizeRequest(reinterpret_cast<Widget>(pw), static_cast<Dimension>(width),
                          static_cast<Dimension>(height), &rw, &rh) == XtGeometryYes) {
    *redisplay = True;
    *sizeChanged = True;
  }
}

// Motion compression belongs to the class, shared by every Paint widget,
// so another widget's own "compress" field may be stale: the class takes
// the value whenever a caller sets it, whatever this widget held before.
static void CompressFollow(const PaintPart& p, ArgList args, Cardinal count) {
  for (Cardinal i = 0; i < count; i++)
    if (strcmp(args[i].name, XtNcompress) == 0) {
      // Xt has stored the argument in the record before set_values is called, so p.compress is the
      // new value.
      paintClassRec.core_class.compress_motion = p.compress;
      return;
    }
}

// Drawing resources into the GCs. A view realized before its master has no
// GCs yet; the master's realize sets them up from its own resources.
static void GCsFollow(Display* dpy, PaintPart& p, const PaintPart& c) {
  // p holds the new values and c the old ones. Only differences are sent, which spares requests to
  // the server; for a view these GCs are the master's, so the change reaches the master's drawing
  // too.
  GC primary = p.primaryGC, secondary = p.secondaryGC;
  if (primary) {
    if (p.fillRule != c.fillRule) XSetFillStyle(dpy, primary, p.fillRule);
    if (p.foreground != c.foreground) XSetForeground(dpy, primary, p.foreground);
    if (p.pattern != c.pattern && p.pattern != None) XSetTile(dpy, primary, p.pattern);
    // Fonts are compared by their server id, so two structures for the same font cause no request.
    if (p.font && (!c.font || p.font->fid != c.font->fid)) XSetFont(dpy, primary, p.font->fid);
  }
  if (secondary) {
    if (p.lineFillRule != c.lineFillRule) XSetFillStyle(dpy, secondary, p.lineFillRule);
    if (p.lineForeground != c.lineForeground) XSetForeground(dpy, secondary, p.lineForeground);
    if (p.linePattern != c.linePattern && p.linePattern != None)
      XSetTile(dpy, secondary, p.linePattern);
  }
  if (p.lineWidth != c.lineWidth) {
    if (primary) SetLineAttributes(dpy, primary, p.lineWidth);
    if (secondary) SetLineAttributes(dpy, secondary, p.lineWidth);
    // The width now in the shared GCs is recorded in the master as well, whose field is the one
    // PaintGetValuesHook reports for views.
    if (p.paint) (reinterpret_cast<PaintWidget>(p.paint))->paint.lineWidth = p.lineWidth;
  }
}

// A new picture size, and a new pixmap after it, so that a pixmap of the
// new size set in the same call (crop) lands whole.
static void PictureFollow(PaintWidget pw, const PaintPart& c, Boolean* redisplay,
                          Boolean* sizeChanged) {
  PaintPart& p = pw->paint;
  if (p.drawWidth != c.drawWidth || p.drawHeight != c.drawHeight) {
    // The new size is already in the record, so the ring is given the old one. A view has no ring
    // and goes straight to the other branch.
    if (!p.paint && paintLink.ringResize && !paintLink.ringResize(pw, c.drawWidth, c.drawHeight)) {
      fprintf(stderr, "Not enough memory for a picture of %d x %d\n", p.drawWidth, p.drawHeight);
      // The ring could not follow, so the record returns to the size it had, and the zoom is
      // checked against that size. Callers can detect the failure by reading the size back.
      p.drawWidth = c.drawWidth;
      p.drawHeight = c.drawHeight;
      ClampZoom(p);
    } else {
      if (!p.paint && paintLink.cacheDrop) paintLink.cacheDrop(pw);
      RequestSize(pw, redisplay, sizeChanged);
      // Each view runs its own set_values with the new size and asks for its own window; having a
      // master, it leaves ring and cache alone.
      for (int i = 0; i < p.viewCount; i++)
        XtVaSetValues(p.views[i], XtNdrawWidth, p.drawWidth, XtNdrawHeight, p.drawHeight, nullptr);
    }
  }
  if (p.pixmap != c.pixmap && p.pixmap != None && paintLink.loadPixmap)
    paintLink.loadPixmap(reinterpret_cast<Widget>(pw), p.pixmap);
}

// Zoom, pan and grid.
static void ViewFollow(PaintWidget pw, const PaintPart& c, Boolean* redisplay,
                       Boolean* sizeChanged) {
  Widget w = reinterpret_cast<Widget>(pw);
  PaintPart& p = pw->paint;
  if (p.zoom != c.zoom) {
    *redisplay = True;
    *sizeChanged = True;
    // Both flags are raised before this request, so a zoom change is redrawn and reported even
    // when the parent refuses the new size.
    RequestSize(pw, redisplay, sizeChanged);
  }
  if (p.zoomX != c.zoomX || p.zoomY != c.zoomY) {
    // A pan moves the whole visible part, so the full window is redrawn here and the region is
    // told to follow.
    XRectangle all = {0, 0, pw->core.width, pw->core.height};
    if (paintLink.redisplay) paintLink.redisplay(w, &all, False);
    if (paintLink.regionFollowPan) paintLink.regionFollowPan(w);
  }
  if (p.grid != c.grid && paintLink.visibleRect && paintLink.drawGrid) {
    XRectangle* vis = paintLink.visibleRect(w);
    int z = PaintZoomOf(pw);
    // Starts one pixel before the grid line at or left of the visible edge. At zoom 8, a visible x
    // of 37 gives 37 - 1 - 5 = 31, just before the line at 32.
    int x = vis->x - 1 - vis->x % z, y = vis->y - 1 - vis->y % z;
    paintLink.drawGrid(w, w, p.grid, z, x, y, vis->x + vis->width, vis->y + vis->height);
    for (int i = 0; i < p.viewCount; i++) XtVaSetValues(p.views[i], XtNgrid, p.grid, nullptr);
  }
}

// First brings the new values into range, then applies the differences from the old record step by
// step. Size comes before zoom and pan, and the ring is rebuilt near the end, when the picture
// already has its new size.
static Boolean PaintSetValues(Widget currentW, Widget, Widget w, ArgList args, Cardinal* count) {
  PaintWidget cur = reinterpret_cast<PaintWidget>(currentW);
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& c = cur->paint;
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  Boolean redisplay = False, sizeChanged = False;

  // Lists of views, shared GCs and the ring all rest on this link, so an attempt to change it is
  // undone without a message.
  if (p.paint != c.paint) p.paint = c.paint;  // a widget does not change its master
  // These limits must be applied before the comparisons below, so that a value clamped back to the
  // old one counts as no change.
  p.drawWidth = ClampSide(p.drawWidth);
  p.drawHeight = ClampSide(p.drawHeight);
  ClampZoom(p);
  if (p.undoSize < 0) p.undoSize = 0;
  if (p.undoSize > 1000) p.undoSize = 1000;
  CompressFollow(p, args, *count);

  if (!XtIsRealized(w)) {
    // No pixmaps yet: realize makes them for the new ring.
    if (!p.paint && p.undoSize != c.undoSize) {
      // The ring is built for a certain undoSize, so the old one is freed before the new one is
      // made.
      if (paintLink.ringFree) paintLink.ringFree(pw);
      if (paintLink.ringBuild) paintLink.ringBuild(pw);
    }
    // There is no window to redraw; PaintRealize will use the values now in the record.
    return False;
  }
  GCsFollow(dpy, p, c);
  PictureFollow(pw, c, &redisplay, &sizeChanged);
  ViewFollow(pw, c, &redisplay, &sizeChanged);
  // Only the master changes the shared eraseGC, so a view's background colour does not affect
  // erasing.
  if (pw->core.background_pixel != cur->core.background_pixel && p.eraseGC && !p.paint)
    XSetForeground(dpy, p.eraseGC, pw->core.background_pixel);
  if (p.cursor != c.cursor) XDefineCursor(dpy, XtWindow(w), p.cursor);
  if (!p.paint && p.undoSize != c.undoSize && paintLink.ringRebuild && !paintLink.ringRebuild(pw)) {
    fprintf(stderr, "Not enough memory for %d undo levels\n", c.undoSize);
  }
  // Called last, so that the callbacks see a widget with all its new values applied.
  if (sizeChanged) XtCallCallbackList(w, p.sizeChanged, nullptr);
  return redisplay;
}

// Xt has already answered from this record. For a view, the named values are then overwritten with
// the master's, as the view's own copies may be out of date.
static void PaintGetValuesHook(Widget w, ArgList args, Cardinal* nargs) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  if (!pw->paint.paint) return;
  static const char* const fromMaster[] = {"lineWidth", "lineFillRule", "fillRule", "drawWidth",
                                           "drawHeight"};
  for (Cardinal i = 0; i < *nargs; i++) {
    for (const char* name : fromMaster) {
      if (strcasecmp(args[i].name, name) == 0) {
        // The argument is passed on unchanged, so the master writes straight to the address the
        // caller supplied.
        XtGetValues(pw->paint.paint, &args[i], 1);
        break;
      }
    }
  }
}

// The preferred size is the picture times the zoom, 600 by 400 for 300 by 200 at zoom 2. A view
// that inherits its zoom is content with its current size.
static XtGeometryResult PaintQueryGeometry(Widget w, XtWidgetGeometry* proposed,
                                           XtWidgetGeometry* preferred) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& p = pw->paint;
  preferred->request_mode = CWWidth | CWHeight;
  if (p.zoom == PAINT_ZOOM_INHERIT) {
    preferred->width = pw->core.width;
    preferred->height = pw->core.height;
  } else {
    preferred->width = static_cast<Dimension>(p.zoom * p.drawWidth);
    preferred->height = static_cast<Dimension>(p.zoom * p.drawHeight);
  }
  // Yes requires that both width and height were proposed and that both match; a proposal of width
  // alone gets Almost, with the preferred size in the reply.
  if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) &&
      proposed->width == preferred->width && proposed->height == preferred->height)
    return XtGeometryYes;
  return XtGeometryAlmost;
}

// Grants children whatever they ask for. It only writes the fields; Xt configures the child's
// window itself after a Yes.
static XtGeometryResult PaintGeometryManager(Widget child, XtWidgetGeometry* request,
                                             XtWidgetGeometry* reply) {
  if (reply) *reply = *request;
  XtGeometryMask mode = request->request_mode;
  // A query must leave the child as it is, so it returns before any field is written.
  if (mode & XtCWQueryOnly) return XtGeometryYes;
  if (mode & CWX) child->core.x = request->x;
  if (mode & CWY) child->core.y = request->y;
  if (mode & CWWidth) child->core.width = request->width;
  if (mode & CWHeight) child->core.height = request->height;
  if (mode & CWBorderWidth) child->core.border_width = request->border_width;
  return XtGeometryYes;
}

// Runs when a view dies before its master, and undoes both steps of PaintViewAttach.
static void paintViewDestroyCallback(Widget view, XtPointer masterP, XtPointer) {
  PaintWidget master = static_cast<PaintWidget>(masterP);
  PaintPart& m = master->paint;
  for (int i = 0; i < m.viewCount; i++) {
    if (m.views[i] != view) continue;
    // Closes the gap so that the list stays dense. When the second of three views goes, 3 - 1 - 1
    // = 1 entry moves down.
    memmove(&m.views[i], &m.views[i + 1],
            sizeof(Widget) * static_cast<size_t>(m.viewCount - i - 1));
    m.viewCount--;
    break;
  }
  if (paintLink.viewUpdate)
    XtRemoveCallback(reinterpret_cast<Widget>(master), XtNfatBack, paintLink.viewUpdate, view);
}

}  // extern "C"

// Expects a realized or unrealized master alike, since it touches only the list and the callbacks.
void PaintViewAttach(Widget masterW, Widget view) {
  PaintWidget master = reinterpret_cast<PaintWidget>(masterW);
  PaintPart& m = master->paint;
  // XtRealloc allocates when the list is still null, so the first view needs no special case.
  m.views = reinterpret_cast<Widget*>(XtRealloc(
      reinterpret_cast<char*>(m.views), sizeof(Widget) * static_cast<size_t>(m.viewCount + 2)));
  m.views[m.viewCount++] = view;
  // The master is the closure here and the view is the closure of viewUpdate below; removal has to
  // use the same pairs.
  XtAddCallback(view, XtNdestroyCallback, paintViewDestroyCallback, master);
  if (paintLink.viewUpdate) XtAddCallback(masterW, XtNfatBack, paintLink.viewUpdate, view);
}
