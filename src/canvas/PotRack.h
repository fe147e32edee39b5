// The rack of colour and pattern pots under every canvas, and palette files
// written from and read into it.
#pragma once

#include <X11/Intrinsic.h>

struct CanvasWindow;
struct RcContents;

struct Pot {
  Widget paint;
  Widget secondaryToggle;
  Widget primaryToggle;
  int patternWidth, patternHeight;
  Pixmap pattern;  // None for a solid pot; owned
  Pixmap swatch;   // owned unless it is the pattern
  Pixel pixel;
  CanvasWindow* window;
};

// Side of the pot swatches, settled at the first pot.
extern int potSwatchSize;
extern CanvasWindow* potCurrentWindow;

// A new pot in the window of ref (a pot toggle) or of potCurrentWindow;
// returns its "dualToggle" form. The pot owns the pattern.
Widget PotCreate(Widget ref, Widget paint, Pixmap pattern, Pixel pixel);
Widget PotCreateBeside(Pot* pot, Pixmap pattern, Pixel pixel);
void PotReplacePattern(Pot* pot, Pixmap pixmap);
// Sets the paint widget's primary (button 1) or line (button 2) colour or
// pattern from the pot.
void PotApply(Pot* pot, Boolean primary);
void PotRefreshToggles(Pot* pot, Pixmap swatch);
void PotsCreateFromList(CanvasWindow* win, RcContents* rc);
// The pots of the current configuration, the first made current (primary).
void CanvasPotsCreate(CanvasWindow* win);

// The pot of a toggle, NULL for any other widget.
Pot* PotOfToggle(Widget w);
// The rack's pots in order (destroyed ones left out); count returned.
int PotsOfWindow(CanvasWindow* win, Pot** out, int max);
// The first solid pot of the pixel (else a new one) becomes the primary.
void PotSelectPixel(CanvasWindow* win, Pixel pixel);

void potToggleCallback(Widget toggle, XtPointer pot, XtPointer callData);
void potDestroyCallback(Widget toggle, XtPointer pot, XtPointer callData);
void potEditCallback(Widget item, XtPointer toggle, XtPointer callData);
void potRemoveCallback(Widget item, XtPointer toggle, XtPointer callData);
void potScrapeCallback(Widget item, XtPointer toggle, XtPointer callData);
void potColorDoneCallback(Widget paint, XtPointer pot, XColor* color);
void editPattern(Widget w, XEvent* event, String* params, Cardinal* count);

// The "Add/edit" buttons and "Pick from screen"; the closure is the window.
void addSolidCallback(Widget w, XtPointer win, XtPointer callData);
void addSolidDoneCallback(Widget paint, XtPointer win, XColor* color);
void addPatternCallback(Widget w, XtPointer win, XtPointer callData);
void lookupCallback(Widget w, XtPointer win, XtPointer callData);

// File menu "saveconfig" and "loadconfig"; the closure is the window.
void saveConfigMenuCallback(Widget item, XtPointer win, XtPointer callData);
void loadConfigMenuCallback(Widget item, XtPointer win, XtPointer callData);
void potsSaveFileCallback(Widget owner, XtPointer win, char* path);
void potsLoadFileCallback(Widget owner, XtPointer win, char* path);
