// The drawing settings of the tool box: raster operation, line width, font,
// the tools' parameter prompts and the settings list for new canvases.
#include "tools/DrawSettings.h"

#include <X11/StringDefs.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Alert.h"
#include "app/Util.h"
#include "canvas/ToolboxLink.h"
#include "dialogs/FontSelect.h"
#include "dialogs/PatternEdit.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "paint/PaintList.h"
#include "tools/Brush.h"
#include "tools/BrushChooser.h"
#include "tools/DynPencil.h"
#include "tools/Gradient.h"
#include "tools/Spray.h"
#include "tools/Text.h"
#include "tools/ToolSupport.h"

// ------------------------------------------------------------------ "Fn"

const FnRow fnRows[FN_ROW_COUNT] = {
    {"NORMAL COPY", GXcopy, "global graphics function change to NORMAL COPY function", " %d\n",
     fnCopyCallback},
    {"black", GXclear, "global graphics function change to BLACK function", " %d\n",
     fnClearCallback},
    {"AND", GXand, "global graphics function change to AND   function", " %d\n", fnAndCallback},
    {"AND Reverse", GXandReverse, "global graphics function change to  AND-Reverse function",
     " %d\n", fnAndReverseCallback},
    {"AND Inverted", GXandInverted, "global graphics function change to AND-Inverted function",
     " %d\n", fnAndInvertedCallback},
    {"Excl. OR", GXxor, "global graphics function change to  XOR  function", ", minterm %d\n",
     fnXorCallback},
    {"OR", GXor, "global graphics function change to  OR  function", " %d\n", fnOrCallback},
    {"Not Or", GXnor, "global graphics function change to  NOR  function", ", minterm %d\n",
     fnNorCallback},
    {"Equiv", GXequiv, "global graphics function change to  Equiv  function", ", minterm %d\n",
     fnEquivCallback},
    {"Invert", GXinvert, "global graphics function change to  Invert  function", ", minterm  %d\n",
     fnInvertCallback},
    {"Reverse OR", GXorReverse, "global graphics function change to  OR-Reverse  function",
     ", minterm %d\n", fnOrReverseCallback},
    {"Invert Source", GXcopyInverted,
     "global graphics function change to  Copy-Inverted \nfunction", ", minterm %d\n",
     fnCopyInvertedCallback},
    {"OR Inverted", GXorInverted, "global graphics function change to OR-Inverted function",
     ", minterm %d\n", fnOrInvertedCallback},
    {"NOT AND", GXnand, "global graphics function change to NAND function", ", minterm %d\n",
     fnNandCallback},
    {"white", GXset, "global graphics function change to WHITE function", ", minterm %d\n",
     fnSetCallback},
};

// Writes the row's text followed by its function number and returns the length actually stored.
// Row 0 ends in " 3" and a newline, since GXcopy is 3. A null or zero-sized buffer gives 0, and a
// row outside the table gives 0 with an empty string.
int FnTraceLine(int row, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  if (row < 0 || row >= FN_ROW_COUNT) return 0;
  int n = snprintf(buf, size, "%s", fnRows[row].text);
  // When the text alone fills the buffer, the number is dropped and the cut text's length
  // returned. Past this test n is below size, so size - n leaves at least one byte.
  if (n < 0 || static_cast<size_t>(n) >= size) return static_cast<int>(strlen(buf));
    // The number formats are the table's own literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  snprintf(buf + n, size - n, fnRows[row].numberFormat, fnRows[row].value);
#pragma GCC diagnostic pop
  return static_cast<int>(strlen(buf));
}

namespace {

// New canvases, pattern editors and the font browser live below the tool
// box and reach its settings through their links.
[[maybe_unused]] const bool linkedBelow = [] {
  // The lambda runs during static initialization, and the bool exists only to trigger it. The code
  // below the tool box can then call up through these pointers without including this module's
  // header.
  toolboxLink.applySettings = ToolboxApplySettings;
  patternEditorLink.applySettings = ToolboxApplySettings;
  fontSelectLink.rememberSetting = ToolboxRememberSetting;
  fontSelectLink.textFontChanged = TextToolRefreshFont;
  return true;
}();

// Stores the function in gcFunction and reports it on stdout. Unlike line width and font, it is
// neither pushed to the canvases here nor added to the settings list. row is not checked before it
// indexes the table, so callers must pass a valid one.
void FnChoose(int row) {
  gcFunction = fnRows[row].value;
  char line[160];
  FnTraceLine(row, line, sizeof line);
  fputs(line, stdout);
  // Flushed so that the line shows at once even when stdout is a pipe or a file.
  fflush(stdout);
}

}  // namespace

// The numbers passed by these callbacks are positions in fnRows, whose rows in turn name the
// callbacks. Moving a row means changing its number here: fnXorCallback passes 5 because the GXxor
// row is the sixth.
void fnCopyCallback(Widget, XtPointer, XtPointer) { FnChoose(0); }
void fnClearCallback(Widget, XtPointer, XtPointer) { FnChoose(1); }
void fnAndCallback(Widget, XtPointer, XtPointer) { FnChoose(2); }
void fnAndReverseCallback(Widget, XtPointer, XtPointer) { FnChoose(3); }
void fnAndInvertedCallback(Widget, XtPointer, XtPointer) { FnChoose(4); }
void fnXorCallback(Widget, XtPointer, XtPointer) { FnChoose(5); }
void fnOrCallback(Widget, XtPointer, XtPointer) { FnChoose(6); }
void fnNorCallback(Widget, XtPointer, XtPointer) { FnChoose(7); }
void fnEquivCallback(Widget, XtPointer, XtPointer) { FnChoose(8); }
void fnInvertCallback(Widget, XtPointer, XtPointer) { FnChoose(9); }
void fnOrReverseCallback(Widget, XtPointer, XtPointer) { FnChoose(10); }
void fnCopyInvertedCallback(Widget, XtPointer, XtPointer) { FnChoose(11); }
void fnOrInvertedCallback(Widget, XtPointer, XtPointer) { FnChoose(12); }
void fnNandCallback(Widget, XtPointer, XtPointer) { FnChoose(13); }
void fnSetCallback(Widget, XtPointer, XtPointer) { FnChoose(14); }

namespace {
// The casts only satisfy the non-const members of MenuItem. The names and closures are string
// literals, so nothing may write through them.
constexpr MenuItem Entry(const char* name, XtCallbackProc proc, const void* closure, int flags) {
  return MenuItem{
      nullptr, const_cast<String>(name), proc, const_cast<void*>(closure), flags, 0, nullptr,
      nullptr};
}
// Used by the line and font entries, whose callbacks call MenuSetMark. The function menu passes 0
// instead, and its callbacks set no mark.
constexpr int CHECK = MENU_TOGGLE | MENU_RADIO_0;
}  // namespace

// The entries follow the order of fnRows, with HELP added after the last function. Each entry
// reaches its row through its callback, not through its position in this menu.
MenuItem fnMenu[FN_MENU_COUNT] = {
    Entry("NORMAL COPY", fnCopyCallback, nullptr, 0),
    Entry("black", fnClearCallback, nullptr, 0),
    Entry("AND", fnAndCallback, nullptr, 0),
    Entry("AND Reverse", fnAndReverseCallback, nullptr, 0),
    Entry("AND Inverted", fnAndInvertedCallback, nullptr, 0),
    Entry("Excl. OR", fnXorCallback, nullptr, 0),
    Entry("OR", fnOrCallback, nullptr, 0),
    Entry("Not Or", fnNorCallback, nullptr, 0),
    Entry("Equiv", fnEquivCallback, nullptr, 0),
    Entry("Invert", fnInvertCallback, nullptr, 0),
    Entry("Reverse OR", fnOrReverseCallback, nullptr, 0),
    Entry("Invert Source", fnCopyInvertedCallback, nullptr, 0),
    Entry("OR Inverted", fnOrInvertedCallback, nullptr, 0),
    Entry("NOT AND", fnNandCallback, nullptr, 0),
    Entry("white", fnSetCallback, nullptr, 0),
    Entry("HELP", helpMenuCallback, "toolbox.functions", 0),
};

// ------------------------------------------------------------------ "line"

MenuItem lineMenu[LINE_MENU_COUNT] = {
    Entry("1", lineMenuCallback, nullptr, CHECK), Entry("2", lineMenuCallback, nullptr, CHECK),
    Entry("4", lineMenuCallback, nullptr, CHECK), Entry("6", lineMenuCallback, nullptr, CHECK),
    Entry("8", lineMenuCallback, nullptr, CHECK), Entry("select", lineMenuCallback, nullptr, CHECK),
};

// ------------------------------------------------------------------ "font"

MenuItem fontMenu[FONT_MENU_COUNT] = {
    Entry("fixed 12", fontMenuCallback, "*-misc-fixed-medium-r-normal-*-*-120-*-*-c-*-iso8859-*",
          CHECK),
    Entry("Greek 18", fontMenuCallback, "*-symbol-medium-r-normal-*-*-180-*-*-p-*-adobe-*", CHECK),
    Entry("Open Look Glyph", fontMenuCallback,
          "*-sun-open look glyph----*-*-140-*-*-p-*-sunolglyph-*", CHECK),
    Entry("N.C.S. 24", fontMenuCallback, "*-new century schoolbook-bold-r-normal-*-*-240-*-*-p-*-*",
          CHECK),
    Entry("Times 8", fontMenuCallback, "-*-times-medium-r-normal-*-*-80-*-*-p-*-*-*", CHECK),
    Entry("Times 18", fontMenuCallback, "-*-times-medium-r-normal-*-*-180-*-*-p-*-*-*", CHECK),
    Entry("Times Bold 12", fontMenuCallback, "-*-times-bold-r-normal-*-*-120-*-*-p-*-*-*", CHECK),
    Entry("Times Italic 12", fontMenuCallback, "-*-times-bold-i-normal-*-*-120-*-*-p-*-*-*", CHECK),
    Entry("Lucida 12", fontMenuCallback, "-*-lucida-medium-r-normal-*-*-120-*-*-p-*-*-*", CHECK),
    Entry("Helvetica 12", fontMenuCallback, "-*-helvetica-medium-r-normal-*-*-120-*-*-p-*-*-*",
          CHECK),
    Entry("X cursors", fontMenuCallback, "cursor", CHECK),
    Entry("Courier 12", fontMenuCallback, "-*-courier-medium-r-normal-*-*-120-*-*-m-*-*-*", CHECK),
    Entry("", nullptr, nullptr, 0),
    Entry("select", fontMenuCallback, nullptr, CHECK),
};

// ------------------------------------------------------------------ settings list

Arg* canvasSettingArgs = nullptr;
// Entries in use, while canvasSettingRoom counts the entries allocated. Only the first
// canvasSettingCount elements of canvasSettingArgs hold valid settings.
Cardinal canvasSettingCount = 0;
namespace {

Cardinal canvasSettingRoom = 0;

}  // namespace

// Keeps one entry per name: a known name has its value replaced, a new one is appended. Only the
// pointers are stored, so the name, and whatever a pointer value refers to, must stay valid for as
// long as the list is applied.
void ToolboxRememberSetting(String name, XtArgVal value) {
  for (Cardinal i = 0; i < canvasSettingCount; i++) {
    if (strcmp(canvasSettingArgs[i].name, name) == 0) {
      canvasSettingArgs[i].value = value;
      return;
    }
  }
  if (canvasSettingCount == canvasSettingRoom) {
    // The room goes from 0 to 2 and then grows by one at a time, so a third distinct name
    // reallocates to 3. The first call passes a null pointer, for which XtRealloc simply
    // allocates.
    canvasSettingRoom = canvasSettingRoom ? canvasSettingRoom + 1 : 2;
    canvasSettingArgs = reinterpret_cast<Arg*>(
        XtRealloc(reinterpret_cast<char*>(canvasSettingArgs), canvasSettingRoom * sizeof(Arg)));
  }
  canvasSettingArgs[canvasSettingCount].name = name;
  canvasSettingArgs[canvasSettingCount].value = value;
  canvasSettingCount++;
}

// Gives one canvas every remembered setting in a single XtSetValues call. With nothing remembered
// yet, the widget is left alone.
void ToolboxApplySettings(Widget paint) {
  if (canvasSettingCount) XtSetValues(paint, canvasSettingArgs, canvasSettingCount);
}

// ------------------------------------------------------------------ parsing and checks

bool ParseIntField(const char* text, long* out) {
  // The whole text must be one decimal number, with blanks allowed around it: "12 " gives 12,
  // while "12px", "" and a null pointer fail. *out is written only on success.
  if (!text) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end != '\0') return false;
  *out = v;
  return true;
}

bool ParseFloatField(const char* text, double* out) {
  if (!text) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(text, &end);
  // strtod also accepts "inf" and "nan". They are refused here because a NaN would pass the range
  // tests in FloatIn, where both comparisons come out false.
  if (end == text || errno == ERANGE || !std::isfinite(v)) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end != '\0') return false;
  *out = v;
  return true;
}

namespace {

bool IntIn(const char* text, long lo, long hi, int* out) {
  long v;
  // The range is tested on the long, before narrowing, so a huge number cannot wrap into the
  // permitted range. Both limits are inclusive, and a refused text leaves *out as it was.
  if (!ParseIntField(text, &v) || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool FloatIn(const char* text, double lo, double hi, float* out) {
  double v;
  // Range-checked as a double and only then narrowed to float.
  if (!ParseFloatField(text, &v) || v < lo || v > hi) return false;
  *out = static_cast<float>(v);
  return true;
}

}  // namespace

// Like the other checks below, it returns the message to show, or null when the input is accepted.
// The number is stored only in the accepted case.
const char* LineWidthCheck(const char* text, int* width) {
  if (!IntIn(text, 1, 999, width))
    return "Invalid width, must be greater than zero and less than 1000";
  return nullptr;
}

const char* OpacityCheck(const char* text, int* exponent) {
  if (!IntIn(text, 0, 5, exponent)) return "Opacity is an exponent between 0 and 5, ";
  return nullptr;
}

// The fields are checked in order and the first bad one decides the message: width 10 with mass 5
// reports the mass. Fractions are accepted here, unlike in the integer prompts.
const char* DynPencilCheck(const char* width, const char* mass, const char* drag, float* out3) {
  float v[3];
  if (!FloatIn(width, 1, 100, &v[0])) return "Width should be between 1 and 100";
  if (!FloatIn(mass, 10, 2000, &v[1])) return "Mass should be between 10 and 2000";
  if (!FloatIn(drag, 0, 50, &v[2])) return "Drag should be between 0 and 50";
  // Copied only after all three have passed, so a refusal never leaves out3 half updated.
  for (int i = 0; i < 3; i++) out3[i] = v[i];
  return nullptr;
}

// Same scheme as DynPencilCheck, but with whole numbers: "2.5" is refused because ParseIntField
// stops at the point.
const char* SprayCheck(const char* radius, const char* density, const char* rate, int* out3) {
  int v[3];
  if (!IntIn(radius, 1, 100, &v[0])) return "Radius should be between 1 and 100";
  if (!IntIn(density, 1, 500, &v[1])) return "Density should be between 1 and 500";
  if (!IntIn(rate, 1, 500, &v[2])) return "Rate should be between 1 and 500";
  for (int i = 0; i < 3; i++) out3[i] = v[i];
  return nullptr;
}

// texts and out5 share one order: angle, pad, horizontal, vertical, steps. The checks run in
// another, offsets first, so when both angle and horizontal offset are bad the message is about
// the offset.
const char* GradientCheck(const char* const texts[5], int* out5) {
  int angle, pad, horizontal, vertical, steps;
  if (!IntIn(texts[2], -100, 100, &horizontal))
    return "Horizontal offset should be between -100 and 100 %";
  if (!IntIn(texts[3], -100, 100, &vertical))
    return "Vertical offset should be between -100 and 100 %";
  if (!IntIn(texts[1], -49, 49, &pad)) return "Pad should be between -49 and 49 %";
  if (!IntIn(texts[0], -360, 360, &angle)) return "Angle should be between -360 and 360 degrees";
  if (!IntIn(texts[4], 1, 300, &steps)) return "Number of steps should be between 1 and 300";
  // Nothing is stored until all five values have passed.
  out5[0] = angle;
  out5[1] = pad;
  out5[2] = horizontal;
  out5[3] = vertical;
  out5[4] = steps;
  return nullptr;
}

// ------------------------------------------------------------------ prompts

namespace {
// Ten-byte texts shown when a prompt opens: the settings in force.
char lineWidthText[10] = "1";
// The OK callbacks rewrite these buffers after accepting new values, so the next prompt opens with
// them. The initial texts must themselves pass the matching check, or confirming an untouched
// prompt would be refused.
char opacityText[10] = "4";
char dynWidthText[10] = "10", dynMassText[10] = "600", dynDragText[10] = "15";
char sprayRadiusText[10] = "10", sprayDensityText[10] = "10", sprayRateText[10] = "10";
char gradAngleText[10] = "0", gradPadText[10] = "0", gradHorizText[10] = "0",
     gradVertText[10] = "0", gradStepsText[10] = "50";

// Keeps a pointer to the text buffer, not a copy, so an OK callback only has to rewrite the buffer
// and can leave the field table alone.
constexpr PromptField Field(const char* label, int length, char* text) {
  return PromptField{const_cast<String>(label), length, text, nullptr, nullptr};
}

PromptField lineWidthFields[] = {Field("Width:", 4, lineWidthText)};
PromptField opacityFields[] = {Field("N, opaque/2^N+1, 0 thru 5 :", 4, opacityText)};
PromptField dynPencilFields[] = {Field("Width:", 5, dynWidthText), Field("Mass:", 5, dynMassText),
                                 Field("Drag:", 5, dynDragText)};
PromptField sprayFields[] = {Field("Radius:", 4, sprayRadiusText),
                             Field("Density:", 4, sprayDensityText),
                             Field("Rate:", 4, sprayRateText)};
PromptField gradientFields[] = {
    Field("Angle (degrees):", 4, gradAngleText), Field("Pad (%):", 4, gradPadText),
    Field("Horizontal offset (%):", 4, gradHorizText),
    Field("Vertical offset (%):", 4, gradVertText), Field("Steps:", 3, gradStepsText)};

PromptInfo* InfoOf(XtPointer p) { return static_cast<PromptInfo*>(p); }
}  // namespace

// The number in each PromptInfo must equal the length of its field array. The OK callbacks pick
// fields by position, so reordering an array also means changing its callback.
PromptInfo lineWidthPrompt = {const_cast<String>("Enter desired line width"), 1, lineWidthFields};
PromptInfo opacityPrompt = {const_cast<String>("0 is 50%, 5 is faintest"), 1, opacityFields};
PromptInfo dynPencilPrompt = {const_cast<String>("Enter the desired dynamic pencil parameters"), 3,
                              dynPencilFields};
PromptInfo sprayPrompt = {const_cast<String>("Enter the desired spray parameters"), 3, sprayFields};
PromptInfo gradientPrompt = {const_cast<String>("Enter the desired gradient fill parameters"), 5,
                             gradientFields};

// Opening a prompt changes no setting. The values are checked and applied in the OK callback
// passed here, and the same holds for the three prompts below.
void ToolboxPromptOpacity(Widget parent) {
  PromptOpen(parent, "brushparams", &opacityPrompt, opacityOkCallback, nullptr, nullptr);
}
void ToolboxPromptDynPencil(Widget parent) {
  PromptOpen(parent, "dynpencilparams", &dynPencilPrompt, dynPencilOkCallback, nullptr, nullptr);
}
void ToolboxPromptSpray(Widget parent) {
  PromptOpen(parent, "sprayparams", &sprayPrompt, sprayOkCallback, nullptr, nullptr);
}
void ToolboxPromptGradient(Widget parent) {
  PromptOpen(parent, "tfillparams", &gradientPrompt, gradientOkCallback, nullptr, nullptr);
}

void opacityOkCallback(Widget parent, XtPointer, XtPointer info) {
  int n;
  // On refusal the callback returns before touching the brush or the saved text, so both keep the
  // last accepted value.
  if (const char* msg = OpacityCheck(InfoOf(info)->fields[0].result, &n)) {
    AlertPrintf(parent, "%s", msg);
    return;
  }
  BrushSetOpacity(static_cast<float>(n));
  // Written back from the number, not from the typed text, so "3 " is shown as "3" next time.
  snprintf(opacityText, sizeof opacityText, "%d", n);
}

void dynPencilOkCallback(Widget parent, XtPointer, XtPointer info) {
  PromptField* f = InfoOf(info)->fields;
  float v[3];
  // v is filled only when the check returns null, so it must not be read on the error path.
  if (const char* msg = DynPencilCheck(f[0].result, f[1].result, f[2].result, v)) {
    AlertPrintf(parent, "%s", msg);
    return;
  }
  DynPencilConfigure(v[0], v[1], v[2]);
  char* bufs[3] = {dynWidthText, dynMassText, dynDragText};
  for (int i = 0; i < 3; i++) {
    char text[32];
    // Four significant digits keep the text short: 12.3456 becomes "12.35". The pencil itself was
    // given the unrounded value above.
    snprintf(text, sizeof text, "%0.4g", v[i]);
    // The size is written out as 10 because bufs[i] is a pointer and sizeof would give the
    // pointer's size. It must match the declared length of the text buffers.
    snprintf(bufs[i], 10, "%.9s", text);
  }
}

void sprayOkCallback(Widget parent, XtPointer, XtPointer info) {
  PromptField* f = InfoOf(info)->fields;
  int v[3];
  if (const char* msg = SprayCheck(f[0].result, f[1].result, f[2].result, v)) {
    AlertPrintf(parent, "%s", msg);
    return;
  }
  // Applied first, then saved as the next prompt's texts. v keeps the order radius, density, rate
  // of both the fields and SprayCheck.
  SprayConfigure(v[0], v[1], v[2]);
  snprintf(sprayRadiusText, sizeof sprayRadiusText, "%d", v[0]);
  snprintf(sprayDensityText, sizeof sprayDensityText, "%d", v[1]);
  snprintf(sprayRateText, sizeof sprayRateText, "%d", v[2]);
}

// The percentages are passed on as fractions, and in a different order from the fields: vertical,
// horizontal, pad, then angle and steps. A vertical offset of 25 is v[3] and becomes the first
// argument, 0.25.
void gradientOkCallback(Widget parent, XtPointer, XtPointer info) {
  PromptField* f = InfoOf(info)->fields;
  const char* texts[5] = {f[0].result, f[1].result, f[2].result, f[3].result, f[4].result};
  int v[5];
  if (const char* msg = GradientCheck(texts, v)) {
    AlertPrintf(parent, "%s", msg);
    return;
  }
  // angle, pad, horizontal, vertical, steps
  GradientFillConfigure(static_cast<float>(v[3] * 0.01f), static_cast<float>(v[2] * 0.01f),
                        static_cast<float>(v[1] * 0.01f), v[0], v[4]);
  char* bufs[5] = {gradAngleText, gradPadText, gradHorizText, gradVertText, gradStepsText};
  // "%3d" pads short numbers on the left, so 0 is saved as two blanks and a 0. That still parses
  // when confirmed unchanged, since strtol skips leading blanks.
  for (int i = 0; i < 5; i++) snprintf(bufs[i], 10, "%3d", v[i]);
}

// ------------------------------------------------------------------ line width

void ToolboxApplyLineWidth(Widget paint, XtPointer width) {
  // The pointer carries the width itself, not an address: LineWidthApply casts the int through
  // long to XtPointer, and this undoes it.
  XtVaSetValues(paint, "lineWidth", static_cast<int>(reinterpret_cast<long>(width)), nullptr);
}

namespace {

void LineWidthApply(int width) {
  if (width == 1) width = 0;  // the server's fast one-pixel lines
  // Existing canvases get the width now, and the settings list passes the same value to later
  // ones. Both see the converted number, so a choice of 1 is stored as 0.
  PaintListForEach(ToolboxApplyLineWidth, reinterpret_cast<XtPointer>(static_cast<long>(width)));
  ToolboxRememberSetting(const_cast<String>("lineWidth"), width);
}

}  // namespace

// The width is read from the entry's label, so the label is data as well as text: "4" gives 4.
// "select" gives 0 from atoi, as does a missing label, and both lead to the prompt.
void lineMenuCallback(Widget entry, XtPointer, XtPointer) {
  String label = nullptr;
  XtVaGetValues(entry, XtNlabel, &label, nullptr);
  int width = label ? atoi(label) : 0;
  if (width <= 0) {
    PromptOpen(entry, "linewidth", &lineWidthPrompt, lineWidthOkCallback, nullptr, nullptr);
    return;
  }
  MenuSetMark(entry, True);
  LineWidthApply(width);
  // Prints the width as applied, repeating the change from 1 to 0 made in LineWidthApply.
  printf("width of pencil family tools is now %d pixels\n", width == 1 ? 0 : width);
  fflush(stdout);
}

void lineWidthOkCallback(Widget parent, XtPointer, XtPointer info) {
  int width;
  if (const char* msg = LineWidthCheck(InfoOf(info)->fields[0].result, &width)) {
    AlertPrintf(parent, "%s", msg);
    return;
  }
  snprintf(lineWidthText, sizeof lineWidthText, "%d", width);
  // The mark is set only now, so a refused width leaves the menu's marks as they were.
  MenuSetMark(parent, True);
  LineWidthApply(width);
}

// ------------------------------------------------------------------ font

namespace {
// The font the menu applied last: loaded once, freed when another replaces it.
XFontStruct* menuFont = nullptr;
// The pattern menuFont was loaded from. It is compared by address, not by content, which works
// because each menu entry always passes the same literal.
const char* menuFontPattern = nullptr;
}  // namespace

void ToolboxApplyFont(Widget paint, XtPointer font) {
  // The font has to be set before TextToolRefreshFont is called, so that the text tool finds the
  // new one on the widget.
  XtVaSetValues(paint, XtNfont, font, nullptr);
  TextToolRefreshFont(paint);
}

// An entry without a pattern opens the font browser. Any other entry loads its font, or reuses it
// if it was the last one loaded here, and applies it to all canvases either way, so choosing the
// same entry again still sets its font.
void fontMenuCallback(Widget entry, XtPointer pattern, XtPointer) {
  if (!pattern) {
    FontSelectPopup(entry, nullptr);
    MenuSetMark(entry, True);
    return;
  }
  const char* name = static_cast<const char*>(pattern);
  XFontStruct* font = nullptr;
  if (menuFont && menuFontPattern == name) {
    font = menuFont;
  } else {
    // The display is taken from the shell because XtDisplay needs a real widget and does not work
    // on windowless objects.
    font = XLoadQueryFont(XtDisplay(WidgetShellOf(entry)), name);
    if (!font) {
      // A pattern the server cannot match is greyed out so that it is not tried again. The
      // canvases, the remembered setting and menuFont keep the previous font.
      XtSetSensitive(entry, False);
      AlertPrintf(entry, "%s", "Unable to load requested font");
      return;
    }
  }
  PaintListForEach(ToolboxApplyFont, font);
  ToolboxRememberSetting(const_cast<String>(XtNfont), reinterpret_cast<XtArgVal>(font));
  MenuSetMark(entry, True);
  // The old font may be freed only after the canvases and the settings list have moved to the new
  // one, or they would hold a dead pointer. When the font was reused the two are equal and nothing
  // is freed.
  if (menuFont && menuFont != font) XFreeFont(XtDisplay(WidgetShellOf(entry)), menuFont);
  menuFont = font;
  menuFontPattern = name;
}

// ------------------------------------------------------------------ actions

void changeLine(Widget, XEvent*, String*, Cardinal*) {
  // Acts as if the last menu entry, "select", had been chosen, and its label leads to the width
  // prompt. That entry must stay last in lineMenu.
  lineMenuCallback(lineMenu[LINE_MENU_COUNT - 1].widget, nullptr, nullptr);
}
void changeBrush(Widget w, XEvent*, String*, Cardinal*) { BrushPopupChooser(w); }
void changeFont(Widget, XEvent*, String*, Cardinal*) {
  // The last font entry has no pattern, so passing null takes the same path as choosing it: the
  // font browser opens.
  fontMenuCallback(fontMenu[FONT_MENU_COUNT - 1].widget, nullptr, nullptr);
}
void changeDynPencil(Widget w, XEvent*, String*, Cardinal*) { ToolboxPromptDynPencil(w); }
void changeSpray(Widget w, XEvent*, String*, Cardinal*) { ToolboxPromptSpray(w); }
void changeTFillParms(Widget w, XEvent*, String*, Cardinal*) { ToolboxPromptGradient(w); }

void changeBrushCallback(Widget w, XtPointer, XtPointer) {
  // The action ignores its event and parameters, so the callback form can pass null for them. The
  // wrappers below rely on the same; an action that starts reading its event must handle null
  // first.
  changeBrush(w, nullptr, nullptr, nullptr);
}
void changeFontCallback(Widget w, XtPointer, XtPointer) {
  changeFont(w, nullptr, nullptr, nullptr);
}
void changeDynPencilCallback(Widget w, XtPointer, XtPointer) {
  changeDynPencil(w, nullptr, nullptr, nullptr);
}
void changeSprayCallback(Widget w, XtPointer, XtPointer) {
  changeSpray(w, nullptr, nullptr, nullptr);
}
void changeTFillParmsCallback(Widget w, XtPointer, XtPointer) {
  changeTFillParms(w, nullptr, nullptr, nullptr);
}

// Binds the names used in translation tables to the actions above. A name changed here must also
// change in every translation that uses it.
XtActionsRec toolboxActions[TOOLBOX_ACTION_COUNT] = {
    {const_cast<String>("changeLine"), changeLine},
    {const_cast<String>("changeBrush"), changeBrush},
    {const_cast<String>("changeFont"), changeFont},
    {const_cast<String>("changeDynPencil"), changeDynPencil},
    {const_cast<String>("changeSpray"), changeSpray},
    {const_cast<String>("changeTFillParms"), changeTFillParms},
};
