// The Paint widget class: resources, class record and life cycle.
#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/Util.h"
#include "paint/PaintP.h"

#define offset(field) XtOffsetOf(PaintRec, paint.field)

static XtResource resources[] = {
    {(String)XtNcompress, (String)XtCCompress, (String)XtRBoolean, sizeof(Boolean),
     offset(compress), (String)XtRImmediate, (XtPointer)False},
    {(String)XtNdrawWidth, (String)XtCDrawWidth, (String)XtRInt, sizeof(int), offset(drawWidth),
     (String)XtRImmediate, (XtPointer)512},
    {(String)XtNdrawHeight, (String)XtCDrawHeight, (String)XtRInt, sizeof(int),
     offset(drawHeight), (String)XtRImmediate, (XtPointer)512},
    {(String)XtNlineWidth, (String)XtCLineWidth, (String)XtRInt, sizeof(int), offset(lineWidth),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNfont, (String)XtCFont, (String)XtRFontStruct, sizeof(XFontStruct*), offset(font),
     (String)XtRString, (XtPointer) "XtDefaultFont"},
    {(String)XtNpattern, (String)XtCPattern, (String)XtRPixmap, sizeof(Pixmap), offset(pattern),
     (String)XtRImmediate, (XtPointer)None},
    {(String)XtNlinePattern, (String)XtCLinePattern, (String)XtRPixmap, sizeof(Pixmap),
     offset(linePattern), (String)XtRImmediate, (XtPointer)None},
    {(String)XtNpixmap, (String)XtCPixmap, (String)XtRPixmap, sizeof(Pixmap), offset(pixmap),
     (String)XtRImmediate, (XtPointer)None},
    {(String)XtNforeground, (String)XtCForeground, (String)XtRPixel, sizeof(Pixel),
     offset(foreground), (String)XtRString, (XtPointer) "XtDefaultForeground"},
    {(String)XtNlineForeground, (String)XtCLineForeground, (String)XtRPixel, sizeof(Pixel),
     offset(lineForeground), (String)XtRString, (XtPointer) "XtDefaultForeground"},
    {(String)XtNsnap, (String)XtCSnap, (String)XtRInt, sizeof(int), offset(snap),
     (String)XtRImmediate, (XtPointer)10},
    {(String)XtNregionSetCallback, (String)XtCRegionSetCallback, (String)XtRCallback,
     sizeof(XtCallbackList), offset(regionSetCallback), (String)XtRCallback, (XtPointer)NULL},
    {(String)XtNsizeChanged, (String)XtCSizeChanged, (String)XtRCallback, sizeof(XtCallbackList),
     offset(sizeChanged), (String)XtRCallback, (XtPointer)NULL},
    {(String)XtNfatBack, (String)XtCFatBack, (String)XtRCallback, sizeof(XtCallbackList),
     offset(fatBack), (String)XtRCallback, (XtPointer)NULL},
    {(String)XtNundoSize, (String)XtCUndoSize, (String)XtRInt, sizeof(int), offset(undoSize),
     (String)XtRImmediate, (XtPointer)1},
    {(String)XtNzoom, (String)XtCZoom, (String)XtRInt, sizeof(int), offset(zoom),
     (String)XtRImmediate, (XtPointer)1},
    {(String)XtNzoomX, (String)XtCZoomX, (String)XtRInt, sizeof(int), offset(zoomX),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNzoomY, (String)XtCZoomY, (String)XtRInt, sizeof(int), offset(zoomY),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNgrid, (String)XtCGrid, (String)XtRBoolean, sizeof(Boolean), offset(grid),
     (String)XtRImmediate, (XtPointer)False},
    {(String)XtNsnapOn, (String)XtCSnapOn, (String)XtRBoolean, sizeof(Boolean), offset(snapOn),
     (String)XtRImmediate, (XtPointer)False},
    {(String)XtNpaint, (String)XtCPaint, (String)XtRWidget, sizeof(Widget), offset(paint),
     (String)XtRImmediate, (XtPointer)NULL},
    {(String)XtNdirty, (String)XtCDirty, (String)XtRBoolean, sizeof(Boolean), offset(dirty),
     (String)XtRImmediate, (XtPointer)False},
    {(String)XtNfillRule, (String)XtCFillRule, (String)XtRInt, sizeof(int), offset(fillRule),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNlineFillRule, (String)XtCLineFillRule, (String)XtRInt, sizeof(int),
     offset(lineFillRule), (String)XtRImmediate, (XtPointer)0},
    {(String)XtNdownX, (String)XtCDownX, (String)XtRPosition, sizeof(Position), offset(downX),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNdownY, (String)XtCDownY, (String)XtRPosition, sizeof(Position), offset(downY),
     (String)XtRImmediate, (XtPointer)0},
    {(String)XtNcursor, (String)XtCCursor, (String)XtRCursor, sizeof(Cursor), offset(cursor),
     (String)XtRString, (XtPointer) "watch"},
    {(String)XtNmenuwidgets, (String)XtCMenuwidgets, (String)XtRWidgetList, sizeof(WidgetList),
     offset(menuwidgets), (String)XtRImmediate, (XtPointer)NULL},
};
#undef offset
static_assert(sizeof(resources) / sizeof(resources[0]) == 28, "the class has 28 resources");

extern "C" {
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

PaintClassRec paintClassRec = {
    {
        // core_class
        (WidgetClass)&compositeClassRec,  // superclass
        (String) "Paint",                 // class_name
        sizeof(PaintRec),                 // widget_size
        NULL,                             // class_initialize
        NULL,                             // class_part_initialize
        False,                            // class_inited
        PaintInitialize,                  // initialize
        NULL,                             // initialize_hook
        PaintRealize,                     // realize
        NULL,                             // actions
        0,                                // num_actions
        resources,                        // resources
        XtNumber(resources),              // num_resources
        NULLQUARK,                        // xrm_class
        False,                            // compress_motion: switched by "compress"
        True,                             // compress_exposure: one call per series
        True,                             // compress_enterleave
        False,                            // visible_interest
        PaintDestroy,                     // destroy
        PaintResize,                      // resize
        PaintExpose,                      // expose
        PaintSetValues,                   // set_values
        NULL,                             // set_values_hook
        XtInheritSetValuesAlmost,         // set_values_almost
        PaintGetValuesHook,               // get_values_hook
        NULL,                             // accept_focus
        XtVersion,                        // version
        NULL,                             // callback_private
        NULL,                             // tm_table
        PaintQueryGeometry,               // query_geometry
        XtInheritDisplayAccelerator,      // display_accelerator
        NULL,                             // extension
    },
    {
        // composite_class
        PaintGeometryManager,     // geometry_manager
        XtInheritChangeManaged,   // change_managed
        XtInheritInsertChild,     // insert_child
        XtInheritDeleteChild,     // delete_child
        NULL,                     // extension
    },
    {
        // paint_class
        0,  // dummy
    },
};

WidgetClass paintWidgetClass = (WidgetClass)&paintClassRec;

static bool IsPaint(Widget w) { return w && XtIsSubclass(w, paintWidgetClass); }

Widget PaintOwner(Widget w) { return (Widget)PaintOwnerOf((PaintWidget)w); }

int PaintEffectiveZoom(Widget w) { return PaintZoomOf((PaintWidget)w); }

static int ClampSide(int v) {
  if (v < 1) return 1;
  return v > PAINT_MAX_WINDOW_SIDE ? PAINT_MAX_WINDOW_SIDE : v;
}

// Largest zoom whose window still fits 16-bit geometry.
static int ZoomLimit(const PaintPart& p) {
  int side = p.drawWidth > p.drawHeight ? p.drawWidth : p.drawHeight;
  int lim = PAINT_MAX_WINDOW_SIDE / (side < 1 ? 1 : side);
  return lim < 1 ? 1 : lim;
}

static void ClampZoom(PaintPart& p) {
  if (p.zoom == PAINT_ZOOM_INHERIT && p.paint) return;
  if (p.zoom < 1) p.zoom = 1;
  int lim = ZoomLimit(p);
  if (p.zoom > lim) p.zoom = lim;
}

extern "C" {

static void PaintInitialize(Widget, Widget w, ArgList, Cardinal*) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  if (p.paint && !IsPaint(p.paint)) p.paint = NULL;

  if (p.pixmap != None) {
    int width = 0, height = 0;
    DrawableGeometry(XtDisplay(w), p.pixmap, &width, &height, NULL);
    p.drawWidth = width;
    p.drawHeight = height;
  } else if (p.paint) {
    p.drawWidth = ((PaintWidget)p.paint)->paint.drawWidth;
    p.drawHeight = ((PaintWidget)p.paint)->paint.drawHeight;
  }
  p.drawWidth = ClampSide(p.drawWidth);
  p.drawHeight = ClampSide(p.drawHeight);
  ClampZoom(p);
  int z = p.zoom == PAINT_ZOOM_INHERIT ? 1 : p.zoom;
  if (pw->core.width == 0) pw->core.width = (Dimension)(z * p.drawWidth);
  if (pw->core.height == 0) pw->core.height = (Dimension)(z * p.drawHeight);

  p.foreground = BlackPixelOfScreen(XtScreen(w));
  p.copyGC = p.eraseGC = p.primaryGC = p.secondaryGC = NULL;
  p.plainGC = p.maskGC = p.xorGC = NULL;
  p.maskClipGC = p.invMaskClipGC = NULL;

  p.undoRing = NULL;
  p.snapshotNode = NULL;
  p.picture = None;
  p.undoStack = p.redoStack = NULL;
  p.undoDepth = p.undoStart = p.undoCount = p.redoStart = p.redoCount = 0;
  if (p.undoSize < 0) p.undoSize = 0;
  if (!p.paint) UndoRingBuild(pw);

  p.regionWidget = NULL;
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
  p.regionImage = p.regionMaskImage = NULL;
  p.regionInPicture = p.regionActive = p.regionChanged = False;
  p.regionTarget = None;
  p.regionCenterX = p.regionCenterY = 0;
  p.regionScaleX = p.regionScaleY = 1;
  memset(p.regionBaseMatrix, 0, sizeof(p.regionBaseMatrix));
  memset(p.regionMatrix, 0, sizeof(p.regionMatrix));
  p.regionZoom = 0;

  p.pictureImageStale = False;
  p.pictureImageArea = NULL;
  p.pictureImage = NULL;
  p.viewCount = 0;
  p.views = NULL;
  p.menuwidgets = NULL;
  p.visual = NULL;
}

static void CopyGCsToView(PaintWidget master, PaintWidget view) {
  view->paint.primaryGC = master->paint.primaryGC;
  view->paint.secondaryGC = master->paint.secondaryGC;
  view->paint.eraseGC = master->paint.eraseGC;
  view->paint.xorGC = master->paint.xorGC;
  view->paint.plainGC = master->paint.plainGC;
  view->paint.lineWidth = master->paint.lineWidth;
}

static void SetLineAttributes(Display* dpy, GC gc, int width) {
  XSetLineAttributes(dpy, gc, (unsigned)(width < 0 ? 0 : width), LineSolid, CapRound, JoinMiter);
}

static void PaintRealize(Widget w, XtValueMask* mask, XSetWindowAttributes* attributes) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  XtCreateWindow(w, InputOutput, (Visual*)CopyFromParent, *mask, attributes);
  Window win = XtWindow(w);

  XGCValues v;
  v.foreground = p.foreground;
  v.background = pw->core.background_pixel;
  // Picture copies never read outside their source, so no exposure events.
  v.graphics_exposures = False;
  p.copyGC = XtGetGC(w, GCForeground | GCBackground | GCGraphicsExposures, &v);

  if (p.paint) {
    PaintWidget master = (PaintWidget)p.paint;
    CopyGCsToView(master, pw);
  } else {
    v.foreground = pw->core.background_pixel;
    v.background = p.foreground;
    v.graphics_exposures = False;
    p.eraseGC = XCreateGC(dpy, win, GCForeground | GCBackground | GCGraphicsExposures, &v);
    p.plainGC = XCreateGC(dpy, win, 0, NULL);
    v.function = GXxor;
    v.foreground = RubberBandPixel(XtScreen(w));
    v.subwindow_mode = IncludeInferiors;
    p.xorGC = XCreateGC(dpy, win, GCFunction | GCForeground | GCSubwindowMode, &v);

    p.primaryGC = XCreateGC(dpy, win, 0, NULL);
    p.secondaryGC = XCreateGC(dpy, win, 0, NULL);
    XSetForeground(dpy, p.primaryGC, p.foreground);
    XSetForeground(dpy, p.secondaryGC, p.lineForeground);
    XSetFillStyle(dpy, p.primaryGC, p.fillRule);
    XSetFillStyle(dpy, p.secondaryGC, p.lineFillRule);
    SetLineAttributes(dpy, p.primaryGC, p.lineWidth);
    SetLineAttributes(dpy, p.secondaryGC, p.lineWidth);
    if (p.pattern != None) XSetTile(dpy, p.primaryGC, p.pattern);
    if (p.font) XSetFont(dpy, p.primaryGC, p.font->fid);
    if (p.linePattern != None) XSetTile(dpy, p.secondaryGC, p.linePattern);

    for (int i = 0; i < p.viewCount; i++) CopyGCsToView(pw, (PaintWidget)p.views[i]);

    if (!UndoRingRealize(pw)) fprintf(stderr, "Not enough memory for the picture\n");
    p.picture = p.undoRing ? p.undoRing->pixmap : None;
    if (p.picture != None) {
      XFillRectangle(dpy, p.picture, p.eraseGC, 0, 0, (unsigned)p.drawWidth,
                     (unsigned)p.drawHeight);
      if (p.pixmap != None) PaintLoadPixmap(w, p.pixmap);
    }
  }
  if (p.paint) PaintViewAttach(p.paint, w);

  XWindowAttributes wa;
  if (XGetWindowAttributes(dpy, win, &wa)) p.visual = wa.visual;
  if (p.cursor != None) XDefineCursor(dpy, win, p.cursor);
}

static void PaintDestroy(Widget w) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  if (p.maskGC) XFreeGC(dpy, p.maskGC);
  p.maskGC = NULL;
  if (p.copyGC) XtReleaseGC(w, p.copyGC);
  p.copyGC = NULL;
  RegionObjectsFree(pw);
  if (p.paint) return;

  XtFree((char*)p.menuwidgets);
  p.menuwidgets = NULL;
  GC* gcs[] = {&p.plainGC, &p.xorGC, &p.eraseGC, &p.primaryGC, &p.secondaryGC};
  for (GC* gc : gcs) {
    if (*gc) XFreeGC(dpy, *gc);
    *gc = NULL;
  }
  UndoRingFree(pw);
  PaintCacheDrop(pw);
  // Views that outlive us must not call back into this record.
  for (int i = 0; i < p.viewCount; i++) {
    PaintWidget view = (PaintWidget)p.views[i];
    XtRemoveCallback((Widget)view, XtNdestroyCallback, paintViewDestroyCallback, (XtPointer)w);
    view->paint.primaryGC = view->paint.secondaryGC = view->paint.eraseGC = NULL;
    view->paint.xorGC = view->paint.plainGC = NULL;
    view->paint.paint = NULL;
  }
  XtFree((char*)p.views);
  p.views = NULL;
  p.viewCount = 0;
}

static void PaintResize(Widget) {}

static void RequestSize(PaintWidget pw, Boolean* redisplay, Boolean* sizeChanged) {
  PaintPart& p = pw->paint;
  // A view that follows its master's zoom keeps the size it was made with.
  if (p.zoom == PAINT_ZOOM_INHERIT) return;
  int width = p.zoom * p.drawWidth, height = p.zoom * p.drawHeight;
  if (width > PAINT_MAX_WINDOW_SIDE) width = PAINT_MAX_WINDOW_SIDE;
  if (height > PAINT_MAX_WINDOW_SIDE) height = PAINT_MAX_WINDOW_SIDE;
  Dimension rw, rh;
  if (XtMakeResizeRequest((Widget)pw, (Dimension)width, (Dimension)height, &rw, &rh) ==
      XtGeometryYes) {
    *redisplay = True;
    *sizeChanged = True;
  }
}

static Boolean PaintSetValues(Widget currentW, Widget, Widget w, ArgList, Cardinal*) {
  PaintWidget cur = (PaintWidget)currentW;
  PaintWidget pw = (PaintWidget)w;
  PaintPart& c = cur->paint;
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(w);
  Boolean redisplay = False, sizeChanged = False;

  if (p.paint != c.paint) p.paint = c.paint;  // a widget does not change its master
  p.drawWidth = ClampSide(p.drawWidth);
  p.drawHeight = ClampSide(p.drawHeight);
  ClampZoom(p);
  if (p.undoSize < 0) p.undoSize = 0;
  if (p.undoSize > 1000) p.undoSize = 1000;

  if (p.compress != c.compress) paintClassRec.core_class.compress_motion = p.compress;

  if (!XtIsRealized(w)) {
    // No pixmaps yet: realize makes them for the new ring.
    if (!p.paint && p.undoSize != c.undoSize) {
      UndoRingFree(pw);
      UndoRingBuild(pw);
    }
    return False;
  }

  // A view realized before its master has no GCs yet; the master's realize
  // sets them up from its own resources.
  GC primary = p.primaryGC, secondary = p.secondaryGC;
  if (primary) {
    if (p.fillRule != c.fillRule) XSetFillStyle(dpy, primary, p.fillRule);
    if (p.foreground != c.foreground) XSetForeground(dpy, primary, p.foreground);
    if (p.pattern != c.pattern && p.pattern != None) XSetTile(dpy, primary, p.pattern);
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
    if (p.paint) ((PaintWidget)p.paint)->paint.lineWidth = p.lineWidth;
  }

  // The size goes first, so that a new pixmap of the new size set in the
  // same call (crop) lands whole.
  if (p.drawWidth != c.drawWidth || p.drawHeight != c.drawHeight) {
    if (!p.paint && !UndoRingResize(pw, c.drawWidth, c.drawHeight)) {
      fprintf(stderr, "Not enough memory for a picture of %d x %d\n", p.drawWidth,
              p.drawHeight);
      p.drawWidth = c.drawWidth;
      p.drawHeight = c.drawHeight;
      ClampZoom(p);
    } else {
      if (!p.paint) PaintCacheDrop(pw);
      RequestSize(pw, &redisplay, &sizeChanged);
      for (int i = 0; i < p.viewCount; i++)
        XtVaSetValues(p.views[i], XtNdrawWidth, p.drawWidth, XtNdrawHeight, p.drawHeight, NULL);
    }
  }
  if (p.pixmap != c.pixmap && p.pixmap != None) PaintLoadPixmap(w, p.pixmap);

  if (p.zoom != c.zoom) {
    redisplay = True;
    sizeChanged = True;
    RequestSize(pw, &redisplay, &sizeChanged);
  }
  if (p.zoomX != c.zoomX || p.zoomY != c.zoomY) {
    XRectangle all = {0, 0, pw->core.width, pw->core.height};
    PaintRedisplay(w, &all, False);
    RegionFollowPan(w);
  }
  if (p.grid != c.grid) {
    XRectangle* vis = PaintVisibleRect(w);
    int z = PaintZoomOf(pw);
    int x = vis->x - 1 - vis->x % z, y = vis->y - 1 - vis->y % z;
    PaintDrawGrid(w, w, p.grid, z, x, y, vis->x + vis->width, vis->y + vis->height);
    for (int i = 0; i < p.viewCount; i++) XtVaSetValues(p.views[i], XtNgrid, p.grid, NULL);
  }
  if (pw->core.background_pixel != cur->core.background_pixel && p.eraseGC && !p.paint)
    XSetForeground(dpy, p.eraseGC, pw->core.background_pixel);
  if (p.cursor != c.cursor) XDefineCursor(dpy, XtWindow(w), p.cursor);
  if (!p.paint && p.undoSize != c.undoSize && !UndoRingRebuild(pw)) {
    fprintf(stderr, "Not enough memory for %d undo levels\n", c.undoSize);
  }
  if (sizeChanged) XtCallCallbackList(w, p.sizeChanged, NULL);
  return redisplay;
}

static void PaintGetValuesHook(Widget w, ArgList args, Cardinal* nargs) {
  PaintWidget pw = (PaintWidget)w;
  if (!pw->paint.paint) return;
  static const char* const fromMaster[] = {"lineWidth", "lineFillRule", "fillRule", "drawWidth",
                                           "drawHeight"};
  for (Cardinal i = 0; i < *nargs; i++) {
    for (const char* name : fromMaster) {
      if (strcasecmp(args[i].name, name) == 0) {
        XtGetValues(pw->paint.paint, &args[i], 1);
        break;
      }
    }
  }
}

static XtGeometryResult PaintQueryGeometry(Widget w, XtWidgetGeometry* proposed,
                                           XtWidgetGeometry* preferred) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  preferred->request_mode = CWWidth | CWHeight;
  if (p.zoom == PAINT_ZOOM_INHERIT) {
    preferred->width = pw->core.width;
    preferred->height = pw->core.height;
  } else {
    preferred->width = (Dimension)(p.zoom * p.drawWidth);
    preferred->height = (Dimension)(p.zoom * p.drawHeight);
  }
  if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) &&
      proposed->width == preferred->width && proposed->height == preferred->height)
    return XtGeometryYes;
  return XtGeometryAlmost;
}

static XtGeometryResult PaintGeometryManager(Widget child, XtWidgetGeometry* request,
                                             XtWidgetGeometry* reply) {
  if (reply) *reply = *request;
  XtGeometryMask mode = request->request_mode;
  if (mode & XtCWQueryOnly) return XtGeometryYes;
  if (mode & CWX) child->core.x = request->x;
  if (mode & CWY) child->core.y = request->y;
  if (mode & CWWidth) child->core.width = request->width;
  if (mode & CWHeight) child->core.height = request->height;
  if (mode & CWBorderWidth) child->core.border_width = request->border_width;
  return XtGeometryYes;
}

static void paintViewDestroyCallback(Widget view, XtPointer masterP, XtPointer) {
  PaintWidget master = (PaintWidget)masterP;
  PaintPart& m = master->paint;
  for (int i = 0; i < m.viewCount; i++) {
    if (m.views[i] != view) continue;
    memmove(&m.views[i], &m.views[i + 1], sizeof(Widget) * (size_t)(m.viewCount - i - 1));
    m.viewCount--;
    break;
  }
  XtRemoveCallback((Widget)master, XtNfatBack, paintViewUpdateCallback, (XtPointer)view);
}

}  // extern "C"

void PaintViewAttach(Widget masterW, Widget view) {
  PaintWidget master = (PaintWidget)masterW;
  PaintPart& m = master->paint;
  m.views = (Widget*)XtRealloc((char*)m.views, sizeof(Widget) * (size_t)(m.viewCount + 2));
  m.views[m.viewCount++] = view;
  XtAddCallback(view, XtNdestroyCallback, paintViewDestroyCallback, (XtPointer)master);
  XtAddCallback(masterW, XtNfatBack, paintViewUpdateCallback, (XtPointer)view);
}
