// Entry points of the tool families, dialogs and clipboard that the tool
// box and its settings call, gathered in one place.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct RasterImage;

// Brush, erase and smear.
void BrushSetTransparent(int transparent);
void BrushSetOpacity(float exponent);
Boolean EraseGetOriginal();
void EraseSetOriginal(Boolean on);
void BrushPopupChooser(Widget w);
// Box and oval tools.
Boolean BoxToolGetFromCenter();
void BoxToolSetFromCenter(Boolean on);
Boolean OvalToolGetFromCenter();
void OvalToolSetFromCenter(Boolean on);
// Fills.
void FillSetRangeMode(int mode);
void GradientFillSetShape(int shape);
void GradientFillConfigure(float vertical, float horizontal, float pad, int angle, int steps);
void FractalFillSetKind(int kind);
// Selection tools.
void SelectSetColorMode(int mode);
void SelectSetShape(int shape);
// Quill.
void QuillSelectNib(int nib);
void QuillSelectNibSize(int length);
// Spray can.
Boolean SprayGetGaussian();
void SpraySetGaussian(Boolean on);
void SprayConfigure(int radius, int density, int rate);
// Dynamic pencil.
Boolean DynPencilGetAutoFinish();
void DynPencilSetAutoFinish(Boolean on);
void DynPencilConfigure(float width, float mass, float drag);
// Text tool and font browser.
void TextToolRefreshFont(Widget paint);
void FontSelectPopup(Widget w, XtCallbackProc done);
// Clipboard.
void ClipboardSetImage(Widget owner, RasterImage* image);
