/*
 * Supplies the small widget, geometry, drawing, text, image and memory helpers that callers
 * elsewhere share. Several keep state between calls: the two rectangle functions each reuse one
 * static result, backdrop tiles and rubber-band GCs sit in lists that gain an entry for each new
 * key, and the latest memory failure stays in a buffer until cleared or replaced.
 * ClientImageCreate fills that buffer when its pixel allocation fails. The token functions cut the
 * caller's text in place, so their words live only as long as it does. No lock guards the static
 * state.
 */
#include "app/Util.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/List.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/App.h"

int ListColumns(Widget list, int count) {
  XFontStruct* font = nullptr;
  Dimension spacing = 0, margin = 0;
  XtVaGetValues(list, XtNfont, &font, XtNrowSpacing, &spacing, XtNinternalHeight, &margin, nullptr);
  const int rowHeight =
      std::max(1, (font ? font->max_bounds.ascent + font->max_bounds.descent : 1) + spacing);
  // Both margins come off the height first. With rows of 20 pixels and a margin of 2, (32767 - 4)
  // / 20 gives 1638 rows: 1638 items take one column, 1639 take two. The lower bounds of 1 keep
  // both divisions from dividing by zero.
  const int rowsFit = std::max(1, (LIST_MOST_PIXELS - 2 * static_cast<int>(margin)) / rowHeight);
  return count <= rowsFit ? 1 : (count + rowsFit - 1) / rowsFit;
}

Widget WidgetRootOf(Widget w) {
  if (!w) return nullptr;
  while (XtParent(w)) w = XtParent(w);
  return w;
}

// Gives w itself when it is already a shell, and null when w is null or has no shell above it.
Widget WidgetShellOf(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

namespace {

void cursorSetNamed(Widget w, const char* name) {
  // The toolkit converts the name to a cursor; a typed argument needs the value's size, which for
  // a string includes its terminating NUL.
  XtVaSetValues(w, XtVaTypedArg, XtNcursor, XtRString, name, static_cast<int>(strlen(name)) + 1,
                nullptr);
}

}  // namespace

void CursorSetText(Widget w) { cursorSetNamed(w, "xterm"); }
void CursorSetCrosshair(Widget w) { cursorSetNamed(w, "crosshair"); }
void CursorSetPencil(Widget w) { cursorSetNamed(w, "pencil"); }

// The next call overwrites the result. Either argument may be an earlier result, since both are
// read in full before r is written.
XRectangle* RectJoin(XRectangle* a, XRectangle* b) {
  static XRectangle r;
  int x = a->x < b->x ? a->x : b->x;
  int y = a->y < b->y ? a->y : b->y;
  int ra = a->x + a->width, rb = b->x + b->width;
  int ba = a->y + a->height, bb = b->y + b->height;
  int right = ra > rb ? ra : rb;
  int bottom = ba > bb ? ba : bb;
  r.x = static_cast<short>(x);
  r.y = static_cast<short>(y);
  r.width = static_cast<unsigned short>(right - x + 1);
  r.height = static_cast<unsigned short>(bottom - y + 1);
  return &r;
}

XRectangle* RectOverlap(XRectangle* a, XRectangle* b) {
  static XRectangle r;
  if (!a || !b) return nullptr;
  int x = a->x > b->x ? a->x : b->x;
  int y = a->y > b->y ? a->y : b->y;
  int ra = a->x + a->width, rb = b->x + b->width;
  int ba = a->y + a->height, bb = b->y + b->height;
  int w = (ra < rb ? ra : rb) - x;
  int h = (ba < bb ? ba : bb) - y;
  // Rectangles that only touch do not overlap: spans 0 to 10 and 10 to 20 give a width of 0.
  if (w <= 0 || h <= 0) return nullptr;
  r.x = static_cast<short>(x);
  r.y = static_cast<short>(y);
  r.width = static_cast<unsigned short>(w);
  r.height = static_cast<unsigned short>(h);
  return &r;
}

// With width 10, x = -5 and w = 20 first become 0 and 15, then w is cut to 10. A box wholly
// outside ends with a side of 0, though its x or y may still lie beyond the edge.
bool BoxClip(long* x, long* y, long* w, long* h, long width, long height) {
  if (*x < 0) {
    *w += *x;
    *x = 0;
  }
  if (*y < 0) {
    *h += *y;
    *y = 0;
  }
  if (*x + *w > width) *w = width - *x;
  if (*y + *h > height) *h = height - *y;
  if (*w < 0) *w = 0;
  if (*h < 0) *h = 0;
  return *w > 0 && *h > 0;
}

void DrawableGeometry(Display* dpy, Drawable d, int* width, int* height, int* depth) {
  Window root;
  int x, y;
  // Sizes and depth start at 0 so that a failed request, if the error handler returns, reports
  // zeros rather than garbage.
  unsigned w = 0, h = 0, bw, dp = 0;
  XGetGeometry(dpy, d, &root, &x, &y, &w, &h, &bw, &dp);
  if (width) *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  if (depth) *depth = static_cast<int>(dp);
}

namespace {

// 64 x 64: a dot every fourth pixel each way, and an easel with a canvas
// on it in the left half.
const unsigned char* backdropBits() {
  static unsigned char bits[64 * 8];
  static bool made = false;
  if (made) return bits;
  made = true;
  auto set = [](int x, int y) {
    // Eight bytes a row, lowest bit leftmost, as X bitmap data is laid out: x = 10, y = 2 sets bit
    // 2 of byte 17. Points outside the square are dropped.
    if (x >= 0 && x < 64 && y >= 0 && y < 64)
      bits[y * 8 + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
  };
  auto line = [&](int x0, int y0, int x1, int y1) {
    // Bresenham's line with dy held negative, so one error term serves every slope; a pass that
    // takes both steps below moves diagonally.
    int dx = abs(x1 - x0), dy = -abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      set(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  };
  for (int y = 0; y < 64; y += 4)
    for (int x = 0; x < 64; x += 4) set(x, y);
  // legs
  line(16, 6, 6, 58);
  line(16, 6, 26, 58);
  line(16, 6, 16, 54);
  // canvas on the easel
  line(7, 14, 27, 14);
  line(27, 14, 27, 34);
  line(27, 34, 7, 34);
  line(7, 34, 7, 14);
  // ledge
  line(4, 36, 29, 36);
  line(4, 37, 29, 37);
  return bits;
}

}  // namespace

struct DepthTile {
  int depth;
  Pixmap tile;
  DepthTile* next;
};
namespace {

DepthTile* backdropTiles = nullptr;

}  // namespace

// The tile is shared by all callers of the same depth and must not be freed by them. Its colours
// come from the first widget that asked at that depth.
Pixmap BackdropTileGet(Widget w) {
  Widget below = w;
  while (XtParent(below) && !XtIsShell(XtParent(below))) below = XtParent(below);
  int depth = below->core.depth;
  for (DepthTile* t = backdropTiles; t; t = t->next)
    if (t->depth == depth) return t->tile;
  // A throwaway label, never managed, lets the resource database supply the colours.
  Widget junk =
      XtVaCreateWidget("junkWidget", labelWidgetClass, w, XtNwidth, 1, XtNheight, 1, nullptr);
  Pixel fg = 0, bg = 0;
  XtVaGetValues(junk, XtNforeground, &fg, XtNbackground, &bg, nullptr);
  XtDestroyWidget(junk);
  Display* dpy = XtDisplay(w);
  // Background is passed before foreground, so the dots and easel take the label's background
  // colour and the rest its foreground.
  Pixmap tile =
      XCreatePixmapFromBitmapData(dpy, RootWindow(dpy, DefaultScreen(dpy)),
                                  const_cast<char*>(reinterpret_cast<const char*>(backdropBits())),
                                  64, 64, bg, fg, static_cast<unsigned>(depth));
  DepthTile* t = reinterpret_cast<DepthTile*>(XtMalloc(sizeof(DepthTile)));
  t->depth = depth;
  t->tile = tile;
  t->next = backdropTiles;
  backdropTiles = t;
  return tile;
}

struct DepthGc {
  int depth;
  int capStyle;
  GC gc;
  DepthGc* next;
};
namespace {

DepthGc* rubberBandGcs = nullptr;

}  // namespace

unsigned long RubberBandPixel(Screen* screen) {
  return BlackPixelOfScreen(screen) ^ WhitePixelOfScreen(screen);
}

// The GC comes from Xt's shared pool and is handed out again from the list, so callers must
// neither change nor free it. The widget must lie inside a shell.
GC RubberBandGcGet(Widget w, int capStyle) {
  Widget shell = WidgetShellOf(w);
  int depth = shell->core.depth;
  for (DepthGc* g = rubberBandGcs; g; g = g->next)
    if (g->depth == depth && g->capStyle == capStyle) return g->gc;
  XGCValues values;
  values.function = GXxor;
  values.foreground = RubberBandPixel(XtScreen(shell));
  values.cap_style = capStyle;
  GC gc = XtGetGC(shell, GCFunction | GCForeground | GCCapStyle, &values);
  DepthGc* g = reinterpret_cast<DepthGc*>(XtMalloc(sizeof(DepthGc)));
  g->depth = depth;
  g->capStyle = capStyle;
  g->gc = gc;
  g->next = rubberBandGcs;
  rubberBandGcs = g;
  return gc;
}

char* TokenNext(char* text, char** word) {
  while (*text && isspace(static_cast<unsigned char>(*text))) text++;
  if (word) *word = text;
  if (*text == '\0') return nullptr;
  if (*text == '"' || *text == '\'') {
    char quote = *text++;
    if (word) *word = text;
    // Unescaping happens in place: out never passes in, and each dropped backslash widens the gap.
    // The text "a\"b" yields the word a"b.
    char* out = text;
    char* in = text;
    while (*in && *in != quote) {
      if (*in == '\\') {
        in++;
        // A backslash that ends the text stops here, before the copy could step past the
        // terminator.
        if (*in == '\0') break;
      }
      *out++ = *in++;
    }
    // Must be read before the word is terminated: without escapes out equals in, and the NUL would
    // overwrite the closing quote.
    bool closed = *in == quote;
    *out = '\0';
    if (closed) {
      *in = '\0';
      return in + 1;
    }
    return in;
  }
  while (*text && !isspace(static_cast<unsigned char>(*text))) text++;
  // The last word returns the terminator's position, not null, so it still counts; the following
  // call finds nothing and returns null.
  if (*text == '\0') return text;
  *text = '\0';
  return text + 1;
}

int TokenSplit(char* text, int* count, char** words, int maxWords) {
  int n = 0;
  char* word = nullptr;
  char* pos = text;
  // The limit is tested before cutting: "a b c" with maxWords 2 stores a and b and leaves c
  // untouched. Null text gives 0 words.
  while (n < maxWords && pos && (pos = TokenNext(pos, &word)) != nullptr) {
    if (words) words[n] = word;
    n++;
  }
  if (words) words[n] = nullptr;
  if (count) *count = n;
  return n;
}

std::vector<char*> TokenSplit(char* text) {
  std::vector<char*> out;
  char* word = nullptr;
  char* pos = text;
  while ((pos = TokenNext(pos, &word)) != nullptr) out.push_back(word);
  return out;
}

XImage* ClientImageCreate(Display* dpy, Visual* visual, int depth, int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  int pad = depth > 16 ? 32 : depth > 8 ? 16 : 8;
  XImage* im = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), pad, 0);
  if (!im) return nullptr;
  size_t bytes = static_cast<size_t>(im->bytes_per_line);
  // Dividing first keeps the product in the test after it from wrapping size_t.
  if (im->bytes_per_line <= 0 || bytes > SIZE_MAX / static_cast<size_t>(height) ||
      bytes * static_cast<size_t>(height) > static_cast<size_t> UINT32_MAX) {
    XDestroyImage(im);
    return nullptr;
  }
  // Sized by pictures from files: running out is a refusal, not an exit.
  im->data = static_cast<char*>(malloc(bytes * static_cast<size_t>(height)));
  if (!im->data) {
    MemoryFailureNote(width, height);
    XDestroyImage(im);
    return nullptr;
  }
  // The buffer now belongs to the image, and XDestroyImage frees both. Its pixels are
  // uninitialized.
  return im;
}

// Four uniform draws of 0 to 32767 add up to a near-normal curve. The constants map the sum, 0 to
// 131068, onto about -3.46 to 3.46, with mean 0 and deviation 1.
double GaussSample() {
  long sum = 0;
  for (int i = 0; i < 4; i++) sum += lrand48() & 0x7fff;
  return static_cast<double>(sum) * 5.28596089837e-05 - 3.46410161514;
}

int GaussSpread(int n) {
  // Truncates toward zero: for n = 10, a sample of 0.2 gives 0.8 and so 0, while 3.4 gives 13,
  // held to 10 below.
  int v = static_cast<int>(GaussSample() * n * 0.4);
  if (v > n) v = n;
  if (v < -n) v = -n;
  return v;
}

namespace {
// An empty string means no failure is noted.
char memoryFailure[96];
}  // namespace

void MemoryFailureNote(int width, int height) {
  snprintf(memoryFailure, sizeof memoryFailure, "Not enough memory for a %d x %d picture", width,
           height);
  fprintf(stderr, "%s\n", memoryFailure);
}

// Points into the static buffer, so a later note or clear changes text already handed out.
const char* MemoryFailureText() { return memoryFailure[0] ? memoryFailure : nullptr; }

void MemoryFailureClear() { memoryFailure[0] = '\0'; }

void* MallocChecked(size_t size) {
  // malloc(0) may legally give NULL; that is not exhaustion.
  void* p = malloc(size ? size : 1);
  if (!p) {
    fprintf(stderr, "Out of memory\n");
    exit(1);
  }
  return p;
}

Widget PopupShellCreate(String name, WidgetClass cls, Widget parent, ArgList args, Cardinal count) {
  // Our own copy: callers need not leave room (or pass a list at all).
  std::vector<Arg> all(args ? args : nullptr, args ? args + count : nullptr);
  Widget shell = WidgetShellOf(parent);
  Visual* visual = nullptr;
  if (shell) XtVaGetValues(shell, XtNvisual, &visual, nullptr);
  // Visuals are matched by ID, not by pointer. Visual and depth are then added together, because X
  // refuses a window whose depth its visual does not support.
  if (visual && appGlobals.visualInfo.visual &&
      XVisualIDFromVisual(visual) == XVisualIDFromVisual(appGlobals.visualInfo.visual)) {
    Arg a;
    XtSetArg(a, XtNvisual, appGlobals.visualInfo.visual);
    all.push_back(a);
    XtSetArg(a, XtNdepth, appGlobals.visualInfo.depth);
    all.push_back(a);
  }
  return XtCreatePopupShell(name, cls, parent, all.empty() ? nullptr : all.data(),
                            static_cast<Cardinal>(all.size()));
}
