// Autocrop: the content box of a picture by the corner-colour rule.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

typedef unsigned long (*CropPixelProc)(const void* data, int x, int y);

// The background is the colour two corners share (top-left first, then
// top-right, then bottom-left). False when all four corners differ, the
// picture holds only background, or the box is the whole picture; else the
// box of everything that is not background.
bool CropFindContent(int width, int height, CropPixelProc pixel, const void* data, XRectangle* box);

// Crops the picture of paint (or of its master) to its content box; a
// picture without one is left alone.
void PaintCropToContent(Widget paint);
