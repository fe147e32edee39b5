// Private records of the Colormap widget class: plain C layout as Xt
// expects, Core's part first.
#pragma once

#include <X11/IntrinsicP.h>
// after IntrinsicP.h, which it needs
#include <X11/CoreP.h>

#include "paint/Colormap.h"

struct ColormapClassPart {
  int dummy;
};

typedef struct _ColormapClassRec {
  CoreClassPart core_class;
  ColormapClassPart colormap_class;
} ColormapClassRec;

extern ColormapClassRec colormapClassRec;

struct ColormapPart {
  int cellCount;  // entries of the visual's colormap
  Pixel color;    // the selected cell
  int cellHeight, cellWidth;
  int rows, columns;
  XtCallbackList callback;
  int thickness;  // of the highlight rectangle
  Pixel foreground;
};

typedef struct _ColormapRec {
  CorePart core;
  ColormapPart colormap;
} ColormapRec;
