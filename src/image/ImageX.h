// Image records to and from the server: pixmaps, bitmaps and palettes.
#pragma once

#include <X11/Intrinsic.h>

#include "image/Image.h"

struct ColorPalette;
class PixelStrip;

RasterImage* ImageFromPixmap(Widget w, Pixmap pixmap, Colormap colormap);
void ImageMaskFromBitmap(Widget w, RasterImage* image, Pixmap bitmap);
RasterImage* ImageReduceToPalette(RasterImage* image, ColorPalette* palette);
Boolean ImageToPrivatePixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap* colormap);
Boolean ImageToColormapPixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap colormap);
Pixmap ImagePlaneToBitmap(Widget w, int stride, int height, const unsigned char* plane,
                          const XRectangle* rect);
Pixmap ImageMaskToBitmap(Widget w, RasterImage* image);
// Draws the picture into the drawable through the palette, strip by strip
// through the one strip given (at the picture's width and the palette's
// depth); the image is released.
void ImageRenderPixels(RasterImage* image, ColorPalette* palette, PixelStrip& strip,
                       Drawable target);
