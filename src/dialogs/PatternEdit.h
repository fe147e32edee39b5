// The pattern editor: a zoomed Paint widget with a 1:1 view, size, grid
// and file menus and a colour-cell grid, for the pattern pots of a rack.
#pragma once

#include <X11/Intrinsic.h>

struct ColorPalette;
struct CanvasWindow;
struct Pot;

struct PatternEditor {
  int isNew;              // opened without a pattern: OK makes a new pot
  Widget rackToggle;      // toggle of the pot edited, or the rack's primary anchor
  Widget zoomPaint;       // "paint", holding the pattern
  Widget normPaint;       // "norm", its 1:1 view
  Widget owner;           // the canvas's Paint widget
  Widget pickerForm;      // NULL until the colour picker exists
  Widget colormapWidget;  // "cedit", or NULL
  Widget markedItem;
  Widget sizeItems[6];  // "16x16" .. "64x64", "other"
  ColorPalette* palette;
  CanvasWindow* window;  // of rackToggle's pot: OK still has a rack when that pot went
};

// What the editor uses of the floors above it, which fill it in as the
// program loads: the tool box's drawing settings; the canvas's edit popup,
// edit items and save command, bound to the editor's picture; and the pot
// rack that takes the pattern on OK. An empty entry does nothing.
struct PatternEditorLink {
  void (*applySettings)(Widget paint);
  void (*editPopupCreate)(Widget paint);
  void (*bindUndo)(Widget item, Widget paint);
  void (*bindCut)(Widget item, Widget paint);
  void (*bindCopy)(Widget item, Widget paint);
  void (*bindPaste)(Widget item, Widget paint);
  void (*bindClear)(Widget item, Widget paint);
  void (*bindDup)(Widget item, Widget paint);
  XtCallbackProc selectAll;            // closure: the Paint widget
  XtCallbackProc save;                 // closure: the Paint widget
  Pot* (*potOfToggle)(Widget toggle);  // NULL when the toggle has no pot
  CanvasWindow* (*windowOfPot)(Pot* pot);
  Widget (*primaryAnchorOf)(CanvasWindow* window);
  Widget (*potCreateBeside)(Pot* pot, Pixmap pattern, Pixel pixel);
  void (*potReplacePattern)(Pot* pot, Pixmap pattern);
};
extern PatternEditorLink patternEditorLink;

// pattern None: a new pattern pot beside rackToggle's pot on OK.
void PatternEditorOpen(Widget owner, Pixmap pattern, Widget rackToggle);
void PatternSetColor(PatternEditor* editor, Pixel pixel);
void PatternMarkSize(PatternEditor* editor, int width, int height);

// For tests: the open editor whose shell is shell (NULL: the newest).
PatternEditor* PatternEditorOfShell(Widget shell);
// The callbacks of the menus and buttons (closure = the editor).
void patternOkCallback(Widget w, XtPointer editor, XtPointer call);
void patternCloseCallback(Widget w, XtPointer editor, XtPointer call);
void patternSizeItemCallback(Widget w, XtPointer editor, XtPointer call);
void patternSizeOtherCallback(Widget w, XtPointer editor, XtPointer call);
// The prompt of "other" (call data: its PromptInfo).
void patternSizeOkProc(Widget w, XtPointer editor, XtPointer info);
void patternGrabCallback(Widget w, XtPointer editor, XtPointer call);
void patternLookupCallback(Widget w, XtPointer editor, XtPointer call);
void patternGridCallback(Widget w, XtPointer editor, XtPointer call);
