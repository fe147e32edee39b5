// Private records of the Paint widget class: plain C layout as Xt expects,
// Composite's parts first. Only the paint folder and code that builds on
// the widget's records (the selection region) include this.
#pragma once

#include <X11/IntrinsicP.h>
// after IntrinsicP.h, which they need
#include <X11/CompositeP.h>
#include <X11/CoreP.h>

#include "paint/Paint.h"

// One full-size picture pixmap of a master's undo ring.
struct UndoNode {
  short x, y;  // where the next picture differs from this one
  unsigned short width, height;
  Pixmap pixmap;
  unsigned char inUse;  // held by the undo or the redo stack
  UndoNode* next;
};

struct PaintClassPart {
  int dummy;
};

typedef struct _PaintClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  PaintClassPart paint_class;
} PaintClassRec;

extern PaintClassRec paintClassRec;

// What the drawing-operation registry remembers of the events on one
// widget: the previous event, the last snapped position (-1, -1 when none)
// and whether the previous event was dropped as a repeat.
struct OpEventMemory {
  int type;
  Window window;
  Display* display;
  unsigned long serial;
  Time time;
  int x, y;  // raw window position of that event
  int snapX, snapY;
  Boolean dropped;
};

struct PaintPart {
  int drawWidth, drawHeight;
  int fillRule, lineFillRule;
  GC copyGC;       // toolkit-shared; every picture/window copy
  GC eraseGC;      // foreground = background colour
  GC primaryGC;    // button 1
  GC secondaryGC;  // button 2
  Pixmap pixmap;   // "pixmap" resource
  Pixmap pattern, linePattern;
  int lineWidth;
  XFontStruct* font;
  Pixel foreground, lineForeground;
  int undoSize;
  Pixmap picture;          // current picture (a ring node's pixmap); 0 in a view
  UndoNode* snapshotNode;  // node of the latest snapshot; NULL in a view
  UndoNode* undoRing;      // head of the ring; NULL in a view
  Boolean dirty;
  int undoDepth;
  Pixmap* undoStack;
  Pixmap* redoStack;
  int undoStart, undoCount, redoStart, redoCount;
  Boolean snapOn, grid;
  int snap;
  XtCallbackList fatBack, sizeChanged, regionSetCallback;
  int zoomX, zoomY, zoom;
  GC plainGC;    // default values: image puts, region copies
  GC maskGC;     // depth 1, made when the first mask is met
  GC xorGC;      // region outline
  Widget paint;  // the master; non-NULL makes this a view
  int viewCount;
  Widget* views;
  Boolean compress;
  Cursor cursor;

  // Selection region: records only; its behaviour lives with the region.
  Widget regionWidget;
  Widget grips[9];  // index 4 (the centre) stays NULL
  short regionGrabX, regionGrabY;
  XRectangle regionRect;
  XRectangle regionOrigin;
  GC maskClipGC, invMaskClipGC;
  Boolean outlineMode, outlineDrawn, rotating;
  float rotateAngle;
  short pressRootX, pressRootY;
  int gripAnchor;
  float edgeVectors[4];
  float pressScaleX, pressScaleY;
  Pixmap regionPixmap, regionMask, regionInvMask;
  XImage* regionImage;
  XImage* regionMaskImage;
  Boolean regionInPicture;
  Boolean regionActive;
  Boolean regionChanged;
  Pixmap regionTarget;
  float regionCenterX, regionCenterY;
  float regionScaleX, regionScaleY;
  float regionBaseMatrix[4], regionMatrix[4];
  int regionZoom;

  Boolean pictureImageStale;
  Region pictureImageArea;
  XImage* pictureImage;
  Position downX, downY;
  Visual* visual;
  WidgetList menuwidgets;
  OpEventMemory opEvents;
};

typedef struct _PaintRec {
  CorePart core;
  CompositePart composite;
  PaintPart paint;
} PaintRec;

// --- shared inside the paint folder ---
// The owner's record (the master of a view, else the widget itself).
inline PaintWidget PaintOwnerOf(PaintWidget pw) {
  return pw->paint.paint ? reinterpret_cast<PaintWidget>(pw->paint.paint) : pw;
}
inline int PaintZoomOf(PaintWidget pw) {
  int z = pw->paint.zoom;
  if (z == PAINT_ZOOM_INHERIT && pw->paint.paint)
    z = (reinterpret_cast<PaintWidget>(pw->paint.paint))->paint.zoom;
  return z < 1 ? 1 : z;
}

// What the class's procedures and the undo ring call of the files above
// them in this folder: the drawing, the ring's life cycle and the region.
// PaintRender.cc, Undo.cc and Region.cc fill their entries in as the
// program loads; an empty entry does nothing.
struct PaintLink {
  // PaintRender.cc
  void (*expose)(Widget w, XEvent* event, Region region);
  void (*cacheDrop)(PaintWidget pw);
  void (*loadPixmap)(Widget w, Pixmap p);
  void (*redisplay)(Widget w, XRectangle* rect, Boolean isExpose);
  XRectangle* (*visibleRect)(Widget w);
  void (*drawGrid)(Widget w, Widget target, Boolean on, int zoom, int x1, int y1, int x2, int y2);
  XtCallbackProc viewUpdate;
  void (*refreshRect)(Widget w, XRectangle* rect, Boolean force);
  // Undo.cc
  void (*ringBuild)(PaintWidget pw);
  Boolean (*ringRebuild)(PaintWidget pw);
  void (*ringFree)(PaintWidget pw);
  Boolean (*ringRealize)(PaintWidget pw);
  Boolean (*ringResize)(PaintWidget pw, int oldWidth, int oldHeight);
  // Region.cc
  void (*regionFollowPan)(Widget w);
  void (*regionObjectsFree)(PaintWidget pw);
};
extern PaintLink paintLink;
