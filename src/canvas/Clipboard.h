// The program's clipboard, shared by every window, and the X PRIMARY
// selection: copying makes the program the owner; pasting takes a pixmap
// from whoever owns it, or the clipboard while the program does.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct RasterImage;

// Colormap of depth-1 content: pixels 0 and 1 as black and white.
constexpr Colormap CLIPBOARD_BITMAP_MAP = static_cast<Colormap>(-1);

struct Clipboard {
  RasterImage* image;  // one reference held; set only by ClipboardSetImage
  Colormap colormap;   // of pixmap's pixels; 0 when the content is image only
  int width, height;
  Pixmap pixmap;  // owned
  Pixmap mask;    // depth 1, 0 = the whole rectangle; owned
};
extern Clipboard clipboard;
extern Boolean ownsPrimary;

// Received pixmaps larger than this many pixels are refused.
constexpr long CLIPBOARD_MAX_PIXELS = 64L * 1024 * 1024;

void ClipboardReset();
// Takes over the caller's reference; PRIMARY ownership is not touched.
void ClipboardSetImage(Widget w, RasterImage* image);
// Replaces the content with pixmap and mask (both owned from now on).
void ClipboardStore(Display* dpy, Pixmap pixmap, Pixmap mask, int width, int height,
                    Colormap colormap);
// Owns PRIMARY for w at the last button time; the result is kept in ownsPrimary.
Boolean ClipboardOwnPrimary(Widget w);
// True while the server names our owning widget as PRIMARY's owner.
Boolean ClipboardOwnsPrimary(Widget w);
// Pastes what the clipboard holds into w as a new floating region.
void ClipboardPasteInto(Widget w);
// Asks the PRIMARY owner for XA_PIXMAP, then (only when that gives nothing)
// XA_BITMAP; the last reply pastes.
void ClipboardRequestPrimary(Widget w);

extern "C" {
Boolean selectionConvertCallback(Widget w, Atom* selection, Atom* target, Atom* type,
                                 XtPointer* value, unsigned long* length, int* format);
void selectionLoseCallback(Widget w, Atom* selection);
void selectionDoneCallback(Widget w, Atom* selection, Atom* target);
void selectionReplyCallback(Widget w, XtPointer request, Atom* selection, Atom* type,
                            XtPointer value, unsigned long* length, int* format);
}
