// Small helpers every part of the program uses.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstddef>
#include <vector>

// Largest side the X protocol can address.
constexpr int IMAGE_MAX_SIDE = 32767;

// X requests carry 16-bit positions and sizes.
inline short XPos16(long v) {
  return static_cast<short>(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v);
}
inline unsigned short XSize16(long v) {
  return static_cast<unsigned short>(v < 0 ? 0 : v > USHRT_MAX ? USHRT_MAX : v);
}

// A viewport moves its list in X's 16-bit coordinates: a list taller than
// this cannot be scrolled to its end.
constexpr int LIST_MOST_PIXELS = 32767;
// The columns of a list filled down each in turn: one while count items fit
// that height, else as many as keep every item within reach.
int ListColumns(Widget list, int count);

Widget WidgetRootOf(Widget w);
Widget WidgetShellOf(Widget w);

void CursorSetText(Widget w);
void CursorSetCrosshair(Widget w);
void CursorSetPencil(Widget w);

// Enclosing rectangle, one pixel larger than the exact union each way;
// points at a static result.
XRectangle* RectJoin(XRectangle* a, XRectangle* b);
// Exact intersection (static result), NULL when empty or an argument is NULL.
XRectangle* RectOverlap(XRectangle* a, XRectangle* b);
// Clips the box to (0, 0, width, height), sides at least 0, in long so that
// a huge box cannot wrap; false when nothing of it is left.
bool BoxClip(long* x, long* y, long* w, long* h, long width, long height);

// Any output may be NULL.
void DrawableGeometry(Display* dpy, Drawable d, int* width, int* height, int* depth);

// Cached per depth.
Pixmap BackdropTileGet(Widget w);
// Exclusive-or with black ^ white of the screen: on any visual that changes
// every pixel, and drawing the same again takes it away. With CapNotLast a
// thin line leaves out its last point, for paths whose joints must not be
// drawn twice.
GC RubberBandGcGet(Widget w, int capStyle = CapButt);
// The value rubber bands are exclusive-ored with.
unsigned long RubberBandPixel(Screen* screen);

// Cuts the next word (quotes group, backslash escapes inside quotes);
// returns the position after it, NULL when no word is left.
char* TokenNext(char* text, char** word);
// Splits into at most maxWords words; words needs maxWords + 1 slots (a NULL
// follows the last word). Text after the last stored word stays unsplit.
// Returns the number of words.
int TokenSplit(char* text, int* count, char** words, int maxWords);
// Unbounded form.
std::vector<char*> TokenSplit(char* text);

// ZPixmap image with a client-side buffer (XtMalloc), NULL on failure.
XImage* ClientImageCreate(Display* dpy, Visual* visual, int depth, int width, int height);

double GaussSample();
int GaussSpread(int n);

// The last buffer of a picture's size (pixels, client image, pixmap) that
// could not be had: "Not enough memory for a W x H picture", also printed to
// stderr. NULL when none since the last clear.
void MemoryFailureNote(int width, int height);
const char* MemoryFailureText();
void MemoryFailureClear();

// Never returns NULL: "Out of memory" and exit 1. A size of 0 gives a
// valid one-byte block.
void* MallocChecked(size_t size);

// XtCreatePopupShell on the program's visual when the parent's shell uses
// it (args may be NULL when count is 0).
Widget PopupShellCreate(String name, WidgetClass cls, Widget parent, ArgList args, Cardinal count);
