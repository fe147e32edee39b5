// The drawing settings every canvas shares: the raster operation ("Fn"),
// the line width ("line"), the font ("font"), the tools' parameter prompts,
// and the list of settings that new paint widgets receive.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstddef>

#include "app/Menu.h"
#include "app/Prompt.h"

// One row of the "Fn" menu: the operation it sets and its trace line,
// printed as text followed by the number format with the value.
struct FnRow {
  const char* name;
  int value;
  const char* text;
  const char* numberFormat;
  XtCallbackProc proc;
};
constexpr int FN_ROW_COUNT = 15;
extern const FnRow fnRows[FN_ROW_COUNT];
// The trace line of row i into buf (always terminated); returns its length.
int FnTraceLine(int row, char* buf, size_t size);

void fnCopyCallback(Widget, XtPointer, XtPointer);
void fnClearCallback(Widget, XtPointer, XtPointer);
void fnAndCallback(Widget, XtPointer, XtPointer);
void fnAndReverseCallback(Widget, XtPointer, XtPointer);
void fnAndInvertedCallback(Widget, XtPointer, XtPointer);
void fnXorCallback(Widget, XtPointer, XtPointer);
void fnOrCallback(Widget, XtPointer, XtPointer);
void fnNorCallback(Widget, XtPointer, XtPointer);
void fnEquivCallback(Widget, XtPointer, XtPointer);
void fnInvertCallback(Widget, XtPointer, XtPointer);
void fnOrReverseCallback(Widget, XtPointer, XtPointer);
void fnCopyInvertedCallback(Widget, XtPointer, XtPointer);
void fnOrInvertedCallback(Widget, XtPointer, XtPointer);
void fnNandCallback(Widget, XtPointer, XtPointer);
void fnSetCallback(Widget, XtPointer, XtPointer);

// The three menus of the tool box's bar that these settings own.
constexpr int FN_MENU_COUNT = FN_ROW_COUNT + 1;  // the rows and "HELP"
constexpr int LINE_MENU_COUNT = 6;
constexpr int FONT_MENU_COUNT = 14;  // 12 fonts, a separator, "select"
extern MenuItem fnMenu[FN_MENU_COUNT];
extern MenuItem lineMenu[LINE_MENU_COUNT];
extern MenuItem fontMenu[FONT_MENU_COUNT];

void lineMenuCallback(Widget entry, XtPointer closure, XtPointer callData);
void lineWidthOkCallback(Widget parent, XtPointer closure, XtPointer info);
// For PaintListForEach; the client data is the width.
void ToolboxApplyLineWidth(Widget paint, XtPointer width);
void fontMenuCallback(Widget entry, XtPointer pattern, XtPointer callData);
// For PaintListForEach; the client data is the XFontStruct.
void ToolboxApplyFont(Widget paint, XtPointer font);

void ToolboxPromptOpacity(Widget parent);
void ToolboxPromptDynPencil(Widget parent);
void ToolboxPromptSpray(Widget parent);
void ToolboxPromptGradient(Widget parent);
void opacityOkCallback(Widget parent, XtPointer closure, XtPointer info);
void dynPencilOkCallback(Widget parent, XtPointer closure, XtPointer info);
void sprayOkCallback(Widget parent, XtPointer closure, XtPointer info);
void gradientOkCallback(Widget parent, XtPointer closure, XtPointer info);

// The prompts' descriptions, owned here (their texts show the live values).
extern PromptInfo lineWidthPrompt, opacityPrompt, dynPencilPrompt, sprayPrompt, gradientPrompt;

// Field parsing: the whole text (blanks around it allowed) must be a number.
bool ParseIntField(const char* text, long* out);
bool ParseFloatField(const char* text, double* out);

// The checks of the prompts, in the order the OK procedures run them:
// NULL when the texts are accepted (the values are then stored), else the
// alert text of the first failed check.
const char* LineWidthCheck(const char* text, int* width);
const char* OpacityCheck(const char* text, int* exponent);
const char* DynPencilCheck(const char* width, const char* mass, const char* drag, float* out3);
const char* SprayCheck(const char* radius, const char* density, const char* rate, int* out3);
// Field texts in prompt order: angle, pad, horizontal, vertical, steps;
// out5 receives the values in the same order.
const char* GradientCheck(const char* const texts[5], int* out5);

// Action procedures, bound to double-clicks on tool toggles.
void changeLine(Widget w, XEvent* event, String* params, Cardinal* count);
void changeBrush(Widget w, XEvent* event, String* params, Cardinal* count);
void changeFont(Widget w, XEvent* event, String* params, Cardinal* count);
void changeDynPencil(Widget w, XEvent* event, String* params, Cardinal* count);
void changeSpray(Widget w, XEvent* event, String* params, Cardinal* count);
void changeTFillParms(Widget w, XEvent* event, String* params, Cardinal* count);
constexpr int TOOLBOX_ACTION_COUNT = 6;
extern XtActionsRec toolboxActions[TOOLBOX_ACTION_COUNT];
// The same actions as option-menu callbacks (they only use the widget).
void changeBrushCallback(Widget, XtPointer, XtPointer);
void changeFontCallback(Widget, XtPointer, XtPointer);
void changeDynPencilCallback(Widget, XtPointer, XtPointer);
void changeSprayCallback(Widget, XtPointer, XtPointer);
void changeTFillParmsCallback(Widget, XtPointer, XtPointer);

// Settings every new paint widget receives: one entry per name, in the
// order the names were first set.
extern Arg* canvasSettingArgs;
extern Cardinal canvasSettingCount;
void ToolboxRememberSetting(String name, XtArgVal value);
void ToolboxApplySettings(Widget paint);
