// The magnifier ("scope"): a window with a zoomed view of part of a
// canvas's picture and, on the canvas, a frame that marks that part and
// moves it when dragged.
#include "canvas/FatBits.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xaw/Viewport.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstring>

#include "app/Busy.h"
#include "app/Util.h"
#include "canvas/CanvasRead.h"
#include "canvas/Edit.h"
#include "canvas/ToolboxLink.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"

// Holds at most one magnifier per canvas, because FatbitsOpen raises an existing one. Records
// leave the list and are freed in fatbitsDestroyCallback.
FatbitsView* fatbitsList = nullptr;

namespace {

constexpr int kCells = 48;  // the area's first side, in picture pixels
constexpr int kToggleCount = 5;

// Rounds up so that a partly visible cell counts: 100 screen pixels at zoom 8 give 13 cells.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }

// Only for resources stored as int; Xt copies the resource's own size, so a Position or Dimension
// would fill just part of v.
int IntOf(Widget w, String name) {
  int v = 0;
  XtVaGetValues(w, name, &v, nullptr);
  return v;
}

// Never below 1, because callers divide by it.
int ViewZoom(FatbitsView* v) {
  int z = IntOf(v->zoomView, XtNzoom);
  return z < 1 ? 1 : z;
}

void PictureSize(FatbitsView* v, int* w, int* h) {
  XtVaGetValues(v->canvas, XtNdrawWidth, w, XtNdrawHeight, h, nullptr);
}

// The zoomed view gets the size the window gives it, never the one it
// would ask for itself.
void SizeZoomView(FatbitsView* v, int width, int height) {
  // X does not allow windows with a zero width or height.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  XtVaSetValues(v->zoomView, XtNwidth, static_cast<Dimension>(width), XtNheight,
                static_cast<Dimension>(height), nullptr);
}

// Puts the frame so that picture pixel (x, y) lies under the inner view's first pixel. With zoom
// 2, x 10, innerX 4 and innerBorder 1 the frame goes to 20 - 4 - 1 - 1 = 14; the last 1 is the
// frame's own border. fatbitsFrameMotionHandler does the reverse, so change both together.
void MoveFrame(FatbitsView* v, int x, int y) {
  XtMoveWidget(v->frame, static_cast<Position>(x * v->canvasZoom - v->innerX - v->innerBorder - 1),
               static_cast<Position>(y * v->canvasZoom - v->innerY - v->innerBorder - 1));
}

void Pan(Widget w, int* x, int* y) { XtVaGetValues(w, XtNzoomX, x, XtNzoomY, y, nullptr); }

// Closing through the window manager takes the same path as the "done" button.
void fatbitsCloseProc(Widget shell, XtPointer view, XEvent*) {
  fatbitsDoneCallback(shell, view, nullptr);
}

// Also covers the view going away with its canvas, when fatbitsDoneCallback does not run.
void zoomViewDestroyCallback(Widget w, XtPointer, XtPointer) {
  if (toolboxLink.brushOutlineDisable) toolboxLink.brushOutlineDisable(w);
}

}  // namespace

FatbitsView* FatbitsOf(Widget canvas) {
  for (FatbitsView* v = fatbitsList; v; v = v->next)
    if (v->canvas == canvas) return v;
  return nullptr;
}

namespace {

// The magnifier's window on the canvas's colormap, a child of the canvas's
// shell so that it goes with the canvas.
void ScopeShellCreate(FatbitsView* v, Colormap cmap) {
  Widget canvasShell = WidgetShellOf(v->canvas);
  Arg args[1];
  XtSetArg(args[0], XtNcolormap, cmap);
  v->shell = PopupShellCreate(const_cast<String>("fatbits"), topLevelShellWidgetClass, canvasShell,
                              args, 1);
  if (ColorPalette* palette = PaletteOfWidget(canvasShell, cmap))
    PaletteAddWidget(palette, v->shell);
  ShellOnClose(v->shell, fatbitsCloseProc, v);
  BusyLinkShells(v->shell, canvasShell);
  // The record lives as long as this shell, whichever way the shell is destroyed.
  XtAddCallback(v->shell, XtNdestroyCallback, fatbitsDestroyCallback, v);
}

// The zoomed view in its box, 48 cells a side, drawn on with the current
// tool; returns the box.
Widget ScopeViewCreate(FatbitsView* v, Widget form) {
  Widget box =
      XtVaCreateManagedWidget("fatBox", boxWidgetClass, form, XtNbackgroundPixmap,
                              BackdropTileGet(form), XtNtop, XawChainTop, XtNbottom, XawChainBottom,
                              XtNleft, XawChainLeft, XtNright, XawChainRight, nullptr);
  // XtNpaint ties the view to the canvas's picture instead of giving it one of its own.
  v->zoomView = XtVaCreateManagedWidget("paint", paintWidgetClass, box, XtNpaint, v->canvas,
                                        XtNbottom, XawChainBottom, nullptr);
  int viewZoom = ViewZoom(v);
  // The zoom is read back from the widget, since resources may set it: at zoom 6 each side is 48 *
  // 6 = 288. These fields hold the room available, which FatbitsRelayout may use only in part.
  v->viewWidth = v->viewHeight = kCells * viewZoom;
  SizeZoomView(v, v->viewWidth, v->viewHeight);
  EditPopupCreate(v->zoomView);
  XtAddCallback(v->zoomView, XtNsizeChanged, fatbitsSizeChangedCallback, v);
  XtAddCallback(v->zoomView, XtNdestroyCallback, zoomViewDestroyCallback, nullptr);
  PaintListAdd(v->zoomView);
  return box;
}

// "done" and, in a row beside it, the five zoom toggles with the third set.
void ScopeButtonsCreate(FatbitsView* v, Widget form, Widget box) {
  Widget done = XtVaCreateManagedWidget("done", commandWidgetClass, form, XtNfromVert, box, XtNtop,
                                        XawChainBottom, XtNbottom, XawChainBottom, XtNleft,
                                        XawChainLeft, XtNright, XawChainLeft, nullptr);
  XtAddCallback(done, XtNcallback, fatbitsDoneCallback, v);
  // Replaces the toggle's default translations. A click always sets the button, so clicking the
  // one already set cannot leave the group with none chosen.
  XtTranslations tr = XtParseTranslationTable("<BtnDown>,<BtnUp>: set() notify()");
  Widget group = nullptr, left = done;
  for (int i = 0; i < kToggleCount; i++) {
    char name[16];
    snprintf(name, sizeof(name), "zoomButton%d", i + 1);
    Widget t = XtVaCreateManagedWidget(
        name, toggleWidgetClass, form, XtNfromVert, box, XtNfromHoriz, left, XtNtop, XawChainBottom,
        XtNbottom, XawChainBottom, XtNleft, XawChainRight, XtNright, XawChainRight, XtNtranslations,
        tr, XtNradioGroup, group, XtNstate, i == 2, nullptr);
    XtAddCallback(t, XtNcallback, fatbitsZoomToggleCallback, v);
    // The first toggle is made without a group and becomes the group that the later ones join.
    if (!group) group = t;
    left = t;
  }
}

// The frame on the canvas and the view inside it, around the area whose
// top-left picture pixel is (x, y); both views are panned there.
void FrameCreate(FatbitsView* v, int x, int y) {
  // The first position and size are provisional: the size ignores the canvas zoom, and
  // FatbitsRelayout corrects it. The 10 extra pixels are a margin of 4 and a border of 1 on both
  // sides; the 6 is that margin, the inner border and the frame's border.
  Widget canvas = v->canvas;
  int cz = v->canvasZoom;
  v->frame = XtVaCreateManagedWidget(
      "fatBox", boxWidgetClass, canvas, XtNborderWidth, 1, XtNbackgroundPixmap,
      BackdropTileGet(canvas), XtNwidth, kCells + 10, XtNheight, kCells + 10, XtNx,
      static_cast<Position>(x * cz - 6), XtNy, static_cast<Position>(y * cz - 6), nullptr);
  XtAddEventHandler(v->frame, ButtonPressMask, False, fatbitsFramePressHandler, v);
  XtAddEventHandler(v->frame, Button1MotionMask, False, fatbitsFrameMotionHandler, v);
  v->fatPaint = XtVaCreateManagedWidget(
      "fatPaint", paintWidgetClass, v->frame, XtNpaint, canvas, XtNzoom, PAINT_ZOOM_INHERIT, XtNx,
      4, XtNy, 4, XtNborderWidth, 1, XtNwidth, kCells, XtNheight, kCells, XtNcursor,
      XCreateFontCursor(XtDisplay(canvas), XC_fleur), nullptr);
  Position ix = 4, iy = 4;
  Dimension ib = 1;
  // The Box may lay its child out differently from what was asked, so the offsets used by
  // MoveFrame are read back.
  XtVaGetValues(v->fatPaint, XtNx, &ix, XtNy, &iy, XtNborderWidth, &ib, nullptr);
  v->innerX = ix, v->innerY = iy, v->innerBorder = ib;
  XtVaSetValues(v->fatPaint, XtNzoomX, x, XtNzoomY, y, nullptr);
  XtVaSetValues(v->zoomView, XtNzoomX, x, XtNzoomY, y, nullptr);
}

}  // namespace

void FatbitsOpen(Widget canvas) {
  if (FatbitsView* open = FatbitsOf(canvas)) {
    // A shell that is not realized has no window to raise.
    if (XtIsRealized(open->shell)) XMapRaised(XtDisplay(open->shell), XtWindow(open->shell));
    return;
  }
  // Zeroed memory matters: fatbitsDoneCallback takes a null frame to mean there is none to
  // destroy.
  FatbitsView* v = reinterpret_cast<FatbitsView*>(XtCalloc(1, sizeof(FatbitsView)));
  v->canvas = canvas;
  v->next = fatbitsList;
  fatbitsList = v;

  Colormap cmap = 0;
  Position downX = 0, downY = 0;
  XtVaGetValues(canvas, XtNcolormap, &cmap, XtNdownX, &downX, XtNdownY, &downY, nullptr);
  v->canvasZoom = PaintEffectiveZoom(canvas);

  ScopeShellCreate(v, cmap);
  Widget form = XtVaCreateManagedWidget("form", formWidgetClass, v->shell, nullptr);
  Widget box = ScopeViewCreate(v, form);
  ScopeButtonsCreate(v, form, box);
  XtAddEventHandler(box, StructureNotifyMask, False, fatbitsViewStructureHandler, v);
  XtPopup(v->shell, XtGrabNone);

  // Centres the area on the canvas's XtNdownX and XtNdownY: 100 gives 76, while 10 gives -14 and
  // is raised to 0. The right and bottom edges are left to FatbitsRelayout.
  int x = downX - kCells / 2, y = downY - kCells / 2;
  FrameCreate(v, x < 0 ? 0 : x, y < 0 ? 0 : y);
  FatbitsRelayout(v);
}

// Pans the zoomed view and the inner view together and moves the frame to match, keeping the area
// inside the picture. A cell count of -1 means to work out both counts from the zoomed view's
// present size.
void FatbitsSetView(FatbitsView* v, int x, int y, int cellsW, int cellsH) {
  if (cellsW == -1 || cellsH == -1) {
    Dimension w = 0, h = 0;
    XtVaGetValues(v->zoomView, XtNwidth, &w, XtNheight, &h, nullptr);
    int z = ViewZoom(v);
    cellsW = CeilDiv(w, z);
    cellsH = CeilDiv(h, z);
  }
  int dw = 0, dh = 0;
  PictureSize(v, &dw, &dh);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // In a picture 200 wide with 48 cells, x 180 becomes 152.
  if (x + cellsW > dw) x = dw - cellsW;
  if (y + cellsH > dh) y = dh - cellsH;
  // The area is larger than the picture, so nothing moves. FatbitsRelayout cuts the cell counts
  // down first to avoid this.
  if (x < 0 || y < 0) return;
  XtVaSetValues(v->zoomView, XtNzoomX, x, XtNzoomY, y, nullptr);
  XtVaSetValues(v->fatPaint, XtNzoomX, x, XtNzoomY, y, nullptr);
  MoveFrame(v, x, y);
}

// Fits the view, the pan and the frame to the picture. It starts from the room in viewWidth and
// viewHeight, not from the view's current size, so a view once shrunk for a small picture can grow
// again.
void FatbitsRelayout(FatbitsView* v) {
  int z = ViewZoom(v);
  int dw = 0, dh = 0;
  PictureSize(v, &dw, &dh);
  v->canvasZoom = PaintEffectiveZoom(v->canvas);
  int x = 0, y = 0;
  Pan(v->fatPaint, &x, &y);
  int cw = CeilDiv(v->viewWidth, z), ch = CeilDiv(v->viewHeight, z);
  int vw = v->viewWidth, vh = v->viewHeight;
  // Slides the area back first and shrinks it only if the picture is too small. With a picture 30
  // wide, zoom 8 and room for 384 pixels, cw is 48 and x becomes -18; cw then drops to 30, x to 0
  // and vw to 240.
  if (x + cw > dw) {
    x = dw - cw;
    if (x < 0) {
      cw += x;
      x = 0;
      vw = z * cw;
    }
  }
  if (y + ch > dh) {
    y = dh - ch;
    if (y < 0) {
      ch += y;
      y = 0;
      vh = z * ch;
    }
  }
  SizeZoomView(v, vw, vh);
  FatbitsSetView(v, x, y, cw, ch);
  int cz = v->canvasZoom;
  // The frame is measured in canvas pixels, cells times canvas zoom, plus the same 10 pixels
  // FrameCreate allows.
  XtResizeWidget(v->frame, static_cast<Dimension>(cw * cz + 10),
                 static_cast<Dimension>(ch * cz + 10), 1);
  XtResizeWidget(v->fatPaint, static_cast<Dimension>(cw * cz), static_cast<Dimension>(ch * cz),
                 v->innerBorder);
}

void FatbitsZoomChanged(Widget canvas, int zoom) {
  FatbitsView* v = FatbitsOf(canvas);
  if (!v) return;
  if (zoom > 0) v->canvasZoom = zoom;
  FatbitsRelayout(v);
  int x = 0, y = 0;
  Pan(v->zoomView, &x, &y);
  MoveFrame(v, x, y);

  int cz = v->canvasZoom;
  // Scrolling applies only when the canvas's grandparent is a Viewport; otherwise the work ends
  // here.
  Widget viewport = XtParent(XtParent(canvas));
  if (!viewport || !XtIsSubclass(viewport, viewportWidgetClass)) return;
  Dimension vpw = 0, vph = 0;
  XtVaGetValues(viewport, XtNwidth, &vpw, XtNheight, &vph, nullptr);
  int dw = 0, dh = 0;
  PictureSize(v, &dw, &dh);
  // Scrolls the marked area to the viewport's corner when the enlarged picture exceeds the
  // viewport in either direction: 300 pixels at zoom 4 need 1200.
  if (vpw < dw * cz || vph < dh * cz)
    XawViewportSetCoordinates(viewport, static_cast<Position>(x * cz),
                              static_cast<Position>(y * cz));
}

void fatbitsFramePressHandler(Widget frame, XtPointer closure, XEvent* event, Boolean*) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  if (event->type != ButtonPress) return;
  Position fx = 0, fy = 0;
  XtVaGetValues(frame, XtNx, &fx, XtNy, &fy, nullptr);
  // Root coordinates are used because the frame moves under the pointer during the drag. Root
  // position minus this offset gives the frame's new place.
  v->grabX = event->xbutton.x_root - fx;
  v->grabY = event->xbutton.y_root - fy;
  v->canvasZoom = PaintEffectiveZoom(v->canvas);
}

void fatbitsFrameMotionHandler(Widget frame, XtPointer closure, XEvent* event, Boolean*) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  if (event->type != MotionNotify) return;
  XEvent latest = *event;
  // Drops queued motion events except the newest, so the frame does not lag behind the pointer.
  while (XCheckTypedWindowEvent(XtDisplay(frame), XtWindow(frame), MotionNotify, &latest)) {
  }
  int cz = v->canvasZoom < 1 ? 1 : v->canvasZoom;
  // Undoes MoveFrame: a frame at 14 with innerX 4, innerBorder 1 and zoom 2 gives 20 / 2 = 10. The
  // division makes the frame move in whole picture pixels.
  int x = ((latest.xmotion.x_root - v->grabX) + v->innerX + v->innerBorder + 1) / cz;
  int y = ((latest.xmotion.y_root - v->grabY) + v->innerY + v->innerBorder + 1) / cz;
  FatbitsSetView(v, x, y, -1, -1);
}

void fatbitsSizeChangedCallback(Widget, XtPointer view, XtPointer) {
  FatbitsRelayout(static_cast<FatbitsView*>(view));
}

void fatbitsViewStructureHandler(Widget box, XtPointer closure, XEvent* event, Boolean*) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  if (event->type != ConfigureNotify) return;
  Dimension hSpace = 0, vSpace = 0, bw = 0, w = 0, h = 0;
  XtVaGetValues(box, XtNhSpace, &hSpace, XtNvSpace, &vSpace, XtNwidth, &w, XtNheight, &h, nullptr);
  XtVaGetValues(v->zoomView, XtNborderWidth, &bw, nullptr);
  // Takes the box's spacing and the view's border off both sides: 400 wide with spacing 4 and
  // border 1 leaves 390.
  int nw = static_cast<int>(w) - 2 * (hSpace + bw), nh = static_cast<int>(h) - 2 * (vSpace + bw);
  if (nw < 1) nw = 1;
  if (nh < 1) nh = 1;
  // A ConfigureNotify that brings no new size, such as a plain move, must not start another
  // layout.
  if (nw == v->viewWidth && nh == v->viewHeight) return;
  v->viewWidth = nw;
  v->viewHeight = nh;
  FatbitsRelayout(v);
}

void fatbitsZoomToggleCallback(Widget toggle, XtPointer closure, XtPointer state) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  // Xaw also calls this for the toggle being switched off in the group, with a zero state.
  if (!state) return;
  String label = nullptr;
  XtVaGetValues(toggle, XtNlabel, &label, nullptr);
  const char* colon = label ? strchr(label, ':') : nullptr;
  // The zoom comes from the label's text after the colon, so "zoom:8" gives 8. A label without a
  // colon, or with a number below 1, changes nothing.
  int n = colon ? CanvasReadInt(colon + 1) : 0;
  if (n < 1) return;
  if (ToolboxLinkBrushToolActive()) toolboxLink.brushOutlineEnable(n, v->zoomView);

  int z = ViewZoom(v);
  Dimension w = 0, h = 0;
  XtVaGetValues(v->zoomView, XtNwidth, &w, XtNheight, &h, nullptr);
  int px = 0, py = 0;
  Pan(v->zoomView, &px, &py);
  // The centre cell has to be found before the zoom changes. A view 288 wide at zoom 6 panned to
  // 20 shows 48 cells, so the centre is 44; at zoom 12 it shows 24 and starts at 32.
  int cx = px + CeilDiv(w, z) / 2, cy = py + CeilDiv(h, z) / 2;
  XtVaSetValues(v->zoomView, XtNzoom, n, nullptr);
  // The zoom change makes the view ask for zoom x picture size.
  SizeZoomView(v, w, h);
  int left = cx - CeilDiv(w, n) / 2, top = cy - CeilDiv(h, n) / 2;
  // Rounds down here, so only cells that fit whole count when the area is held inside the picture.
  FatbitsSetView(v, left, top, w / n, h / n);
}

void fatbitsDoneCallback(Widget, XtPointer closure, XtPointer) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  if (toolboxLink.brushOutlineDisable) toolboxLink.brushOutlineDisable(v->zoomView);
  // The frame is a child of the canvas, not of the magnifier's shell, so it would outlive the
  // shell unless destroyed here.
  if (v->frame) XtDestroyWidget(v->frame);
  v->frame = nullptr;
  // Comes last, because destroying the shell leads to fatbitsDestroyCallback, which frees v.
  XtDestroyWidget(v->shell);
}

void fatbitsDestroyCallback(Widget, XtPointer closure, XtPointer) {
  FatbitsView* v = static_cast<FatbitsView*>(closure);
  // Walks the links themselves rather than the records, so removing the head needs no special
  // case.
  for (FatbitsView** p = &fatbitsList; *p; p = &(*p)->next)
    if (*p == v) {
      *p = v->next;
      break;
    }
  XtFree(reinterpret_cast<char*>(v));
}
