// The filter frame: fetch the region's content or the whole picture, run
// one filter, draw the result back.
#include "canvas/FilterFrame.h"

#include <X11/StringDefs.h>

#include "app/Busy.h"
#include "app/XError.h"
#include "filters/FilterParams.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"
#include "paint/RegionWindow.h"
#include "paint/Undo.h"

ImageFilterProc lastFilter = nullptr;
RasterImage* (*filterImageFromPixmap)(Widget, Pixmap, Colormap) = ImageFromPixmap;

namespace {

// One filter runs at a time; these live from the fetch to the run.
Pixmap filterPixmap = None;
Colormap filterColormap = None;
Boolean filterWholePicture = False;
XColor backgroundColor;

}  // namespace

Boolean FilterWholePicture() { return filterWholePicture; }

RasterImage* FilterFetchImage(Widget paint) {
  BusyAnimateAll(True);
  filterWholePicture = False;
  filterPixmap = None;
  Pixmap copy = None;
  if (RegionIsActive(paint)) {
    // A region whose content cannot be copied is left alone: filtering the
    // whole picture under it instead would surprise.
    if (!RegionCopyOut(paint, &copy, nullptr) || copy == None) {
      BusyAnimateAll(False);
      return nullptr;
    }
    filterPixmap = copy;
  } else {
    filterPixmap = PaintCurrentPicture(paint);
    filterWholePicture = True;
  }

  Pixel bg = 0;
  XtVaGetValues(paint, XtNcolormap, &filterColormap, XtNbackground, &bg, nullptr);
  ColorPalette* palette = PaletteOfWidget(paint, filterColormap);
  XColor* c = palette ? PaletteColorOf(palette, bg) : nullptr;
  filterBackground = nullptr;
  if (c) {
    backgroundColor = *c;
    filterBackground = &backgroundColor;
  } else if (filterColormap != None) {
    // A pixel the palette did not hand out: the server still knows it.
    Display* dpy = XtDisplay(paint);
    backgroundColor.pixel = bg;
    XErrorTrapBegin(dpy);
    XQueryColor(dpy, filterColormap, &backgroundColor);
    if (XErrorTrapEnd(dpy) == 0) filterBackground = &backgroundColor;
  }

  RasterImage* image =
      filterPixmap != None ? filterImageFromPixmap(paint, filterPixmap, filterColormap) : nullptr;
  if (!image) {
    // Nothing is cut from the picture and the copy does not outlive the call.
    if (copy != None) XFreePixmap(XtDisplay(paint), copy);
    filterPixmap = None;
    BusyAnimateAll(False);
    return nullptr;
  }
  // Lifting only after the fetch succeeded: a failed fetch leaves no hole.
  RegionLift(paint);
  BusyAnimateAll(False);
  return image;
}

void FilterRun(Widget paint, RasterImage* image, ImageFilterProc filter) {
  BusyAnimateAll(True);
  filterBusyTick = BusyTick;
  RasterImage* out = filter(image);
  if (out != image) ImageRelease(image);
  Display* dpy = XtDisplay(paint);
  if (!out) {
    if (!filterWholePicture && filterPixmap != None) XFreePixmap(dpy, filterPixmap);
    filterPixmap = None;
    BusyAnimateAll(False);
    return;
  }
  Widget owner = PaintOwner(paint);
  if (filterWholePicture) {
    // The filter becomes one undoable step: the picture before it goes on
    // the undo stack and the result is drawn into the new current picture.
    filterPixmap = UndoCheckpoint(owner, nullptr);
  }
  Pixmap target = filterPixmap;
  if (target == None || !ImageToColormapPixmap(out, paint, &target, filterColormap)) {
    ImageRelease(out);
    if (!filterWholePicture && filterPixmap != None) XFreePixmap(dpy, filterPixmap);
    filterPixmap = None;
    BusyAnimateAll(False);
    return;
  }
  if (!filterWholePicture) {
    RegionReplaceContent(paint, target);
  } else {
    int width = 0, height = 0;
    XtVaGetValues(owner, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
    XRectangle all = {0, 0, static_cast<unsigned short>(width),
                      static_cast<unsigned short>(height)};
    PaintRefreshRect(owner, &all, True);
    XtVaSetValues(owner, XtNdirty, True, nullptr);
  }
  filterPixmap = None;
  BusyAnimateAll(False);
}

void CanvasEnableLastFilter(Widget paint) {
  WidgetList items = nullptr;
  XtVaGetValues(PaintOwner(paint), XtNmenuwidgets, &items, nullptr);
  if (items && items[1]) XtSetSensitive(items[1], True);
}

void FilterApply(Widget paint, ImageFilterProc filter) {
  if (!paint || !filter) return;
  lastFilter = filter;
  CanvasEnableLastFilter(paint);
  if (RasterImage* image = FilterFetchImage(paint)) FilterRun(paint, image, filter);
}

void FilterRepeatLast(Widget paint) {
  if (lastFilter) FilterApply(paint, lastFilter);
}

#define FILTER_WRAPPER(name, filter) \
  void name(Widget, XtPointer paint, XtPointer) { FilterApply(static_cast<Widget>(paint), filter); }

FILTER_WRAPPER(invertFilterCallback, ImageInvertColors)
FILTER_WRAPPER(sharpenFilterCallback, ImageSharpenKernel)
FILTER_WRAPPER(smoothFilterCallback, ImageBoxBlur)
FILTER_WRAPPER(dirfiltFilterCallback, ImageEdgeSmooth)
FILTER_WRAPPER(contrastFilterCallback, ImageStretchContrast)
FILTER_WRAPPER(quantizeFilterCallback, ImageHistogramQuantize)
FILTER_WRAPPER(togreyFilterCallback, ImageToGreyscale)
FILTER_WRAPPER(despeckleFilterCallback, ImageMedianDespeckle)
FILTER_WRAPPER(edgeFilterCallback, ImageEdgeKernel)
FILTER_WRAPPER(embossFilterCallback, ImageEmbossKernel)
FILTER_WRAPPER(oilFilterCallback, ImagePaintByNumbers)
FILTER_WRAPPER(noiseFilterCallback, ImageGaussNoise)
FILTER_WRAPPER(spreadFilterCallback, ImageSpreadPixels)
FILTER_WRAPPER(pixelizeFilterCallback, ImagePixelBlocks)
FILTER_WRAPPER(blendFilterCallback, ImageBlendArea)
FILTER_WRAPPER(solarizeFilterCallback, ImageSolarizeAbove)
FILTER_WRAPPER(abuserFilterCallback, ImageAbuserKernel)
FILTER_WRAPPER(tiltFilterCallback, ImageTiltWarp)
FILTER_WRAPPER(noRedFilterCallback, ImageNoRed)
FILTER_WRAPPER(halveRedFilterCallback, ImageHalveRed)
FILTER_WRAPPER(lessRedFilterCallback, ImageShaveRed)
FILTER_WRAPPER(noGreenFilterCallback, ImageNoGreen)
FILTER_WRAPPER(halveGreenFilterCallback, ImageHalveGreen)
FILTER_WRAPPER(lessGreenFilterCallback, ImageShaveGreen)
FILTER_WRAPPER(noBlueFilterCallback, ImageNoBlue)
FILTER_WRAPPER(halveBlueFilterCallback, ImageHalveBlue)
FILTER_WRAPPER(lessBlueFilterCallback, ImageShaveBlue)
