// The text tool: a click places a blinking caret, typed characters are
// drawn one by one in the canvas font, button 2 pastes the PRIMARY
// selection as text.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstddef>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct TextToolState {
  unsigned long id;         // names the state in paste requests
  XtIntervalId blinkTimer;  // 0 when none is pending
  Boolean typing;           // a button-1 press found a font
  Boolean caretShown;
  // Positions are wide: a long paste runs far past any picture.
  long lineStartX;          // picture
  long currentX, currentY;  // picture: top-left of the next character cell
  int lineHeight;
  XFontStruct* font;
  long caretX, caretY;  // window: top of the caret
  long windowLineStartX;
  int caretHeight;
  int zoom;
  Widget widget;  // of the last button-1 press, or NULL
  char* buffer;   // what was typed since the press, newlines included
  size_t length, capacity;
  int eraseFloor;  // BackSpace stops at this buffer length
  size_t pasteLeft;  // bytes the paste asked for last may still type
  Drawable picture;
  GC gc;
  GC caretGC;
};

constexpr size_t TEXT_BUFFER_STEP = 128;
constexpr int TEXT_BLINK_MS = 500;
// The most one paste types.
constexpr size_t TEXT_PASTE_MOST = size_t{32} << 20;

extern ToolOps textToolOps;

void* TextToolAttach(Widget paint);
void TextToolDetach(Widget paint, void* state);
void TextToolRefreshFont(Widget paint);
void TextToolToggleCaret(TextToolState* state, bool toggle);
void textCaretTimerCallback(XtPointer state, XtIntervalId* id);
void textPasteCallback(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                       unsigned long* length, int* format);
void TextToolInsert(Widget paint, TextToolState* state, int count, const char* chars);

void TextToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void TextToolKey(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
