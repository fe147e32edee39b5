// The ten menus of a canvas window: binding their items to the window's
// Paint widget, the small commands behind them and the parameter prompts.
#pragma once

#include <X11/Intrinsic.h>

struct CanvasWindow;

// Binds every item of the menu bar built last to the window's Paint widget
// and stores the widget's menuwidgets array.
void CanvasMenusBind(Widget paint, CanvasWindow* win);
// For tests: rows of the binding tables whose item the menu table lacks.
int CanvasMenuBindingMisses();

// Shared by every canvas for the whole run.
extern int snapSpacing;   // last snap spacing accepted
extern int lastRotation;  // last angle of the rotate prompt, whole degrees

// --- the prompts' validation, free of widgets ---
enum CanvasPrompt {
  PROMPT_SNAP,
  PROMPT_UNDO,
  PROMPT_ZOOM,
  PROMPT_ROTATE,
  PROMPT_TILT,
  PROMPT_OIL,
  PROMPT_SMOOTH,
  PROMPT_DESPECKLE,
  PROMPT_NOISE,
  PROMPT_SPREAD,
  PROMPT_PIXELIZE,
  PROMPT_CONTRAST,
  PROMPT_SOLARIZE,
  PROMPT_QUANTIZE,
  PROMPT_COUNT
};

struct CanvasPromptValues {
  int v[4];      // the fields' numbers in field order (pixelize: width, height)
  double angle;  // the rotate prompt's angle in degrees
};

// Checks the texts of a prompt's fields (as many as the prompt has);
// pictureWidth and pictureHeight bound the zoom. Returns NULL and fills out
// when the values are accepted, else the refusal message; nothing global
// changes either way.
const char* CanvasPromptCheck(CanvasPrompt kind, const char* const* fields, int pictureWidth,
                              int pictureHeight, CanvasPromptValues* out);

// --- menu procedures (item, closure, call data); the closure is the Paint
// widget unless said otherwise ---
void regionItemSensitiveCallback(Widget w, XtPointer item, XtPointer present);
void gridMenuCallback(Widget w, XtPointer paint, XtPointer);
void snapMenuCallback(Widget w, XtPointer paint, XtPointer);
void snapSpacingMenuCallback(Widget w, XtPointer paint, XtPointer);
void zoomMenuCallback(Widget w, XtPointer paint, XtPointer);
void rotateMenuCallback(Widget w, XtPointer paint, XtPointer);
void rotateToCallback(Widget w, XtPointer paint, XtPointer);
void tiltMenuCallback(Widget w, XtPointer paint, XtPointer);
void cropMenuCallback(Widget w, XtPointer paint, XtPointer);
void cropConfirmedCallback(Widget w, XtPointer paint, XtPointer);
void autocropMenuCallback(Widget w, XtPointer paint, XtPointer);
void autocropConfirmedCallback(Widget w, XtPointer paint, XtPointer);
void regionResetCallback(Widget w, XtPointer paint, XtPointer);
void lastFilterMenuCallback(Widget w, XtPointer paint, XtPointer);
void smoothMenuCallback(Widget w, XtPointer paint, XtPointer);
void contrastMenuCallback(Widget w, XtPointer paint, XtPointer);
void quantizeMenuCallback(Widget w, XtPointer paint, XtPointer);
void despeckleMenuCallback(Widget w, XtPointer paint, XtPointer);
void oilMenuCallback(Widget w, XtPointer paint, XtPointer);
void noiseMenuCallback(Widget w, XtPointer paint, XtPointer);
void spreadMenuCallback(Widget w, XtPointer paint, XtPointer);
void pixelizeMenuCallback(Widget w, XtPointer paint, XtPointer);
void solarizeMenuCallback(Widget w, XtPointer paint, XtPointer);
void noRedMenuCallback(Widget w, XtPointer paint, XtPointer);
void halveRedMenuCallback(Widget w, XtPointer paint, XtPointer);
void lessRedMenuCallback(Widget w, XtPointer paint, XtPointer);
void noGreenMenuCallback(Widget w, XtPointer paint, XtPointer);
void halveGreenMenuCallback(Widget w, XtPointer paint, XtPointer);
void lessGreenMenuCallback(Widget w, XtPointer paint, XtPointer);
void noBlueMenuCallback(Widget w, XtPointer paint, XtPointer);
void halveBlueMenuCallback(Widget w, XtPointer paint, XtPointer);
void lessBlueMenuCallback(Widget w, XtPointer paint, XtPointer);
void fatbitsMenuCallback(Widget w, XtPointer paint, XtPointer);
void sizeMenuCallback(Widget w, XtPointer paint, XtPointer);
void backgroundMenuCallback(Widget w, XtPointer paint, XtPointer);
void backgroundDoneCallback(Widget paint, XtPointer palette, XColor* color);
void undoLevelsMenuCallback(Widget w, XtPointer paint, XtPointer);
// The "select/fill color range" button (closure: the CanvasWindow).
void colorRangeCallback(Widget w, XtPointer win, XtPointer);
// Close with the unsaved-changes question (the "close" item and the window
// manager's close); closure is the Paint widget.
void canvasCloseCallback(Widget w, XtPointer paint, XtPointer callData);
void closeConfirmedCallback(Widget w, XtPointer paint, XtPointer callData);
void confirmCancelCallback(Widget w, XtPointer paint, XtPointer callData);
// Keeps the 1:1 view "norm" beside a zoomed small picture.
void CanvasNormPreview(Widget paint, int zoom);
// The zoom steps of an accepted zoom (the norm view, the brush outline, the
// scope); z is at least 1.
void CanvasZoomApply(Widget paint, int z);
