// The fill tools' shared press: find the area (contiguous, all of the
// clicked value, or contiguous within a colour range), build a clip mask of
// it and paint the mask's box with a colour, a gradient or a fractal.
#include "tools/Fill.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Busy.h"
#include "app/PixelStrip.h"
#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"
#include "dialogs/ChromaRange.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "tools/Fractal.h"
#include "tools/Gradient.h"

// Turns a button press on the picture into one painted area. FillToolPress checks the click,
// resets the shared work record and has FillFindArea run the marker for the current range mode.
// The markers set bytes in a plane of one byte per pixel and widen a bounding box; the contiguous
// ones pull picture pixels in through FillFetchPixel as SeedFill walks outward. The plane then
// becomes a bitmap that FillPaintBox paints through. The working state is one file-wide record, so
// the marking functions need a press in progress and presses cannot overlap.
ToolOps fillToolOps = {FillToolAttach, FillToolDetach};
ToolOps tfillToolOps = {GradientFillToolAttach, GradientFillToolDetach};
ToolOps ffillToolOps = {FractalFillToolAttach, FractalFillToolDetach};
int fillRangeMode = FILL_MODE_CONTIGUOUS;
int fillSegmentCount = 0;

namespace {

// The initial fetch window reaches this far around the click; each growth
// reaches this far past the pixel asked for.
constexpr int FETCH_REACH = 32;
constexpr size_t SEGMENT_RESERVE = 20000;
constexpr long BUSY_PICTURE_PIXELS = 6400;

// One filled segment of the seed fill: row, left and right end, direction.
struct Segment {
  short y, xl, xr, dy;
};
static_assert(sizeof(Segment) == 8, "four 16-bit values");

// The working state of one press.
struct FillWork {
  Display* dpy = nullptr;
  Drawable source = 0;
  // One byte per picture pixel, row by row, 1 once found. Borrowed from the vector in
  // FillToolPress, so it is valid no longer than that call.
  unsigned char* marks = nullptr;
  int width = 0, height = 0;
  XImage* image = nullptr;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // fetched window, x1/y1 exclusive
  long seed = 0;
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  ColorPalette* palette = nullptr;
  int red = 0, green = 0, blue = 0;
  int redTol = 0, greenTol = 0, blueTol = 0;
};
FillWork work;

// Copies a picture rectangle to the same coordinates in work.image, so picture and image positions
// stay interchangeable. Empty strips are dropped here, which spares the callers that test.
void FetchRect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || !work.source) return;
  PixelStripGetSubImage(work.dpy, work.source, x, y, static_cast<unsigned>(w),
                        static_cast<unsigned>(h), work.image, x, y);
}

// The bounds only widen, so FillFindArea first sets them to the clicked point; starting from the
// zeros of a fresh record would stretch the box to the top left corner.
inline void Mark(int x, int y) {
  work.marks[static_cast<size_t>(y) * static_cast<size_t>(work.width) + static_cast<size_t>(x)] = 1;
  if (x < work.minX) work.minX = x;
  if (x > work.maxX) work.maxX = x;
  if (y < work.minY) work.minY = y;
  if (y > work.maxY) work.maxY = y;
}

// The scan-line seed fill over a stack of filled segments; inside(x, y)
// must be false for marked pixels. The stack grows past its reserve rather
// than dropping segments, so every reachable pixel is found.
template <class Inside>
void SeedFill(int x, int y, int xMax, int yMax, Inside inside) {
  std::vector<Segment> stack;
  stack.reserve(SEGMENT_RESERVE);
  // Y is the row a run lies on and Y + DY the row to scan next, so this check keeps rows outside
  // 0..yMax away from inside().
  auto push = [&](int Y, int XL, int XR, int DY) {
    if (Y + DY < 0 || Y + DY > yMax) return;
    stack.push_back({static_cast<short>(Y), static_cast<short>(XL), static_cast<short>(XR),
                     static_cast<short>(DY)});
  };
  // Two entries start the fill: the second is popped first and scans the clicked row itself (y + 1
  // - 1), the first later covers the row below. On the bottom row push refuses the first.
  push(y, x, x, 1);
  push(y + 1, x, x, -1);
  while (!stack.empty()) {
    Segment s = stack.back();
    stack.pop_back();
    const int dy = s.dy, x1 = s.xl, x2 = s.xr;
    const int row = s.y + dy;
    int cx = x1;
    bool marked = false;
    // Walks left from the parent's left end. If not even x1 is inside, cx stays at x1 and skip
    // sends the loop straight to the search for the next inside pixel.
    while (cx >= 0 && inside(cx, row)) {
      Mark(cx, row);
      marked = true;
      cx--;
    }
    int left = 0;
    bool skip = cx >= x1;
    if (!skip) {
      left = cx + 1;
      // A run can stick out beyond its parent, and those ends must also be scanned back the other
      // way. With a parent of 5..8 on row 10 going down and a run of 3..10 on row 11, this pushes
      // 3..4 upwards, and the loop below pushes 3..10 downwards and 9..10 upwards.
      if (left < x1) push(row, left, x1 - 1, -dy);
      cx = x1 + 1;
    }
    for (;;) {
      if (!skip) {
        while (cx <= xMax && inside(cx, row)) {
          Mark(cx, row);
          marked = true;
          cx++;
        }
        push(row, left, cx - 1, dy);
        if (cx > x2 + 1) push(row, x2 + 1, cx - 1, -dy);
      }
      skip = false;
      for (cx++; cx <= x2 && !inside(cx, row); cx++) {
      }
      left = cx;
      if (cx > x2) break;
    }
    if (marked && ++fillSegmentCount % 32 == 0) BusyTick();
  }
}

const ToolHandler fillHandlers[] = {{OP_PASS_PICTURE, ButtonPressMask, FillToolPress}};

// The state is allocated here and handed to the handler; FillToolDetach frees it, so it must live
// until the handler is removed.
void* AttachKind(Widget paint, int kind, const char* line) {
  FillToolState* s = reinterpret_cast<FillToolState*>(XtMalloc(sizeof(FillToolState)));
  s->kind = kind;
  ToolHandlersSet(paint, fillHandlers, s, true);
  CursorSetCrosshair(paint);
  fputs(line, stdout);
  fflush(stdout);
  return s;
}

}  // namespace

FillToolState* FillToolAttachKind(Widget paint, int kind) {
  static const char* const lines[] = {"plain fill tool is active. See range selection widget\n",
                                      "gradient FILL\n", "fractal FILL\n"};
  // Falls back to plain before kind is used as an index into the three lines.
  if (kind < 0 || kind > 2) kind = FILL_KIND_PLAIN;
  return static_cast<FillToolState*>(AttachKind(paint, kind, lines[kind]));
}

void* FillToolAttach(Widget paint) { return FillToolAttachKind(paint, FILL_KIND_PLAIN); }

void* GradientFillToolAttach(Widget paint) { return FillToolAttachKind(paint, FILL_KIND_GRADIENT); }
void GradientFillToolDetach(Widget paint, void* state) { FillToolDetach(paint, state); }

void* FractalFillToolAttach(Widget paint) { return FillToolAttachKind(paint, FILL_KIND_FRACTAL); }
void FractalFillToolDetach(Widget paint, void* state) { FillToolDetach(paint, state); }

void FillToolDetach(Widget paint, void* state) {
  // The handler goes first, because it carries the state that is freed next.
  ToolHandlersSet(paint, fillHandlers, state, false);
  XtFree(static_cast<char*>(state));
}

void FillSetRangeMode(int mode) {
  if (mode >= FILL_MODE_CONTIGUOUS && mode <= FILL_MODE_IN_RANGE) fillRangeMode = mode;
}

// Returns the pixel at (x, y), or -1 if it is already marked, which stops SeedFill from taking it
// twice. The init call loads a window around the click and records the seed; later calls widen the
// window as the fill passes its border. Coordinates must lie inside the picture, since they index
// marks unchecked.
long FillFetchPixel(int x, int y, bool init) {
  if (init) {
    work.x0 = x - FETCH_REACH > 0 ? x - FETCH_REACH : 0;
    work.y0 = y - FETCH_REACH > 0 ? y - FETCH_REACH : 0;
    work.x1 = x + FETCH_REACH < work.width ? x + FETCH_REACH : work.width;
    work.y1 = y + FETCH_REACH < work.height ? y + FETCH_REACH : work.height;
    FetchRect(work.x0, work.y0, work.x1 - work.x0, work.y1 - work.y0);
    work.seed = static_cast<long>(XGetPixel(work.image, x, y));
    return work.seed;
  }
  if (work.marks[static_cast<size_t>(y) * static_cast<size_t>(work.width) + static_cast<size_t>(x)])
    return -1;
  // Each side that is passed gains one strip: asking for x = 67 with x0 = 68 fetches the 33
  // columns 35 to 67. The new bound is stored before the next side is tested, so a row strip that
  // follows spans the widened window and no corner stays unfetched.
  if (x < work.x0) {
    int nx = x - FETCH_REACH > 0 ? x - FETCH_REACH : 0;
    FetchRect(nx, work.y0, work.x0 - nx, work.y1 - work.y0);
    work.x0 = nx;
  }
  if (y < work.y0) {
    int ny = y - FETCH_REACH > 0 ? y - FETCH_REACH : 0;
    FetchRect(work.x0, ny, work.x1 - work.x0, work.y0 - ny);
    work.y0 = ny;
  }
  if (x >= work.x1) {
    int nx = x + FETCH_REACH < work.width ? x + FETCH_REACH : work.width;
    FetchRect(work.x1, work.y0, nx - work.x1, work.y1 - work.y0);
    work.x1 = nx;
  }
  if (y >= work.y1) {
    int ny = y + FETCH_REACH < work.height ? y + FETCH_REACH : work.height;
    FetchRect(work.x0, work.y1, work.x1 - work.x0, ny - work.y1);
    work.y1 = ny;
  }
  if (work.image->bits_per_pixel == 8)
    return reinterpret_cast<unsigned char*>(
        work.image->data)[static_cast<size_t>(y) * static_cast<size_t>(work.image->bytes_per_line) +
                          static_cast<size_t>(x)];
  return static_cast<long>(XGetPixel(work.image, x, y));
}

void FillMarkContiguous(int x, int y, int xMax, int yMax) {
  long seed = FillFetchPixel(x, y, true);
  SeedFill(x, y, xMax, yMax,
           [seed](int px, int py) { return FillFetchPixel(px, py, false) == seed; });
}

// A negative value means already marked, and one without a palette entry counts as outside. XColor
// channels are 16 bits wide, so the shift brings them to 0..255: base 100 with tolerance 10
// accepts 90 to 110, ends included.
bool FillColorInRange(long pixel) {
  if (pixel < 0 || !work.palette) return false;
  XColor* c = PaletteColorOf(work.palette, static_cast<Pixel>(pixel));
  if (!c) return false;
  auto within = [](int v, int base, int tol) { return v >= base - tol && v <= base + tol; };
  return within(c->red >> 8, work.red, work.redTol) &&
         within(c->green >> 8, work.green, work.greenTol) &&
         within(c->blue >> 8, work.blue, work.blueTol);
}

// Pixels are compared with the clicked colour, not with their neighbours, so a slow gradient
// cannot carry the fill away from it. Base colour and tolerances must be in work before SeedFill
// starts, as FillColorInRange reads them there.
void FillMarkContiguousInRange(int x, int y, int xMax, int yMax) {
  long seed = FillFetchPixel(x, y, true);
  XColor* c = work.palette ? PaletteColorOf(work.palette, static_cast<Pixel>(seed)) : nullptr;
  // No mark is set then, and FillToolPress takes the missing mark at the click as nothing to
  // paint.
  if (!c) return;  // a value the palette cannot name: nothing is in its range
  work.red = c->red >> 8;
  work.green = c->green >> 8;
  work.blue = c->blue >> 8;
  ChromaGetVariance(&work.redTol, &work.greenTol, &work.blueTol);
  SeedFill(x, y, xMax, yMax,
           [](int px, int py) { return FillColorInRange(FillFetchPixel(px, py, false)); });
}

// Needs the whole picture in work.image, as no strips are fetched here; matching pixels count
// whether or not they connect to the click.
void FillMarkAllOfColor(int x, int y, int width, int height) {
  XImage* im = work.image;
  work.seed = static_cast<long>(XGetPixel(im, x, y));
  if (im->bits_per_pixel == 8) {
    for (int row = 0; row < height; row++) {
      const unsigned char* line =
          reinterpret_cast<unsigned char*>(im->data) +
          static_cast<size_t>(row) * static_cast<size_t>(im->bytes_per_line);
      for (int col = 0; col < width; col++)
        if (line[col] == work.seed) Mark(col, row);
      if (row % 100 == 0) BusyTick();
    }
    return;
  }
  const unsigned long seed = static_cast<unsigned long>(work.seed);
  for (int row = 0; row < height; row++) {
    for (int col = 0; col < width; col++)
      if (XGetPixel(im, col, row) == seed) Mark(col, row);
    if (row % 64 == 0) BusyTick();
  }
}

namespace {

// Marks the area at (x, y) the current mode finds, in the image the mode
// reads: the whole picture for all of a colour, else a client image that
// the fills fetch into as they go. False when no image could be had.
bool FillFindArea(Widget paint, int x, int y, int depth) {
  const int mode = fillRangeMode;
  // FillToolPress destroys the client image but not the cached one, so this mode test and ownImage
  // there must agree.
  if (mode == FILL_MODE_ALL_OF_COLOR)
    work.image = PaintCachedImage(paint, nullptr);
  else
    work.image = ClientImageCreate(work.dpy, nullptr, depth, work.width, work.height);
  work.minX = work.maxX = x;
  work.minY = work.maxY = y;
  if (!work.image) return false;
  if (mode == FILL_MODE_CONTIGUOUS) {
    FillMarkContiguous(x, y, work.width - 1, work.height - 1);
  } else if (mode == FILL_MODE_ALL_OF_COLOR) {
    FillMarkAllOfColor(x, y, work.width, work.height);
  } else {
    Colormap cmap = 0;
    XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
    work.palette = PaletteOfWidget(paint, cmap);
    FillMarkContiguousInRange(x, y, work.width - 1, work.height - 1);
  }
  return true;
}

// Paints the box through the mask with the tool's colour, gradient or
// fractal, into the picture and, unzoomed, onto the window.
void FillPaintBox(Widget paint, const FillToolState* s, OpContext* ctx, GC gc, Pixmap mask,
                  XRectangle* box, int depth) {
  Display* dpy = work.dpy;
  // Pixel (0, 0) of the mask lands on the corner of the box, so the mask is laid out relative to
  // the box and not to the picture.
  XSetClipOrigin(dpy, gc, box->x, box->y);
  XSetClipMask(dpy, gc, mask);
  const bool onWindow = !ctx->zoomed && XtIsRealized(paint);
  if (s->kind == FILL_KIND_PLAIN) {
    XFillRectangles(dpy, ctx->drawable, gc, box, 1);
    if (onWindow) XFillRectangles(dpy, XtWindow(paint), gc, box, 1);
  } else {
    Pixmap pix = s->kind == FILL_KIND_GRADIENT
                     ? GradientFillPixmap(paint, ctx, box->width, box->height, depth, gradientShape)
                     : FractalFillPixmap(paint, ctx, box->width, box->height, depth, fractalKind);
    if (pix) {
      XCopyArea(dpy, pix, ctx->drawable, gc, 0, 0, box->width, box->height, box->x, box->y);
      if (onWindow)
        XCopyArea(dpy, pix, XtWindow(paint), gc, 0, 0, box->width, box->height, box->x, box->y);
      XFreePixmap(dpy, pix);
    }
  }
  // The GC comes from the operation context, and later drawing with it would otherwise stay
  // clipped to this area. The mask is freed here too, so the caller must not use it afterwards.
  XSetClipMask(dpy, gc, None);
  XFreePixmap(dpy, mask);
  UndoRectSetPadded(paint, box);
  PaintRefreshRect(paint, box, False);
}

}  // namespace

void FillToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  FillToolState* s = static_cast<FillToolState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  GC gc;
  if (event->xbutton.button == Button1)
    gc = ctx->primaryGC;
  else if (event->xbutton.button == Button2)
    gc = ctx->secondaryGC;
  else
    return;

  int width = 0, height = 0;
  XtVaGetValues(paint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  const int x = ctx->rawX, y = ctx->rawY;
  // Nothing to find outside the picture; the segments hold 16-bit rows.
  if (!ImageSizeValid(width, height) || x < 0 || y < 0 || x >= width || y >= height) return;
  size_t planeBytes;
  if (!ImageBufferSize(width, height, 1, &planeBytes)) return;

  work = FillWork();
  work.dpy = XtDisplay(paint);
  work.source = ctx->drawable;
  UndoCheckpointPass(paint, ctx);
  ToolUseFunction(paint, ctx);

  int depth = 0;
  XtVaGetValues(paint, XtNdepth, &depth, nullptr);
  // An 80 by 80 picture has exactly 6400 pixels and does not animate; 81 by 80 does. A return
  // between here and the matching BusyAnimateAll(False) would leave the animation on.
  const bool busy = static_cast<long>(width) * height > BUSY_PICTURE_PIXELS;
  if (busy) BusyAnimateAll(True);

  std::vector<unsigned char> marks(planeBytes, 0);
  work.marks = marks.data();
  work.width = width;
  work.height = height;
  const bool ownImage = fillRangeMode != FILL_MODE_ALL_OF_COLOR;
  bool found = FillFindArea(paint, x, y, depth);
  XRectangle box = {static_cast<short>(work.minX), static_cast<short>(work.minY),
                    static_cast<unsigned short>(work.maxX - work.minX + 1),
                    static_cast<unsigned short>(work.maxY - work.minY + 1)};
  // The box holds the clicked pixel even when nothing was found, so the mark at the click decides
  // whether there is an area.
  bool anyMarked =
      found && marks[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  Pixmap mask = anyMarked ? ImagePlaneToBitmap(paint, width, height, marks.data(), &box) : 0;
  if (mask) FillPaintBox(paint, s, ctx, gc, mask, &box, depth);

  if (ownImage && work.image) XDestroyImage(work.image);
  // Drops the pointers to the image and to marks, which goes away on return.
  work = FillWork();
  if (busy) BusyAnimateAll(False);
}
