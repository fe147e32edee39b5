// The text tool. Characters go into the picture with the primary GC and,
// unzoomed, straight onto the window; BackSpace restores the cell from the
// snapshot taken at the press, so one undo step removes one run of text.
#include "tools/Text.h"

#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// Lets the user type or paste text into the picture. A press starts a run: it sets the pen and
// caret, takes the undo checkpoint and empties the buffer. Keys and paste replies both go through
// TextToolInsert, which draws, breaks lines or erases. The pen is kept in picture pixels and the
// caret in window pixels, and the two must move together, scaled by the zoom. The caret is erased
// by drawing it again, so it has to be hidden before its position or height changes.
ToolOps textToolOps = {TextToolAttach, TextToolDetach};

namespace {

// A paste reply may arrive after its state was detached: requests carry the
// state's id and the reply looks it up here.
std::vector<TextToolState*> liveStates;
// Ids are not reused when a state is freed, unlike its address, so a late reply cannot be taken
// for one meant for a newer state.
unsigned long nextId = 1;

TextToolState* StateById(unsigned long id) {
  for (TextToolState* s : liveStates)
    if (s->id == id) return s;
  return nullptr;
}

void Handlers(Widget paint, TextToolState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonPressMask, TextToolPress},
      {OP_PASS_PICTURE, KeyPressMask, TextToolKey}};
  ToolHandlersSet(paint, rows, s, add);
}

void StopBlinking(TextToolState* s) {
  if (s->blinkTimer) XtRemoveTimeOut(s->blinkTimer);
  s->blinkTimer = 0;
}

// The run typed so far lives in the picture of its checkpoint: once an undo
// or redo replaces that picture the run is over, and its caret goes while
// the window still shows it.
void Undone(Widget paint, XtPointer state, Boolean after) {
  TextToolState* s = static_cast<TextToolState*>(state);
  // Only the call with after false counts, and only while a run is open. The timer is stopped too,
  // or its next tick would draw the caret again.
  if (after || !s->typing || s->widget != paint) return;
  StopBlinking(s);
  TextToolToggleCaret(s, false);
  s->typing = False;
}

// The character's cell, widened to the ink of glyphs that overhang it so
// that refresh and undo cover every pixel drawn.
XRectangle InkCell(const TextToolState* s, char c, int w) {
  // With the pen at 100 and an advance of 8, the cell spans 100 to 108, 9 pixels. A glyph whose
  // right bearing is 10 pushes x1 to 111 and the width to 11.
  long x0 = s->currentX, y0 = s->currentY;
  long x1 = x0 + w + 1, y1 = y0 + s->lineHeight + 1;
  int dir = 0, asc = 0, desc = 0;
  XCharStruct ink{};
  XTextExtents(s->font, &c, 1, &dir, &asc, &desc, &ink);
  long base = s->currentY + s->font->ascent;
  x0 = std::min<long>(x0, s->currentX + ink.lbearing);
  x1 = std::max<long>(x1, s->currentX + ink.rbearing + 1);
  y0 = std::min<long>(y0, base - ink.ascent);
  y1 = std::max<long>(y1, base + ink.descent + 1);
  XRectangle r = {XPos16(x0), XPos16(y0), XSize16(x1 - x0), XSize16(y1 - y0)};
  return r;
}

// Doubles the buffer (at least one step), so that a long paste is not
// copied over again every 128 characters; short of memory, grows it by what
// is needed. False when it cannot grow: XtRealloc would end the program.
bool Grow(TextToolState* s, size_t need) {
  if (need <= s->capacity) return true;
  size_t cap = s->capacity;
  while (cap < need) {
    size_t next = cap > SIZE_MAX / 2 ? SIZE_MAX : std::max(cap * 2, cap + TEXT_BUFFER_STEP);
    if (next <= cap) return false;
    cap = next;
  }
  char* grown = static_cast<char*>(realloc(s->buffer, cap));
  if (!grown) grown = static_cast<char*>(realloc(s->buffer, cap = need));
  if (!grown) return false;
  s->buffer = grown;
  s->capacity = cap;
  return true;
}

// Whether any ink of the line from the current position on can reach the
// picture: characters only move right along a line, so a line that starts
// right of, above or below the picture stays outside it.
bool LineRestOutside(const TextToolState* s, long width, long height) {
  const XFontStruct* f = s->font;
  long base = s->currentY + f->ascent;
  long top = std::min<long>(s->currentY, base - f->max_bounds.ascent);
  long bottom = std::max<long>(s->currentY + s->lineHeight + 1, base + f->max_bounds.descent + 1);
  long left = s->currentX + std::min<long>(0, f->min_bounds.lbearing);
  return bottom <= 0 || top >= height || left >= width;
}

// Measured in pieces, so that no width of a long run overflows an int.
long TextWidth(XFontStruct* font, const char* chars, size_t count) {
  constexpr size_t PIECE = 1 << 16;
  long w = 0;
  for (size_t i = 0; i < count; i += PIECE)
    w += XTextWidth(font, chars + i, static_cast<int>(std::min(PIECE, count - i)));
  return w;
}

// Characters that land outside the picture are only measured and kept, for
// BackSpace to walk back over.
void SkipOutside(TextToolState* s, const char* chars, size_t count) {
  memcpy(s->buffer + s->length, chars, count);
  s->length += count;
  long w = TextWidth(s->font, chars, count);
  s->currentX += w;
  s->caretX += w * s->zoom;
}

bool IsControl(char c) { return c == '\n' || c == '\r' || c == 8 || c == 127; }

// Moves pen and caret by the same distance in their own units: with a line height of 13 and zoom
// 2, the pen drops 15 and the caret 4 + 26 = 30. The buffer records the break so that BackSpace
// can undo it.
void NewLine(TextToolState* s) {
  s->currentX = s->lineStartX;
  s->currentY += s->lineHeight + 2;
  s->caretX = s->windowLineStartX;
  s->caretY += 2 * s->zoom + s->caretHeight;
  s->buffer[s->length++] = '\n';
}

void EraseLast(Widget paint, TextToolState* s) {
  char c = s->buffer[--s->length];
  if (c == '\n') {
    size_t from = s->length;
    while (from > 0 && s->buffer[from - 1] != '\n') from--;
    long w = TextWidth(s->font, s->buffer + from, s->length - from);
    s->currentX = s->lineStartX + w;
    s->currentY -= 2 + s->lineHeight;
    // Measured from the window's line start, so a panned canvas keeps the
    // caret on the text.
    s->caretX = s->windowLineStartX + w * s->zoom;
    s->caretY -= 2 * s->zoom + s->caretHeight;
    return;
  }
  int w = XTextWidth(s->font, &c, 1);
  s->currentX -= w;
  s->caretX -= w * s->zoom;
  XRectangle r = {XPos16(s->currentX), XPos16(s->currentY), XSize16(w + 1L),
                  XSize16(s->lineHeight + 1L)};
  // A cell beyond the 16-bit range of X coordinates is outside any picture.
  if (r.x == s->currentX && r.y == s->currentY) PaintRestoreRect(paint, &r);
}

void DrawChar(Widget paint, TextToolState* s, char c) {
  Display* dpy = XtDisplay(paint);
  int w = XTextWidth(s->font, &c, 1);
  int x = static_cast<int>(s->currentX);
  int baseline = static_cast<int>(s->currentY) + s->font->ascent;
  XSetFunction(dpy, s->gc, gcFunction);
  if (s->zoom == 1 && XtIsRealized(paint))
    XDrawString(dpy, XtWindow(paint), s->gc, x, baseline, &c, 1);
  XDrawString(dpy, s->picture, s->gc, x, baseline, &c, 1);
  XRectangle cell = InkCell(s, c, w);
  PaintRefreshRect(paint, &cell, False);
  UndoRectExtend(paint, cell.x, cell.y);
  UndoRectExtend(paint, cell.x + cell.width - 1, cell.y + cell.height - 1);
  s->currentX += w;
  s->caretX += w * s->zoom;
  UndoRectExtend(paint, s->currentX, s->currentY + s->lineHeight);
  s->buffer[s->length++] = c;
}

}  // namespace

void* TextToolAttach(Widget paint) {
  TextToolState* s = reinterpret_cast<TextToolState*>(XtMalloc(sizeof(TextToolState)));
  *s = TextToolState{};
  s->id = nextId++;
  s->zoom = 1;
  s->buffer = static_cast<char*>(malloc(TEXT_BUFFER_STEP));
  s->capacity = s->buffer ? TEXT_BUFFER_STEP : 0;
  s->caretGC = RubberBandGcGet(paint);
  liveStates.push_back(s);
  Handlers(paint, s, true);
  UndoWatchAdd(paint, Undone, s);
  CursorSetText(paint);
  fputs("The TEXT tool is active.\n", stdout);
  fflush(stdout);
  return s;
}

void TextToolDetach(Widget paint, void* state) {
  TextToolState* s = static_cast<TextToolState*>(state);
  Handlers(paint, s, false);
  UndoWatchRemove(paint, Undone, s);
  StopBlinking(s);
  if (s->widget && !s->widget->core.being_destroyed) TextToolToggleCaret(s, false);
  liveStates.erase(std::remove(liveStates.begin(), liveStates.end(), s), liveStates.end());
  free(s->buffer);
  XtFree(reinterpret_cast<char*>(s));
}

void TextToolRefreshFont(Widget paint) {
  // The tool data is a TextToolState only while this tool is the active one, so the cast below
  // depends on this test.
  if (activeToolOps != &textToolOps) return;
  TextToolState* s = static_cast<TextToolState*>(PaintListToolData(paint));
  if (!s) return;
  XFontStruct* font = nullptr;
  XtVaGetValues(paint, XtNfont, &font, nullptr);
  if (!font) return;
  // Must come before the new height is stored, or the line drawn to erase the caret would not
  // match the one on screen.
  TextToolToggleCaret(s, false);
  s->font = font;
  s->lineHeight = font->ascent + font->descent;
  // Characters already typed were measured in the old font, so BackSpace may not go back past
  // them: after 5 characters the floor is 5.
  s->eraseFloor = static_cast<int>(std::min<size_t>(s->length, INT_MAX));
  s->caretHeight = s->lineHeight * s->zoom;
}

void TextToolToggleCaret(TextToolState* s, bool toggle) {
  if (!s->widget) return;
  if (!toggle && !s->caretShown) return;
  // A caret past the 16-bit range of X coordinates is off the window; it
  // still counts as shown, so that hiding it again draws nothing either.
  long bottom = s->caretY + s->caretHeight;
  bool inRange = s->caretX >= SHRT_MIN && s->caretX <= SHRT_MAX && s->caretY >= SHRT_MIN &&
                 bottom <= SHRT_MAX;
  if (inRange && XtIsRealized(s->widget))
    XDrawLine(XtDisplay(s->widget), XtWindow(s->widget), s->caretGC, static_cast<int>(s->caretX),
              static_cast<int>(s->caretY), static_cast<int>(s->caretX), static_cast<int>(bottom));
  s->caretShown = !s->caretShown;
}

void textCaretTimerCallback(XtPointer state, XtIntervalId*) {
  TextToolState* s = static_cast<TextToolState*>(state);
  TextToolToggleCaret(s, true);
  s->blinkTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(s->widget), TEXT_BLINK_MS,
                                  textCaretTimerCallback, s);
}

// Each piece of the paste as it comes: asked for in pieces, the size an
// owner claims for the whole is never allocated, and a transfer that never
// ends types no more than TEXT_PASTE_MOST.
void textPasteCallback(Widget, XtPointer closure, Atom*, Atom* type, XtPointer value,
                       unsigned long* length, int* format) {
  TextToolState* s = StateById(reinterpret_cast<unsigned long>(closure));
  // Only 8-bit STRING data counts: anything else (a refusal, another type,
  // items of another size) inserts nothing.
  if (s && s->typing && s->widget && value && type && *type == XA_STRING && format &&
      *format == 8 && length && *length > 0 && s->pasteLeft > 0) {
    size_t count = static_cast<size_t>(std::min<unsigned long>(*length, s->pasteLeft));
    s->pasteLeft -= count;
    TextToolInsert(s->widget, s, static_cast<int>(count), static_cast<const char*>(value));
  }
  if (value) XtFree(static_cast<char*>(value));
}

void TextToolInsert(Widget paint, TextToolState* s, int count, const char* chars) {
  if (count <= 0 || !s->font) return;
  TextToolToggleCaret(s, false);
  // Room for all of it at once; what does not fit is left out.
  size_t total = static_cast<size_t>(count);
  if (s->length > SIZE_MAX - 5 - total || !Grow(s, s->length + total + 5)) {
    size_t room = s->capacity > s->length + 5 ? s->capacity - s->length - 5 : 0;
    total = std::min(total, room);
  }
  int width = 0, height = 0;
  XtVaGetValues(PaintOwner(paint), XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  for (size_t i = 0; i < total;) {
    char c = chars[i];
    if (c == '\n' || c == '\r') {
      NewLine(s);
      i++;
    } else if (c == 8 || c == 127) {
      if (s->length > static_cast<size_t>(s->eraseFloor)) EraseLast(paint, s);
      i++;
    } else if (LineRestOutside(s, width, height)) {
      size_t end = i;
      while (end < total && !IsControl(chars[end])) end++;
      SkipOutside(s, chars + i, end - i);
      i = end;
    } else {
      DrawChar(paint, s, c);
      i++;
    }
  }
}

void TextToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  TextToolState* s = static_cast<TextToolState*>(state);
  if (event->type != ButtonPress || (event->xbutton.state & TOOL_ALL_BUTTONS)) return;
  bool picturePass = ctx->pass == OP_PASS_PICTURE;
  if (event->xbutton.button == Button2) {
    if (picturePass) {
      s->pasteLeft = TEXT_PASTE_MOST;
      XtGetSelectionValueIncremental(paint, XA_PRIMARY, XA_STRING, textPasteCallback,
                                     reinterpret_cast<XtPointer>(s->id), event->xbutton.time);
    }
    return;
  }
  if (event->xbutton.button != Button1) return;
  TextToolToggleCaret(s, false);
  XFontStruct* font = nullptr;
  XtVaGetValues(paint, XtNfont, &font, nullptr);
  if (!font) return;
  s->font = font;
  s->widget = paint;
  s->lineHeight = font->ascent + font->descent;
  s->lineStartX = s->currentX = ctx->x;
  s->currentY = ctx->y - s->lineHeight / 2;
  s->typing = True;
  if (!picturePass) {
    s->caretHeight = s->lineHeight * ctx->zoom;
    s->caretY = event->xbutton.y - s->caretHeight / 2;
    s->caretX = s->windowLineStartX = event->xbutton.x;
  }
  s->length = 0;
  s->zoom = ctx->zoom;
  if (!s->blinkTimer) textCaretTimerCallback(s, nullptr);
  s->gc = ctx->primaryGC;
  s->eraseFloor = 0;
  if (picturePass) {
    UndoCheckpointAt(paint, ctx, s->currentX, s->currentY);
    s->picture = ctx->drawable;
  }
}

void TextToolKey(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  TextToolState* s = static_cast<TextToolState*>(state);
  if (!s->typing || event->type != KeyPress) return;
  char buf[20];
  KeySym sym = NoSymbol;
  int n = XLookupString(&event->xkey, buf, static_cast<int>(sizeof buf), &sym, nullptr);
  // Keys that yield no characters, such as Shift alone, end here.
  if (n <= 0) return;
  s->zoom = ctx->zoom;
  s->gc = ctx->primaryGC;
  s->picture = ctx->drawable;
  TextToolInsert(paint, s, n, buf);
}
