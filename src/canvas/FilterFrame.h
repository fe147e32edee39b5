// The filter frame: every image filter reaches a canvas through here. The
// region's untransformed content, or the whole picture when there is no
// region, is fetched as an image record, filtered and drawn back.
#pragma once

#include <X11/Intrinsic.h>

#include "filters/iprocess.h"
#include "image/ImageX.h"

// The filter last applied on any canvas; NULL until one ran.
extern ImageFilterProc lastFilter;

// Remembers the filter, makes the window's "last" item sensitive, fetches
// the input and runs the filter on it.
void FilterApply(Widget paint, ImageFilterProc filter);
// Makes the filter menu's "last" item of the widget's window sensitive.
void CanvasEnableLastFilter(Widget paint);
// FilterApply with lastFilter; nothing before the first filter.
void FilterRepeatLast(Widget paint);
// The input image, or NULL when none could be made (then nothing changed).
RasterImage* FilterFetchImage(Widget paint);
// Runs the filter on the image from FilterFetchImage (consumed) and puts the
// result back; the whole-picture path is one undoable step.
void FilterRun(Widget paint, RasterImage* image, ImageFilterProc filter);

// True while the last fetch took the whole picture (for tests).
Boolean FilterWholePicture();
// The conversion the fetch uses (ImageFromPixmap); tests replace it to make
// the fetch fail.
extern RasterImage* (*filterImageFromPixmap)(Widget w, Pixmap pixmap, Colormap colormap);

// Menu and prompt procedures; the closure is the Paint widget.
void invertFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void sharpenFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void smoothFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void dirfiltFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void contrastFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void quantizeFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void togreyFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void despeckleFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void edgeFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void embossFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void oilFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void noiseFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void spreadFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void pixelizeFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void blendFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void solarizeFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void abuserFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void tiltFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void noRedFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void halveRedFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void lessRedFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void noGreenFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void halveGreenFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void lessGreenFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void noBlueFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void halveBlueFilterCallback(Widget w, XtPointer paint, XtPointer callData);
void lessBlueFilterCallback(Widget w, XtPointer paint, XtPointer callData);
