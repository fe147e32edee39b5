// The brush, erase and smear tools: a brush shape stamped along the
// pointer's path while a button is held, opaque, blended or smeared; the
// table of built-in brushes.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "resources/BrushData.h"

struct ColorPalette;

struct BrushShape {
  Pixmap shape;            // depth 1, set where the brush paints
  Cursor cursor;           // made on first use as a cursor
  const char* const* xpm;  // the brush image
  int width, height;
  unsigned char* intensity;  // width x height weights 0..4, row-major
  int nonZeroCount;          // pixels of intensity above 0
};

constexpr int BRUSH_MODE_ERASE = 0;
constexpr int BRUSH_MODE_SMEAR = 1;
constexpr int BRUSH_MODE_BRUSH = 2;

struct BrushState {
  Boolean button2;         // the stroke was started with button 2
  Boolean stroking;        // an accepted press has not been released yet
  int mode;                // BRUSH_MODE_*
  Pixmap shape;            // shape of the current brush
  int width, height;       // taken at each press
  ColorPalette* palette;   // brush and smear only
  GC clipped[3];           // the GCs the stroke clipped to the shape
  int lastX[2], lastY[2];  // the last stamp of the stroke: window pass, picture pass
};

extern BrushShape brushTable[BRUSH_COUNT];
extern BrushShape* currentBrush;
extern Boolean eraseOriginal;
extern Boolean brushTransparent;
extern int brushOpacityShift;
extern ToolOps brushToolOps, eraseToolOps, smearToolOps;

void* BrushToolAttach(Widget paint);
void BrushToolDetach(Widget paint, void* state);
void* EraseToolAttach(Widget paint);
void EraseToolDetach(Widget paint, void* state);
void* SmearToolAttach(Widget paint);
void SmearToolDetach(Widget paint, void* state);

void BrushToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void BrushToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void BrushToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// One stamp centred at (x, y).
void BrushStamp(Widget paint, OpContext* ctx, BrushState* state, int x, int y);
// Stamps from just after (x0, y0) to (x1, y1), at most half the brush's
// smaller side apart, so that a fast pointer still leaves a closed stroke.
void BrushStampAlong(Widget paint, OpContext* ctx, BrushState* state, int x0, int y0, int x1,
                     int y1);
// The blending stamps; (x, y) is the brush's top left corner.
void BrushSmearStamp(Widget paint, OpContext* ctx, GC gc, BrushState* state, int x, int y);
void BrushBlendStamp(Widget paint, OpContext* ctx, GC gc, BrushState* state, int x, int y);

// Shape bits and weights from a brush image: "A" to "E" are weights 0 to 4;
// plain colours weigh by darkness (white 0, black 4). False on bad data.
bool BrushParseXpm(const char* const* xpm, int* width, int* height, unsigned char** intensity,
                   int* nonZeroCount);
// Makes the brush's shape (and weights) if it has none yet.
void BrushMakeShape(Widget w, BrushShape* brush);

// Per-widget procedures (PaintListForEach passes the brush as data).
void BrushSetCursor(Widget paint, BrushShape* brush);
void BrushToolSetShape(Widget paint, BrushShape* brush);

void BrushTableInit(Widget top);
// Makes b the current brush of every canvas (the chooser's choice).
void BrushChoose(Widget w, BrushShape* b);

Boolean EraseGetOriginal();
void EraseSetOriginal(Boolean on);
void BrushSetTransparent(int transparent);
void BrushSetOpacity(float exponent);
// The brush, erase or smear tool is the active one.
Boolean BrushToolActive();
