// Shared inside the selection region's files: the grip table, small
// accessors on the Paint record and the window's helpers (RegionWindow.cc).
#pragma once

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <climits>

#include "app/Util.h"
#include "paint/PaintP.h"
#include "paint/RegionTransform.h"

namespace region {

constexpr int GRIP_SIZE = 6;
constexpr int MIN_WINDOW = 10;

struct GripInfo {
  unsigned cursorShape;
  int anchor;
  bool movesLeft, movesTop, side;
};
// Indexed by grip index; index 4 (the centre) has no grip.
inline constexpr GripInfo gripTable[9] = {
    {XC_top_left_corner, 8, true, true, false},
    {XC_top_side, 8, false, true, true},
    {XC_top_right_corner, 6, false, true, false},
    {XC_left_side, 8, true, false, true},
    {0, 4, false, false, false},
    {XC_right_side, 6, false, false, true},
    {XC_bottom_left_corner, 2, true, false, false},
    {XC_bottom_side, 2, false, false, true},
    {XC_bottom_right_corner, 0, false, false, false},
};
static_assert(sizeof(gripTable) / sizeof(gripTable[0]) == 9, "a grip row per cell of 3 x 3");

inline PaintWidget PW(Widget w) { return reinterpret_cast<PaintWidget>(w); }
inline int Zoom(PaintWidget pw) { return PaintZoomOf(pw); }
inline Display* Dpy(PaintWidget pw) { return XtDisplay(reinterpret_cast<Widget>(pw)); }

inline unsigned short Side16(long v) {
  return static_cast<unsigned short>(v < 1 ? 1 : v > REGION_MAX_SIDE ? REGION_MAX_SIDE : v);
}

inline bool HasContent(PaintWidget pw) {
  return pw->paint.regionActive && (pw->paint.regionPixmap != None || pw->paint.regionImage);
}

// Source size: what the region was made from.
inline int SrcW(PaintWidget pw) { return pw->paint.regionOrigin.width; }
inline int SrcH(PaintWidget pw) { return pw->paint.regionOrigin.height; }
// Shown content size in picture pixels.
inline int ShownW(PaintWidget pw) { return pw->paint.regionRect.width / Zoom(pw); }
inline int ShownH(PaintWidget pw) { return pw->paint.regionRect.height / Zoom(pw); }

inline Visual* VisualOf(PaintWidget pw) {
  return pw->paint.visual ? pw->paint.visual
                          : DefaultVisualOfScreen(XtScreen(reinterpret_cast<Widget>(pw)));
}

// RegionWindow.cc: the window, its GCs and bitmaps.
GC MaskGC(PaintWidget pw, Drawable bitmap);
Pixmap BitmapCreate(PaintWidget pw, int width, int height);
void FreePixmap(Display* dpy, Pixmap* p);
void FreeImage(XImage** im);
void MoveWindowTo(PaintWidget pw);
void ShapeNone(PaintWidget pw);
void PlaceGripsPlain(PaintWidget pw);
void RegionBuildClipGCs(PaintWidget pw);
void EnsureClipGCs(PaintWidget pw);
// The widget of pw's family that holds a region with content, else NULL.
PaintWidget FindOwner(PaintWidget pw);
// Clips the rectangle to the owner's picture, sides at least 0; false when
// nothing of it is left.
bool ClipToPicture(PaintWidget owner, int* x, int* y, int* w, int* h);

}  // namespace region
