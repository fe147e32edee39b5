// Brush, erase and smear. The shapes come from the brush images; a stroke
// clips the widget's GCs to the shape and stamps along the pointer's path.
#include "tools/Brush.h"

#include <X11/StringDefs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/PixelStrip.h"
#include "app/Util.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/BrushCursor.h"
#include "tools/ToolSupport.h"

ToolOps brushToolOps = {BrushToolAttach, BrushToolDetach};
ToolOps eraseToolOps = {EraseToolAttach, EraseToolDetach};
ToolOps smearToolOps = {SmearToolAttach, SmearToolDetach};

// Entries are filled on first use by BrushMakeShape, which pairs each with the image of the same
// index.
BrushShape brushTable[BRUSH_COUNT];
BrushShape* currentBrush = nullptr;
// When set, erasing copies from the context's pixmap if there is one; otherwise it fills with the
// erase GC.
Boolean eraseOriginal = True;
Boolean brushTransparent = False;
// Right shift applied to the blending weight: a larger value gives a fainter brush.
int brushOpacityShift = 4;

namespace {

// At a shift of 5 a pixel of intensity t still has weight t of 256; one more would round intensity
// 1 down to nothing.
constexpr int OPACITY_SHIFT_MAX = 5;

// One image serves the stamps of all canvases, so its contents are good for a single stamp.
XImage* brushScratchImage = nullptr;
XColor brushCursorColors[2];  // black, white
bool brushCursorColorsKnown = false;

// The scratch image matches the brush and the drawable's depth; a canvas on
// another visual than the screen's default would not read into one of the
// default depth.
XImage* Scratch(Display* dpy, int depth, int width, int height) {
  // A larger image of the right depth is reused, so the result may exceed the brush size.
  if (brushScratchImage && (brushScratchImage->depth != depth || brushScratchImage->width < width ||
                            brushScratchImage->height < height)) {
    XDestroyImage(brushScratchImage);
    brushScratchImage = nullptr;
  }
  if (!brushScratchImage) brushScratchImage = ClientImageCreate(dpy, nullptr, depth, width, height);
  return brushScratchImage;
}

// Starts with the default depth; Scratch replaces the image at the first blended stamp if the
// drawable differs.
void ScratchReplace(Display* dpy, BrushShape* brush) {
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  if (brushScratchImage) XDestroyImage(brushScratchImage);
  brushScratchImage = ClientImageCreate(dpy, nullptr, depth, brush->width, brush->height);
}

void Handlers(Widget paint, BrushState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonPressMask, BrushToolPress},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonMotionMask, BrushToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, BrushToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

// XtMalloc does not clear memory, so the fields are set one by one. lastX and lastY get their
// first values at the press, and motion does not read them until stroking is set.
void* Attach(Widget paint, int mode, const char* line) {
  if (!currentBrush) BrushTableInit(paint);
  BrushState* s = reinterpret_cast<BrushState*>(XtMalloc(sizeof(BrushState)));
  s->button2 = False;
  s->stroking = False;
  s->mode = mode;
  BrushMakeShape(paint, currentBrush);
  s->shape = currentBrush->shape;
  s->width = currentBrush->width;
  s->height = currentBrush->height;
  s->palette = nullptr;
  s->clipped[0] = s->clipped[1] = s->clipped[2] = nullptr;
  XtVaSetValues(paint, XtNcompress, False, nullptr);
  // Smearing and blending translate pixels to colours and back; erasing does not.
  if (mode != BRUSH_MODE_ERASE) {
    Colormap cmap = 0;
    XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
    s->palette = PaletteOfWidget(paint, cmap);
  }
  Handlers(paint, s, true);
  BrushSetCursor(paint, currentBrush);
  fputs(line, stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  BrushState* s = static_cast<BrushState*>(state);
  Handlers(paint, s, false);
  // A switch in the middle of a stroke must not leave the widget's GCs
  // clipped to the brush for the next tool.
  if (s->stroking)
    for (GC gc : s->clipped)
      if (gc) XSetClipMask(XtDisplay(paint), gc, None);
  XtFree(reinterpret_cast<char*>(s));
  BrushOutlineSuspend(paint);
}

// Which of the three GCs a stroke draws with depends on the mode and the button, so all are
// clipped together. A mask of None lifts the clipping.
void SetClipMasks(Widget paint, OpContext* ctx, Pixmap mask) {
  Display* dpy = XtDisplay(paint);
  XSetClipMask(dpy, ctx->primaryGC, mask);
  XSetClipMask(dpy, ctx->secondaryGC, mask);
  XSetClipMask(dpy, ctx->eraseGC, mask);
}

// The part of a blending stamp inside the picture, read into the scratch
// image. False when nothing of it is inside.
struct StampArea {
  int ox, oy, sx, sy, w, h;
};

// Clips the stamp to the picture and keeps scratch pixels at their brush coordinates, so (bx, by)
// in the image goes with (bx, by) in the intensity table. A brush 16 wide at ox = -5 gives sx = 5,
// w = 11 and ox = 0; at ox = 92 in a picture 100 wide it gives sx = 0 and w = 8.
bool ReadStamp(Widget paint, OpContext* ctx, BrushState* s, int ox, int oy, StampArea* a,
               XImage** scratch) {
  int dw = 0, dh = 0;
  XtVaGetValues(paint, XtNdrawWidth, &dw, XtNdrawHeight, &dh, nullptr);
  a->sx = a->sy = 0;
  a->w = s->width;
  a->h = s->height;
  if (ox < 0) {
    a->sx = -ox;
    a->w += ox;
    ox = 0;
  }
  // Comes after the left edge has been cut, when ox and w already describe the visible part.
  if (ox + a->w > dw) a->w = dw - ox;
  if (oy < 0) {
    a->sy = -oy;
    a->h += oy;
    oy = 0;
  }
  if (oy + a->h > dh) a->h = dh - oy;
  a->ox = ox;
  a->oy = oy;
  // A stamp wholly outside ends with a size of zero or less, for example 16 - 20 = -4 at ox = -20.
  if (a->w <= 0 || a->h <= 0) return false;
  Display* dpy = XtDisplay(paint);
  int depth = 0;
  DrawableGeometry(dpy, ctx->drawable, nullptr, nullptr, &depth);
  XImage* im = Scratch(dpy, depth, s->width, s->height);
  if (!im) return false;
  if (!PixelStripGetSubImage(dpy, ctx->drawable, a->ox, a->oy, static_cast<unsigned>(a->w),
                             static_cast<unsigned>(a->h), im, a->sx, a->sy))
    return false;
  *scratch = im;
  return true;
}

// The GC is still clipped to the brush shape, so the rest of the rectangle is left as it was.
void WriteStamp(Widget paint, OpContext* ctx, GC gc, const StampArea& a, XImage* im) {
  XPutImage(XtDisplay(paint), ctx->drawable, gc, im, a.sx, a.sy, a.ox, a.oy,
            static_cast<unsigned>(a.w), static_cast<unsigned>(a.h));
}

// Blends every weighted brush pixel inside the stamp towards target (8-bit
// channels) with weight(t) of 256. Pixels the palette cannot name stay.
template <class Weight>
void BlendTowards(BrushState* s, const StampArea& a, XImage* im, const int target[3],
                  Weight weight) {
  const BrushShape* b = currentBrush;
  for (int by = a.sy; by < a.sy + a.h; by++)
    for (int bx = a.sx; bx < a.sx + a.w; bx++) {
      int t = b->intensity[static_cast<size_t>(by) * static_cast<size_t>(b->width) +
                           static_cast<size_t>(bx)];
      // Intensity 0 lies outside the brush.
      if (t <= 0) continue;
      XColor* old = PaletteColorOf(s->palette, XGetPixel(im, bx, by));
      if (!old) continue;
      int w = weight(t);
      XColor c;
      // The weights add up to 256, which turns the 8-bit channels into a 16-bit result. Target 200
      // over 100 with weight 64 gives 200 * 64 + 100 * 192 = 32000, or 125 in 8 bits. A weight
      // above 256 would make the second factor negative.
      c.red = static_cast<unsigned short>(target[0] * w + (old->red >> 8) * (256 - w));
      c.green = static_cast<unsigned short>(target[1] * w + (old->green >> 8) * (256 - w));
      c.blue = static_cast<unsigned short>(target[2] * w + (old->blue >> 8) * (256 - w));
      c.flags = DoRed | DoGreen | DoBlue;
      XPutPixel(im, bx, by, PalettePixelOf(s->palette, &c));
    }
}

// Selects the slot of lastX and lastY; the two passes see the same stroke in different
// coordinates.
int PassIndex(const OpContext* ctx) { return ctx->pass == OP_PASS_PICTURE ? 1 : 0; }

// Draws one stamp with its top left corner at (ox, oy); no refresh.
void StampOnly(Widget paint, OpContext* ctx, BrushState* s, int ox, int oy) {
  Display* dpy = XtDisplay(paint);
  // Erasing uses its own GC whichever button is down.
  GC gc = s->mode == BRUSH_MODE_ERASE ? ctx->eraseGC
          : s->button2                ? ctx->secondaryGC
                                      : ctx->primaryGC;
  // The mask moves with each stamp; without this it would stay where the last stamp was and clip
  // the new one away.
  XSetClipOrigin(dpy, gc, ox, oy);
  if (s->mode == BRUSH_MODE_ERASE && eraseOriginal && ctx->pixmap) {
    XCopyArea(dpy, ctx->pixmap, ctx->drawable, gc, ox, oy, static_cast<unsigned>(s->width),
              static_cast<unsigned>(s->height), ox, oy);
  } else if (s->mode == BRUSH_MODE_SMEAR) {
    // Smeared and blended pixels are finished values, so they must replace what is there and not
    // be combined by another raster operation.
    gcFunction = GXcopy;
    XSetFunction(dpy, gc, GXcopy);
    BrushSmearStamp(paint, ctx, gc, s, ox, oy);
  } else if (s->mode == BRUSH_MODE_BRUSH && brushTransparent) {
    gcFunction = GXcopy;
    XSetFunction(dpy, gc, GXcopy);
    BrushBlendStamp(paint, ctx, gc, s, ox, oy);
  } else {
    XSetFunction(dpy, gc, gcFunction);
    // A plain rectangle: the clip mask cuts it to the brush shape.
    XFillRectangle(dpy, ctx->drawable, gc, ox, oy, static_cast<unsigned>(s->width),
                   static_cast<unsigned>(s->height));
  }
}

// The stamps' union in the picture pass: the undo rectangle grows over it
// and the view shows it.
void StampsDone(Widget paint, OpContext* ctx, BrushState* s, long x0, long y0, long x1, long y1) {
  // Arguments are top left corners, so the brush size is added at the far side. Corners from x =
  // 10 to 26 with a brush 8 wide extend undo from 10 to 34 and refresh 25 columns.
  if (ctx->pass != OP_PASS_PICTURE) return;
  UndoRectExtend(paint, static_cast<int>(x0), static_cast<int>(y0));
  UndoRectExtend(paint, static_cast<int>(x1 + s->width), static_cast<int>(y1 + s->height));
  XRectangle r = {XPos16(x0), XPos16(y0), XSize16(x1 - x0 + s->width + 1),
                  XSize16(y1 - y0 + s->height + 1)};
  PaintRefreshRect(paint, &r, False);
}

void SetCursorEach(Widget paint, XtPointer brush) {
  BrushSetCursor(paint, static_cast<BrushShape*>(brush));
}
void SetShapeEach(Widget paint, XtPointer brush) {
  BrushToolSetShape(paint, static_cast<BrushShape*>(brush));
}

}  // namespace

Boolean BrushToolActive() {
  return activeToolOps == &brushToolOps || activeToolOps == &eraseToolOps ||
         activeToolOps == &smearToolOps;
}

void* BrushToolAttach(Widget paint) {
  return Attach(paint, BRUSH_MODE_BRUSH, "BRUSH tool active\n");
}
void BrushToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* EraseToolAttach(Widget paint) {
  return Attach(paint, BRUSH_MODE_ERASE, "ERASE to background is active tool\n");
}
void EraseToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* SmearToolAttach(Widget paint) { return Attach(paint, BRUSH_MODE_SMEAR, "SMEAR tool\n"); }
void SmearToolDetach(Widget paint, void* state) { Detach(paint, state); }

Boolean EraseGetOriginal() { return eraseOriginal; }
void EraseSetOriginal(Boolean on) { eraseOriginal = on ? True : False; }
void BrushSetTransparent(int transparent) { brushTransparent = transparent ? True : False; }
// The fraction is cut off and the result held between 0 and 5, so 4.9 gives 4 and 9 gives 5.
void BrushSetOpacity(float exponent) {
  int n = static_cast<int>(exponent);
  if (n < 0) n = 0;
  if (n > OPACITY_SHIFT_MAX) n = OPACITY_SHIFT_MAX;
  brushOpacityShift = n;
}

// Turns an XPM image into one intensity from 0 to 4 per pixel. The outputs are set only on
// success, and the caller then owns the intensity array. Images with more than one character per
// pixel, a side over 256 or more than 64 colours are refused.
bool BrushParseXpm(const char* const* xpm, int* width, int* height, unsigned char** intensity,
                   int* nonZeroCount) {
  int w = 0, h = 0, colors = 0, cpp = 0;
  if (!xpm || sscanf(xpm[0], "%d %d %d %d", &w, &h, &colors, &cpp) != 4 || cpp != 1 || w < 1 ||
      h < 1 || w > 256 || h > 256 || colors < 1 || colors > 64)
    return false;
  int weightOf[256];
  // -1 marks characters missing from the colour table, so a stray one in a row is refused and not
  // read as a weight.
  for (int& v : weightOf) v = -1;
  for (int i = 1; i <= colors; i++) {
    const char* line = xpm[i];
    if (!line || !line[0]) return false;
    unsigned char key = static_cast<unsigned char>(line[0]);
    const char* sym = strstr(line + 1, " s ");
    // A symbolic name counts by its first letter, A for 0 up to E for 4, and then the plain colour
    // is ignored.
    if (sym && sym[3] >= 'A' && sym[3] <= 'E') {
      weightOf[key] = sym[3] - 'A';
      continue;
    }
    // Plain colours weigh by darkness: white 0 to black 4.
    const char* col = strstr(line + 1, " c #");
    unsigned r = 255, g = 255, b = 255;
    if (!col || sscanf(col + 4, "%2x%2x%2x", &r, &g, &b) != 3) return false;
    int darkness = 255 - static_cast<int>((r + g + b) / 3);
    // Rounds to the nearest of five steps: black gives (1020 + 127) / 255 = 4, a grey of 128 gives
    // (508 + 127) / 255 = 2, and white 127 / 255 = 0.
    weightOf[key] = (darkness * 4 + 127) / 255;
  }
  unsigned char* out = reinterpret_cast<unsigned char*>(XtMalloc(static_cast<Cardinal>(w * h)));
  int count = 0;
  for (int y = 0; y < h; y++) {
    const char* row = xpm[1 + colors + y];
    // A short row would be read past its end; a longer one is accepted and its tail ignored.
    if (!row || static_cast<int>(strlen(row)) < w) {
      XtFree(reinterpret_cast<char*>(out));
      return false;
    }
    for (int x = 0; x < w; x++) {
      int v = weightOf[static_cast<unsigned char>(row[x])];
      if (v < 0) {
        XtFree(reinterpret_cast<char*>(out));
        return false;
      }
      out[y * w + x] = static_cast<unsigned char>(v);
      if (v > 0) count++;
    }
  }
  *width = w;
  *height = h;
  *intensity = out;
  *nonZeroCount = count;
  return true;
}

// Builds in steps and keeps each result in the brush, so repeated calls cost nothing once the
// shape exists. A brush outside brushTable has no image looked up for it and must bring its own
// xpm or intensity.
void BrushMakeShape(Widget w, BrushShape* brush) {
  if (brush->shape) return;
  if (!brush->xpm && brush >= brushTable && brush < brushTable + BRUSH_COUNT)
    brush->xpm = brushXpmData[brush - brushTable];
  if (!brush->intensity && !BrushParseXpm(brush->xpm, &brush->width, &brush->height,
                                          &brush->intensity, &brush->nonZeroCount)) {
    // Our own data; a broken image still gives a usable one-pixel brush.
    brush->width = brush->height = 1;
    brush->intensity = reinterpret_cast<unsigned char*>(XtMalloc(1));
    brush->intensity[0] = 4;
    brush->nonZeroCount = 1;
  }
  brush->shape = ImagePlaneToBitmap(w, brush->width, brush->height, brush->intensity, nullptr);
}

// Goes back to the first brush, whichever was current.
void BrushTableInit(Widget top) {
  currentBrush = &brushTable[0];
  BrushMakeShape(top, currentBrush);
  ScratchReplace(XtDisplay(top), currentBrush);
}

// Makes the brush's cursor once and keeps it for all canvases, then chooses by zoom between that
// cursor and a crosshair with an outline.
void BrushSetCursor(Widget paint, BrushShape* brush) {
  Display* dpy = XtDisplay(paint);
  Screen* scr = XtScreen(paint);
  BrushMakeShape(paint, brush);
  if (!brushCursorColorsKnown) {
    Colormap cmap = 0;
    XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
    brushCursorColors[0].pixel = BlackPixelOfScreen(scr);
    brushCursorColors[1].pixel = WhitePixelOfScreen(scr);
    // XCreatePixmapCursor takes RGB values, not pixels, so the two are looked up first.
    XQueryColors(dpy, cmap ? cmap : DefaultColormapOfScreen(scr), brushCursorColors, 2);
    brushCursorColorsKnown = true;
  }
  if (!brush->cursor) {
    // The border of one pixel on each side leaves room for the outline.
    const int cw = brush->width + 2, ch = brush->height + 2;
    std::vector<unsigned char> source(static_cast<size_t>(cw) * ch, 0),
        grown(static_cast<size_t>(cw) * ch, 0);
    // Takes bordered coordinates, so (1, 1) is the first brush pixel. Positions outside give
    // false, which lets the neighbour tests below run past the edges.
    auto set = [&](int x, int y) {
      return x >= 1 && y >= 1 && x <= brush->width && y <= brush->height &&
             brush->intensity[static_cast<size_t>(y - 1) * brush->width + (x - 1)] > 0;
    };
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) {
        source[static_cast<size_t>(y) * cw + x] = set(x, y);
        // The mask is the shape plus its four direct neighbours. Where only the mask is set the
        // cursor shows white, so a black brush gets a white rim and stays visible on dark
        // pictures. A one-pixel brush gives a 3 x 3 cursor with a black centre and four white
        // neighbours.
        grown[static_cast<size_t>(y) * cw + x] =
            set(x, y) || set(x - 1, y) || set(x + 1, y) || set(x, y - 1) || set(x, y + 1);
      }
    Pixmap src = ImagePlaneToBitmap(paint, cw, ch, source.data(), nullptr);
    Pixmap mask = ImagePlaneToBitmap(paint, cw, ch, grown.data(), nullptr);
    if (src && mask)
      brush->cursor =
          XCreatePixmapCursor(dpy, src, mask, &brushCursorColors[0], &brushCursorColors[1],
                              static_cast<unsigned>(cw) / 2, static_cast<unsigned>(ch) / 2);
    // The server keeps what the cursor needs, so the bitmaps can go at once.
    if (src) XFreePixmap(dpy, src);
    if (mask) XFreePixmap(dpy, mask);
  }
  BrushOutlineSetBitmap(paint, brush->shape);
  const int zoom = PaintEffectiveZoom(paint);
  // A cursor has a fixed size on the screen and would be too small for a magnified picture.
  if (zoom <= 1 && brush->cursor)
    XtVaSetValues(paint, XtNcursor, brush->cursor, nullptr);
  else
    CursorSetCrosshair(paint);
  if (zoom > 1) {
    BrushOutlineEnable(zoom, paint);
    // Once only, however often the cursor is set.
    XtRemoveCallback(paint, XtNdestroyCallback, brushOutlineDestroyCallback, paint);
    XtAddCallback(paint, XtNdestroyCallback, brushOutlineDestroyCallback, paint);
  }
}

// The tool data is taken as a BrushState, so call this only while brush, erase or smear is the
// active tool. Width and height are read from currentBrush at the next press.
void BrushToolSetShape(Widget paint, BrushShape* brush) {
  BrushState* s = static_cast<BrushState*>(PaintListToolData(paint));
  if (!s) return;
  BrushMakeShape(paint, brush);
  s->shape = brush->shape;
}

void BrushToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BrushState* s = static_cast<BrushState*>(state);
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  // Nothing is drawn straight into a zoomed window; the picture pass refreshes it.
  if (ctx->pass == OP_PASS_WINDOW && ctx->zoomed) return;
  s->button2 = event->xbutton.button == Button2;
  BrushMakeShape(paint, currentBrush);
  if (!s->shape) s->shape = currentBrush->shape;
  s->width = currentBrush->width;
  s->height = currentBrush->height;
  s->stroking = True;
  // Kept for Detach, which gets no context and could not find the clipped GCs otherwise.
  s->clipped[0] = ctx->primaryGC;
  s->clipped[1] = ctx->secondaryGC;
  s->clipped[2] = ctx->eraseGC;
  SetClipMasks(paint, ctx, s->shape);
  // Must precede the first stamp, so that undo has the picture from before the stroke.
  UndoCheckpointPass(paint, ctx);
  BrushStamp(paint, ctx, s, event->xbutton.x, event->xbutton.y);
  s->lastX[PassIndex(ctx)] = event->xbutton.x;
  s->lastY[PassIndex(ctx)] = event->xbutton.y;
}

void BrushToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BrushState* s = static_cast<BrushState*>(state);
  // Only inside a stroke of ours: an ignored press set no clip mask.
  if (!s->stroking || !(event->xmotion.state & TOOL_ALL_BUTTONS)) return;
  if (ctx->pass == OP_PASS_WINDOW && ctx->zoomed) return;
  const int i = PassIndex(ctx);
  // Continues from this pass's own last position, filling the gap between two pointer events.
  BrushStampAlong(paint, ctx, s, s->lastX[i], s->lastY[i], event->xmotion.x, event->xmotion.y);
  s->lastX[i] = event->xmotion.x;
  s->lastY[i] = event->xmotion.y;
}

void BrushToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BrushState* s = static_cast<BrushState*>(state);
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  s->stroking = False;
  // Not tied to stroking, which an earlier pass may already have cleared: each pass lifts the
  // clipping from the GCs of its own context.
  SetClipMasks(paint, ctx, None);
}

void BrushStamp(Widget paint, OpContext* ctx, BrushState* s, int x, int y) {
  // Centres the brush on the pointer; a width of 7 puts the left edge 3 pixels before x.
  const int ox = x - s->width / 2, oy = y - s->height / 2;
  StampOnly(paint, ctx, s, ox, oy);
  StampsDone(paint, ctx, s, ox, oy, ox, oy);
}

void BrushStampAlong(Widget paint, OpContext* ctx, BrushState* s, int x0, int y0, int x1, int y1) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  // Half the smaller side makes neighbouring stamps overlap; a one-pixel brush still advances by
  // 1.
  const int spacing = std::max(1, std::min(s->width, s->height) / 2);
  // Pointer positions are 16-bit, so the count stays small.
  const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / spacing)));
  long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
  // Starts at 1 because the previous event stamped the start point, and ends exactly on (x1, y1).
  // A 16 x 16 brush from (0, 0) to (30, 40) has length 50 and spacing 8, so n = 7, with stamps
  // from (4, 6) to (30, 40). A zero move still stamps once, so the minima and maxima are always
  // set.
  for (int i = 1; i <= n; i++) {
    const int x = x0 + static_cast<int>(std::lround(dx * i / n));
    const int y = y0 + static_cast<int>(std::lround(dy * i / n));
    const int ox = x - s->width / 2, oy = y - s->height / 2;
    StampOnly(paint, ctx, s, ox, oy);
    minX = std::min<long>(minX, ox);
    minY = std::min<long>(minY, oy);
    maxX = std::max<long>(maxX, ox);
    maxY = std::max<long>(maxY, oy);
  }
  // One refresh for the whole segment instead of one per stamp.
  StampsDone(paint, ctx, s, minX, minY, maxX, maxY);
}

// Averages the colours under the brush and mixes them back in. The next stamp overlaps this one
// and reads its result, which is how colour is dragged along the stroke.
void BrushSmearStamp(Widget paint, OpContext* ctx, GC gc, BrushState* s, int x, int y) {
  if (!s->palette || !currentBrush || !currentBrush->intensity) return;
  StampArea a;
  XImage* im = nullptr;
  if (!ReadStamp(paint, ctx, s, x, y, &a, &im)) return;
  // The average runs over the brush pixels inside the picture only: the
  // rest of the scratch image holds nothing of this stamp.
  const BrushShape* b = currentBrush;
  unsigned long sum[3] = {0, 0, 0};
  long count = 0;
  for (int by = a.sy; by < a.sy + a.h; by++)
    for (int bx = a.sx; bx < a.sx + a.w; bx++) {
      if (b->intensity[static_cast<size_t>(by) * static_cast<size_t>(b->width) +
                       static_cast<size_t>(bx)] == 0)
        continue;
      XColor* c = PaletteColorOf(s->palette, XGetPixel(im, bx, by));
      if (!c) continue;
      sum[0] += c->red;
      sum[1] += c->green;
      sum[2] += c->blue;
      count++;
    }
  // Prevents a division by zero when the palette named none of the pixels.
  if (count == 0) return;
  // The sums are of 16-bit channels; the shift brings them to the 8 bits BlendTowards expects.
  const int average[3] = {static_cast<int>((sum[0] >> 8) / count),
                          static_cast<int>((sum[1] >> 8) / count),
                          static_cast<int>((sum[2] >> 8) / count)};
  // Intensity 4 gives weight 128, halfway to the average, and intensity 1 gives 32, an eighth.
  BlendTowards(s, a, im, average, [](int t) { return 32 * t; });
  WriteStamp(paint, ctx, gc, a, im);
}

// Mixes the picture towards the foreground colour of the GC, so button 2 paints with the secondary
// colour.
void BrushBlendStamp(Widget paint, OpContext* ctx, GC gc, BrushState* s, int x, int y) {
  if (!s->palette || !currentBrush || !currentBrush->intensity) return;
  StampArea a;
  XImage* im = nullptr;
  if (!ReadStamp(paint, ctx, s, x, y, &a, &im)) return;
  XGCValues v;
  if (!XGetGCValues(XtDisplay(paint), gc, GCForeground, &v)) return;
  XColor* f = PaletteColorOf(s->palette, v.foreground);
  if (!f) return;
  const int target[3] = {f->red >> 8, f->green >> 8, f->blue >> 8};
  const int shift = brushOpacityShift;
  // With a shift of 4, intensity 4 gives 128 >> 4 = 8 of 256 and intensity 1 gives 2; a shift of 0
  // gives 128 and 32. Overlapping stamps add up along a stroke.
  BlendTowards(s, a, im, target, [shift](int t) { return (32 * t) >> shift; });
  WriteStamp(paint, ctx, gc, a, im);
}

// Keeps the pointer, so the brush must outlive its use as the current one.
void BrushChoose(Widget w, BrushShape* b) {
  currentBrush = b;
  BrushMakeShape(w, b);
  // With another tool active the canvases hold that tool's state, which must not be treated as a
  // BrushState.
  if (BrushToolActive()) {
    PaintListForEach(SetCursorEach, b);
    PaintListForEach(SetShapeEach, b);
  }
  ScratchReplace(XtDisplay(w), b);
}
