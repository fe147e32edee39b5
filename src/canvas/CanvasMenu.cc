// The commands behind the canvas menus: item binding and sensitivity, grid
// and snap, close, crop and autocrop, rotation, the background colour, the
// zoom and the parameter prompts of the filters.
#include "canvas/CanvasMenu.h"

#include <X11/StringDefs.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Alert.h"
#include "app/Busy.h"
#include "app/Menu.h"
#include "app/Prompt.h"
#include "app/Util.h"
#include "canvas/CanvasMenuBar.h"
#include "canvas/CanvasRead.h"
#include "canvas/CanvasWindow.h"
#include "canvas/Edit.h"
#include "canvas/FatBits.h"
#include "canvas/FilterFrame.h"
#include "canvas/PotRack.h"
#include "canvas/SaveLoad.h"
#include "canvas/SizeDialog.h"
#include "canvas/ToolboxLink.h"
#include "dialogs/Chroma.h"
#include "dialogs/ColorEdit.h"
#include "filters/FilterParams.h"
#include "image/Palette.h"
#include "paint/Crop.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "paint/RegionTransform.h"

// Connects menu items to actions on a canvas's paint widget, which usually arrives as the callback
// closure. CanvasMenusBind attaches the callbacks from two tables, and items in the second follow
// the presence of a selection region. A command with parameters runs through PromptFor, which
// shows the current values in a dialog; promptOkCallback then has CanvasPromptCheck parse and
// check the texts and passes accepted values to an apply function. promptInfos and promptSpecs are
// both indexed by CanvasPrompt, so their rows must stay in enum order. The snap spacing, the last
// angle and the filter parameters are globals that the canvases share, while dialog fields are
// kept per canvas.
int snapSpacing = 10;
// Written only by ApplyRotate; the fixed-angle items go through rotateToCallback and leave it
// alone.
int lastRotation = 0;

// --- reading and checking the prompts' texts ---

namespace {

// One number with its digits present; where the text goes on.
bool ReadNumber(const char* text, const char** after, int* out) {
  // strtol serves only to find where the number ends; its result is dropped and CanvasReadInt
  // supplies the value. For "12 x 8" the end lands on " x 8".
  char* end = nullptr;
  strtol(text, &end, 10);
  // An end that has not moved means there were no digits, so empty or non-numeric text is told
  // apart from a real 0. Neither output is written in that case.
  if (end == text) return false;
  *out = CanvasReadInt(text);
  *after = end;
  return true;
}

// "%d x %d" (blanks optional around the x) when the text holds an x, else
// a single "%d"; every number must be there.
bool ReadPixelSize(const char* text, int* w, int* h) {
  if (!text) return false;
  const char* rest = nullptr;
  // Without an x the one number serves for both sides: "8" gives 8 by 8.
  if (!strchr(text, 'x')) {
    if (!ReadNumber(text, &rest, w)) return false;
    *h = *w;
    return true;
  }
  if (!ReadNumber(text, &rest, w)) return false;
  while (*rest == ' ' || *rest == '\t') rest++;
  // After the first number and its blanks the very next character must be the x. "8 x 4" stops on
  // the x and goes on, while "8 by x" stops on the b and is refused.
  if (*rest != 'x') return false;
  // Blanks after the x need no loop, since strtol skips leading white space. "8x" fails here for
  // want of digits, with w already written, so callers must not use the outputs after a false
  // return.
  return ReadNumber(rest + 1, &rest, h);
}

// A missing text is read as an empty one, so the parsers are not handed a null pointer.
const char* Field(const char* const* fields, int i) { return fields[i] ? fields[i] : ""; }

}  // namespace

// --- the prompts ---

namespace {

// The tilt prompt needs all four. The value must match the size of CanvasPromptValues::v, which is
// indexed with the same counters.
constexpr int kMaxFields = 4;
// The longest text is the "%dx%d" of PromptFor: with 32-bit ints that is 11 + 1 + 11 characters
// and the terminator, 24 bytes.
constexpr int kTextSize = 32;

Widget PaintOf(XtPointer p) { return static_cast<Widget>(p); }

// XtVaGetValues writes as many bytes as the resource is wide, so this is only for int-sized
// resources. Boolean ones need a Boolean variable, as in ToggleResource.
int IntResource(Widget w, String name) {
  int v = 0;
  XtVaGetValues(w, name, &v, nullptr);
  return v;
}

// Converts to radians (the factor is pi/180) and hands the region a 2x2 rotation matrix. 90
// degrees gives about {0, -1, 1, 0}.
void RotateBy(Widget paint, double degrees) {
  float a = static_cast<float>(degrees) * 0.017453292519943295f;
  float m[4] = {std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
  RegionApplyMatrix(paint, m);
}

// Stores the spacing twice: the global is what the next snap prompt shows on any canvas, the
// resource is what this widget is given.
void ApplySnap(Widget paint, const CanvasPromptValues& v) {
  snapSpacing = v.v[0];
  XtVaSetValues(paint, XtNsnap, v.v[0], nullptr);
}
void ApplyUndo(Widget paint, const CanvasPromptValues& v) {
  XtVaSetValues(paint, XtNundoSize, v.v[0], nullptr);
}
void ApplyZoom(Widget paint, const CanvasPromptValues& v) { CanvasZoomApply(paint, v.v[0]); }
// The region turns by the angle as typed, fractions included; only the whole-degree form is
// remembered for the next prompt.
void ApplyRotate(Widget paint, const CanvasPromptValues& v) {
  RotateBy(paint, v.angle);
  lastRotation = CanvasAngleDegrees(v.angle);
}
// The filter callback gets no parameters as arguments, so the globals have to be assigned before
// the call. The same globals supply the prompt's initial values next time. The filter functions
// below follow this pattern, passing the paint widget both as the calling widget and as the
// closure.
void ApplyTilt(Widget paint, const CanvasPromptValues& v) {
  tiltX1 = v.v[0], tiltY1 = v.v[1], tiltX2 = v.v[2], tiltY2 = v.v[3];
  tiltFilterCallback(paint, paint, nullptr);
}
void ApplyOil(Widget paint, const CanvasPromptValues& v) {
  oilMaskSize = v.v[0];
  oilFilterCallback(paint, paint, nullptr);
}
void ApplySmooth(Widget paint, const CanvasPromptValues& v) {
  smoothMaskSize = v.v[0];
  smoothFilterCallback(paint, paint, nullptr);
}
void ApplyDespeckle(Widget paint, const CanvasPromptValues& v) {
  despeckleMaskSize = v.v[0];
  despeckleFilterCallback(paint, paint, nullptr);
}
void ApplyNoise(Widget paint, const CanvasPromptValues& v) {
  noiseVariance = v.v[0];
  noiseFilterCallback(paint, paint, nullptr);
}
void ApplySpread(Widget paint, const CanvasPromptValues& v) {
  spreadDistance = v.v[0];
  spreadFilterCallback(paint, paint, nullptr);
}
void ApplyPixelize(Widget paint, const CanvasPromptValues& v) {
  pixelizeWidth = v.v[0], pixelizeHeight = v.v[1];
  pixelizeFilterCallback(paint, paint, nullptr);
}
void ApplyContrast(Widget paint, const CanvasPromptValues& v) {
  contrastBlackLevel = v.v[0], contrastWhiteLevel = v.v[1];
  contrastFilterCallback(paint, paint, nullptr);
}
void ApplySolarize(Widget paint, const CanvasPromptValues& v) {
  solarizeThreshold = v.v[0];
  solarizeFilterCallback(paint, paint, nullptr);
}
void ApplyQuantize(Widget paint, const CanvasPromptValues& v) {
  quantizeColors = v.v[0];
  quantizeFilterCallback(paint, paint, nullptr);
}

// String is a plain char*, hence the cast on the literal; the label must not be written through.
// The null pointers are placeholders, and PromptFor sets the initial text in each canvas's own
// copy.
constexpr PromptField F(const char* label, int length) {
  return PromptField{const_cast<String>(label), length, nullptr, nullptr, nullptr};
}

PromptField snapFields[] = {F("Spacing:", 4)};
PromptField undoFields[] = {F("Levels (0-20):", 3)};
PromptField zoomFields[] = {F("Zoom: ", 4)};
PromptField rotateFields[] = {F("Angle (in Degrees):", 4)};
PromptField tiltFields[] = {F("X1:", 4), F("Y1:", 4), F("X2:", 4), F("Y2:", 4)};
PromptField oilFields[] = {F("(must be odd):", 3)};
PromptField smoothFields[] = {F("(must be odd):", 3)};
PromptField despeckleFields[] = {F("(must be odd):", 3)};
PromptField noiseFields[] = {F("(0-255):", 3)};
PromptField spreadFields[] = {F("Distance (pixels):", 3)};
PromptField pixelizeFields[] = {F("(w x h, or single number):", 3)};
PromptField contrastFields[] = {F("Black level (%):", 3), F("White level (%):", 3)};
PromptField solarizeFields[] = {F("(%):", 3)};
PromptField quantizeFields[] = {F("(2-256):", 3)};

// Expands to two initialisers, the field count and the array, so the count cannot drift from the
// number of fields declared above.
#define FIELDS(f) static_cast<int>(sizeof(f) / sizeof((f)[0])), (f)
// Templates only: PromptsOf copies them for each canvas. Rows are looked up by CanvasPrompt value,
// and the static_asserts further down cover promptSpecs but not this table, so a new prompt must
// be placed here by hand in enum order.
PromptInfo promptInfos[PROMPT_COUNT] = {
    {const_cast<String>("Enter desired snap spacing"), FIELDS(snapFields)},
    {const_cast<String>("Number of undo levels"), FIELDS(undoFields)},
    {const_cast<String>("Change zoom factor for image"), FIELDS(zoomFields)},
    {const_cast<String>("Enter desired rotation"), FIELDS(rotateFields)},
    {const_cast<String>("Enter points"), FIELDS(tiltFields)},
    {const_cast<String>("Enter mask size for oil paint effect"), FIELDS(oilFields)},
    {const_cast<String>("Enter mask size for smoothing effect"), FIELDS(smoothFields)},
    {const_cast<String>("Enter mask size for despeckle filter"), FIELDS(despeckleFields)},
    {const_cast<String>("Enter desired noise variance"), FIELDS(noiseFields)},
    {const_cast<String>("Enter the desired spread distance"), FIELDS(spreadFields)},
    {const_cast<String>("Enter desired megapixel size"), FIELDS(pixelizeFields)},
    {const_cast<String>("Enter levels for contrast adjustment"), FIELDS(contrastFields)},
    {const_cast<String>("Enter threshold for solarize filter"), FIELDS(solarizeFields)},
    {const_cast<String>("Enter desired number of colors"), FIELDS(quantizeFields)},
};
#undef FIELDS

// Each canvas fills its own copies of the tables: an open dialog keeps
// pointing at its fields, so two canvases' dialogs must not share them.
struct PaintPrompts {
  // The key by which PromptsOf finds the record.
  Widget paint;
  // The address of an entry identifies its prompt: promptOkCallback compares the dialog's info
  // pointer with these, so entries must not move while a dialog is open.
  PromptInfo infos[PROMPT_COUNT];
  PromptField fields[PROMPT_COUNT][kMaxFields];
  // Backing store for the initial texts, kept here because the fields point at them after
  // PromptFor has returned.
  char texts[PROMPT_COUNT][kMaxFields][kTextSize];
  PaintPrompts* next;
};
// Head of a linked list with one record per paint widget that has used a prompt.
PaintPrompts* paintPrompts = nullptr;

// Runs when the paint widget is destroyed. Unlinking before freeing keeps PromptsOf from walking
// into released memory, or from matching a later widget that gets the same address.
void paintPromptsDestroyCallback(Widget, XtPointer closure, XtPointer) {
  PaintPrompts* r = static_cast<PaintPrompts*>(closure);
  // Walks the links rather than the records, so removing the head needs no special case.
  for (PaintPrompts** p = &paintPrompts; *p; p = &(*p)->next)
    if (*p == r) {
      *p = r->next;
      break;
    }
  XtFree(reinterpret_cast<char*>(r));
}

// Returns the widget's record, building it on first use. The record lives until the widget is
// destroyed, so repeated calls give the same pointers.
PaintPrompts* PromptsOf(Widget paint) {
  for (PaintPrompts* r = paintPrompts; r; r = r->next)
    if (r->paint == paint) return r;
  PaintPrompts* r = reinterpret_cast<PaintPrompts*>(XtCalloc(1, sizeof(PaintPrompts)));
  r->paint = paint;
  for (int k = 0; k < PROMPT_COUNT; k++) {
    r->infos[k] = promptInfos[k];
    for (int i = 0; i < promptInfos[k].fieldCount && i < kMaxFields; i++)
      r->fields[k][i] = promptInfos[k].fields[i];
    // The struct copy above still points at the shared template fields; this redirects it to the
    // record's own copy. Without it, two canvases would write their texts into the same fields.
    r->infos[k].fields = r->fields[k];
  }
  r->next = paintPrompts;
  paintPrompts = r;
  // Ties the record's lifetime to the widget; the callback unlinks and frees it.
  XtAddCallback(paint, XtNdestroyCallback, paintPromptsDestroyCallback, r);
  return r;
}

// How a prompt reads its fields: whole numbers, one of them also as an
// angle, or a pixel size ("w x h" or one number for both).
enum PromptReading { READ_NUMBERS, READ_ANGLE, READ_PIXEL_SIZE };

// The range a value must lie in; refusal NULL: any value is taken.
struct PromptRange {
  int min, max;  // max kZoomLimit: as far as the picture's side allows
  // When set, even values are refused as well: with kMaskRange 3 and 5 pass, 4 and 1 do not.
  bool odd;
  const char* refusal;
};
constexpr int kAnyValue = INT_MAX;
// A marker rather than a bound: InRange replaces it with the limit worked out for the picture.
constexpr int kZoomLimit = -1;
// Its null refusal makes CanvasPromptCheck skip the range test, so the zero bounds are not used.
constexpr PromptRange kAny = {0, 0, false, nullptr};
constexpr PromptRange kSnapRange = {2, 100, false,
                                    "Bad snap spacing.\nShould be between 2 and 100"};
constexpr PromptRange kUndoRange = {0, 20, false,
                                    "Bad number of undo levels.\nShould be between 0 and 20"};
constexpr PromptRange kZoomRange = {1, kZoomLimit, false, "Invalid zoom"};
constexpr PromptRange kMaskRange = {3, kAnyValue, true, "Invalid mask size"};
constexpr PromptRange kNoiseRange = {1, kAnyValue, false, "Invalid noise variance"};
constexpr PromptRange kSpreadRange = {1, kAnyValue, false, "Invalid spread distance"};
constexpr PromptRange kPixelRange = {1, kAnyValue, false, "Invalid pixel size"};
constexpr PromptRange kBlackRange = {0, 100, false, "Invalid black level"};
constexpr PromptRange kWhiteRange = {0, 100, false, "Invalid white level"};
constexpr PromptRange kSolarizeRange = {1, 99, false, "Invalid solarization threshold"};
constexpr PromptRange kColorsRange = {2, 256, false, "Invalid number of colors"};

// One row ties a prompt to its dialog name, the way its texts are read, its limits and the
// function that carries it out. Adding a prompt takes a row here, one in promptInfos, a case in
// InitialValues and an enum value before PROMPT_COUNT.
struct PromptSpec {
  CanvasPrompt kind;
  const char* dialog;
  PromptReading reading;
  PromptRange ranges[2];  // of the first two values
  void (*apply)(Widget paint, const CanvasPromptValues& v);
};

constexpr PromptSpec promptSpecs[] = {
    {PROMPT_SNAP, "linewidth", READ_NUMBERS, {kSnapRange, kAny}, ApplySnap},
    {PROMPT_UNDO, "undolevels", READ_NUMBERS, {kUndoRange, kAny}, ApplyUndo},
    {PROMPT_ZOOM, "zoomselect", READ_NUMBERS, {kZoomRange, kAny}, ApplyZoom},
    {PROMPT_ROTATE, "rotation", READ_ANGLE, {kAny, kAny}, ApplyRotate},
    {PROMPT_TILT, "tilt", READ_NUMBERS, {kAny, kAny}, ApplyTilt},
    {PROMPT_OIL, "mask", READ_NUMBERS, {kMaskRange, kAny}, ApplyOil},
    {PROMPT_SMOOTH, "mask", READ_NUMBERS, {kMaskRange, kAny}, ApplySmooth},
    {PROMPT_DESPECKLE, "despeckle", READ_NUMBERS, {kMaskRange, kAny}, ApplyDespeckle},
    {PROMPT_NOISE, "delta", READ_NUMBERS, {kNoiseRange, kAny}, ApplyNoise},
    {PROMPT_SPREAD, "distance", READ_NUMBERS, {kSpreadRange, kAny}, ApplySpread},
    {PROMPT_PIXELIZE, "size", READ_PIXEL_SIZE, {kPixelRange, kPixelRange}, ApplyPixelize},
    {PROMPT_CONTRAST, "contrast", READ_NUMBERS, {kBlackRange, kWhiteRange}, ApplyContrast},
    {PROMPT_SOLARIZE, "mask", READ_NUMBERS, {kSolarizeRange, kAny}, ApplySolarize},
    {PROMPT_QUANTIZE, "mask", READ_NUMBERS, {kColorsRange, kAny}, ApplyQuantize},
};
static_assert(sizeof(promptSpecs) / sizeof(promptSpecs[0]) == PROMPT_COUNT, "one row per prompt");
// Evaluated at compile time. CanvasPromptCheck and promptOkCallback index promptSpecs directly by
// prompt, so a swapped row would apply the wrong limits and action.
constexpr bool RowsInPromptOrder() {
  for (int i = 0; i < PROMPT_COUNT; i++)
    if (promptSpecs[i].kind != i) return false;
  return true;
}
static_assert(RowsInPromptOrder(), "row i describes prompt i");

// The zoomed window is addressed with 16-bit sides.
int ZoomLimit(int pictureWidth, int pictureHeight) {
  // The longer side decides, because both are scaled by the same factor.
  int side = pictureWidth > pictureHeight ? pictureWidth : pictureHeight;
  // The division rounds down, so the longer side times the limit stays within the maximum. A side
  // below 1 counts as 1, which avoids dividing by zero. A picture longer than the maximum gives a
  // limit of 0, and then no zoom passes, as the smallest allowed is 1.
  return PAINT_MAX_WINDOW_SIDE / (side < 1 ? 1 : side);
}

// Both ends are inclusive. zoomLimit matters only for a range whose max is kZoomLimit.
bool InRange(const PromptRange& r, int value, int zoomLimit) {
  int max = r.max == kZoomLimit ? zoomLimit : r.max;
  return value >= r.min && value <= max && (!r.odd || (value & 1) == 1);
}

}  // namespace

const char* CanvasPromptCheck(CanvasPrompt kind, const char* const* fields, int pictureWidth,
                              int pictureHeight, CanvasPromptValues* out) {
  // The kind is used as an array index below, so values outside the enum, PROMPT_COUNT included,
  // are turned away first.
  if (static_cast<int>(kind) < 0 || static_cast<int>(kind) >= PROMPT_COUNT) return "Invalid prompt";
  const PromptSpec& spec = promptSpecs[kind];
  // Results are collected in a local, so a refusal halfway leaves the caller's out untouched.
  CanvasPromptValues v = {{0, 0, 0, 0}, 0.0};
  int count = promptInfos[kind].fieldCount < kMaxFields ? promptInfos[kind].fieldCount : kMaxFields;
  for (int i = 0; i < count; i++) v.v[i] = CanvasReadInt(Field(fields, i));
  // The rotate text is read twice: the loop above put a whole number in v[0], and this keeps the
  // fractional angle that ApplyRotate uses.
  if (spec.reading == READ_ANGLE) v.angle = CanvasReadDouble(Field(fields, 0));
  // The pixelize prompt has a single field, so up to here v[1] is still 0; this call fills both
  // sides. "6" gives 6 and 6, "6x3" gives 6 and 3, and "6x" is refused with the message of the
  // first range.
  if (spec.reading == READ_PIXEL_SIZE && !ReadPixelSize(Field(fields, 0), &v.v[0], &v.v[1]))
    return spec.ranges[0].refusal;
  int zoomLimit = ZoomLimit(pictureWidth, pictureHeight);
  // Ranges exist for the first two values only, and the first failure decides the message: with
  // both contrast levels out of range, the black level is reported.
  for (int i = 0; i < 2; i++)
    if (spec.ranges[i].refusal && !InRange(spec.ranges[i], v.v[i], zoomLimit))
      return spec.ranges[i].refusal;
  if (out) *out = v;
  return nullptr;
}

namespace {

// The values each prompt shows when it opens.
void InitialValues(CanvasPrompt kind, Widget paint, int v[kMaxFields]) {
  // Slots a case does not set keep the zeros PromptFor put there. With no default label, a
  // compiler that checks enum switches can point out a prompt without a case.
  switch (kind) {
    case PROMPT_SNAP:
      v[0] = snapSpacing;
      break;
    case PROMPT_UNDO:
      v[0] = IntResource(paint, XtNundoSize);
      break;
    case PROMPT_ZOOM:
      v[0] = IntResource(paint, XtNzoom);
      break;
    case PROMPT_ROTATE:
      v[0] = lastRotation;
      break;
    case PROMPT_TILT:
      v[0] = tiltX1, v[1] = tiltY1, v[2] = tiltX2, v[3] = tiltY2;
      break;
    case PROMPT_OIL:
      v[0] = oilMaskSize;
      break;
    case PROMPT_SMOOTH:
      v[0] = smoothMaskSize;
      break;
    case PROMPT_DESPECKLE:
      v[0] = despeckleMaskSize;
      break;
    case PROMPT_NOISE:
      v[0] = noiseVariance;
      break;
    case PROMPT_SPREAD:
      v[0] = spreadDistance;
      break;
    case PROMPT_PIXELIZE:
      v[0] = pixelizeWidth, v[1] = pixelizeHeight;
      break;
    case PROMPT_CONTRAST:
      v[0] = contrastBlackLevel, v[1] = contrastWhiteLevel;
      break;
    case PROMPT_SOLARIZE:
      v[0] = solarizeThreshold;
      break;
    case PROMPT_QUANTIZE:
      v[0] = quantizeColors;
      break;
    case PROMPT_COUNT:
      break;
  }
}

void promptOkCallback(Widget, XtPointer paintPtr, XtPointer infoPtr) {
  Widget paint = PaintOf(paintPtr);
  PromptInfo* info = static_cast<PromptInfo*>(infoPtr);
  PaintPrompts* rec = PromptsOf(paint);
  // The callback is told which info was confirmed, not which prompt, so the kind is recovered by
  // comparing addresses within this canvas's record. An info that does not belong to it is
  // ignored.
  int kind = 0;
  while (kind < PROMPT_COUNT && &rec->infos[kind] != info) kind++;
  if (kind == PROMPT_COUNT) return;
  const char* texts[kMaxFields] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < info->fieldCount && i < kMaxFields; i++) texts[i] = info->fields[i].result;
  // The picture's size is read at confirmation, not when the dialog opened, so the zoom limit fits
  // the picture as it is now.
  int width = IntResource(paint, XtNdrawWidth), height = IntResource(paint, XtNdrawHeight);
  CanvasPromptValues v;
  const char* refusal =
      CanvasPromptCheck(static_cast<CanvasPrompt>(kind), texts, width, height, &v);
  // On refusal the user sees the message and nothing is applied; globals and resources keep their
  // earlier values.
  if (refusal) {
    AlertPrintf(WidgetShellOf(paint), "%s", refusal);
    return;
  }
  promptSpecs[kind].apply(paint, v);
}

void PromptFor(CanvasPrompt kind, Widget paint) {
  PaintPrompts* rec = PromptsOf(paint);
  PromptInfo* info = &rec->infos[kind];
  int v[kMaxFields] = {0, 0, 0, 0};
  InitialValues(kind, paint, v);
  for (int i = 0; i < info->fieldCount; i++) {
    char* text = rec->texts[kind][i];
    // Unequal sides are shown in the form ReadPixelSize accepts, so 8 by 4 appears as "8x4" and
    // confirming it unchanged gives 8 and 4 again. Equal sides fall to the single number, which
    // reads back as both.
    if (kind == PROMPT_PIXELIZE && v[0] != v[1])
      snprintf(text, kTextSize, "%dx%d", v[0], v[1]);
    else
      snprintf(text, kTextSize, "%d", v[i]);
    info->fields[i].initial = text;
  }
  // The zoom prompt sits on the shell, the others on the picture.
  Widget parent = kind == PROMPT_ZOOM ? WidgetShellOf(paint) : paint;
  // The paint widget is the closure promptOkCallback gets back; info must be the record's own
  // entry, or the address search there finds nothing.
  PromptOpen(parent, promptSpecs[kind].dialog, info, promptOkCallback, nullptr, paint);
}

// Flips a Boolean resource of the paint widget and sets the item's mark from the same new value,
// so the two agree after each click.
void ToggleResource(Widget item, Widget paint, String name) {
  Boolean on = False;
  XtVaGetValues(paint, name, &on, nullptr);
  on = !on;
  XtVaSetValues(paint, name, on, nullptr);
  MenuSetMark(item, on);
}

}  // namespace

// Like the other prompt callbacks down to quantizeMenuCallback, this only opens the dialog; the
// change happens in promptOkCallback.
void snapSpacingMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_SNAP, PaintOf(paint));
}
void undoLevelsMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_UNDO, PaintOf(paint));
}
void zoomMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_ZOOM, PaintOf(paint));
}
void rotateMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_ROTATE, PaintOf(paint));
}
void tiltMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_TILT, PaintOf(paint));
}
void oilMenuCallback(Widget, XtPointer paint, XtPointer) { PromptFor(PROMPT_OIL, PaintOf(paint)); }
void smoothMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_SMOOTH, PaintOf(paint));
}
void despeckleMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_DESPECKLE, PaintOf(paint));
}
void noiseMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_NOISE, PaintOf(paint));
}
void spreadMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_SPREAD, PaintOf(paint));
}
void pixelizeMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_PIXELIZE, PaintOf(paint));
}
void contrastMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_CONTRAST, PaintOf(paint));
}
void solarizeMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_SOLARIZE, PaintOf(paint));
}
void quantizeMenuCallback(Widget, XtPointer paint, XtPointer) {
  PromptFor(PROMPT_QUANTIZE, PaintOf(paint));
}

// --- the other commands ---

void canvasCloseCallback(Widget w, XtPointer closure, XtPointer) {
  Widget paint = static_cast<Widget>(closure);
  Boolean dirty = False;
  XtVaGetValues(paint, XtNdirty, &dirty, nullptr);
  if (dirty) {
    AlertShow(WidgetShellOf(w), "Unsaved changes!\nDo you really wish to close?",
              closeConfirmedCallback, confirmCancelCallback, paint);
  } else {
    XtDestroyWidget(WidgetShellOf(paint));
  }
}

void closeConfirmedCallback(Widget, XtPointer paint, XtPointer) {
  XtDestroyWidget(WidgetShellOf(static_cast<Widget>(paint)));
}

// Shared by the close, crop and autocrop questions: declining needs no work, as nothing has been
// changed before the answer.
void confirmCancelCallback(Widget, XtPointer, XtPointer) {}

void CanvasNormPreview(Widget paint, int zoom) {
  Widget box = XtParent(paint);
  WidgetList children = nullptr;
  Cardinal count = 0;
  int width = 0, height = 0;
  XtVaGetValues(box, XtNchildren, &children, XtNnumChildren, &count, nullptr);
  XtVaGetValues(paint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  // A count of 1 means the paint widget is alone in its box, so a second preview is not created
  // when the zoom goes from 2 to 4. A 200x100 picture at zoom 2 gets one; a 300x100 picture does
  // not.
  if (count == 1 && zoom > 1 && width <= 255 && height <= 255) {
    Widget norm = XtVaCreateManagedWidget("norm", paintWidgetClass, box, XtNpaint, paint, XtNzoom,
                                          1, nullptr);
    PaintListAdd(norm);
  } else if (count > 1 && zoom <= 1) {
    // Back at zoom 1, the first child that is not the paint widget is removed. The loop must stop
    // there, because the list belongs to the box and may change once a child is destroyed.
    for (Cardinal i = 0; i < count; i++)
      if (children[i] != paint) {
        XtDestroyWidget(children[i]);
        break;
      }
  }
}

void CanvasZoomApply(Widget paint, int z) {
  XtVaSetValues(paint, XtNzoom, z, nullptr);
  CanvasNormPreview(paint, z);
  // The brush outline depends on the zoom, so it is passed the new factor when magnified and
  // switched off at 1. With another tool active, neither cursor nor outline is touched.
  if (ToolboxLinkBrushToolActive()) {
    if (z > 1) {
      CursorSetCrosshair(paint);
      toolboxLink.brushOutlineEnable(z, paint);
    } else {
      toolboxLink.brushOutlineDisable(paint);
    }
  }
  FatbitsZoomChanged(paint, z);
}

// The angle comes from the item's own label, so changing the label's number changes the rotation.
// Zero would turn nothing, and a non-finite angle would spoil the matrix; both are dropped.
void rotateToCallback(Widget w, XtPointer paint, XtPointer) {
  String label = nullptr;
  XtVaGetValues(w, XtNlabel, &label, nullptr);
  double degrees = CanvasReadDouble(label);
  if (degrees == 0 || !std::isfinite(degrees)) return;
  RotateBy(PaintOf(paint), degrees);
}

// Used in two ways: as the paint widget's region callback, where non-null call data enables the
// item, and called directly by BindRegion with null to disable it at the start.
void regionItemSensitiveCallback(Widget, XtPointer item, XtPointer present) {
  XtSetSensitive(static_cast<Widget>(item), present != nullptr);
}

void gridMenuCallback(Widget w, XtPointer paint, XtPointer) {
  ToggleResource(w, PaintOf(paint), XtNgrid);
}
void snapMenuCallback(Widget w, XtPointer paint, XtPointer) {
  ToggleResource(w, PaintOf(paint), XtNsnapOn);
}

// Only asks; cropConfirmedCallback does the cropping, with the same paint widget passed through
// the alert as closure.
void cropMenuCallback(Widget, XtPointer paint, XtPointer) {
  AlertShow(WidgetShellOf(PaintOf(paint)),
            "Are you sure you want to crop the\nimage to the size of the region?",
            cropConfirmedCallback, confirmCancelCallback, paint);
}
void cropConfirmedCallback(Widget, XtPointer paint, XtPointer) {
  PaintCropToRegion(PaintOf(paint));
}

void autocropMenuCallback(Widget, XtPointer paint, XtPointer) {
  AlertShow(WidgetShellOf(PaintOf(paint)),
            "Autocrop\n\nWarning: this operation cannot be undone\nContinue?",
            autocropConfirmedCallback, confirmCancelCallback, paint);
}
void autocropConfirmedCallback(Widget, XtPointer paint, XtPointer) {
  PaintCropToContent(PaintOf(paint));
}

void regionResetCallback(Widget, XtPointer paint, XtPointer) {
  RegionResetTransform(PaintOf(paint));
}

void lastFilterMenuCallback(Widget, XtPointer paint, XtPointer) {
  FilterRepeatLast(PaintOf(paint));
}

// The rgb wrappers pass the item and the paint widget on to the filter but replace the menu's call
// data with null.
void noRedMenuCallback(Widget w, XtPointer p, XtPointer) { noRedFilterCallback(w, p, nullptr); }
void halveRedMenuCallback(Widget w, XtPointer p, XtPointer) {
  halveRedFilterCallback(w, p, nullptr);
}
void lessRedMenuCallback(Widget w, XtPointer p, XtPointer) { lessRedFilterCallback(w, p, nullptr); }
void noGreenMenuCallback(Widget w, XtPointer p, XtPointer) { noGreenFilterCallback(w, p, nullptr); }
void halveGreenMenuCallback(Widget w, XtPointer p, XtPointer) {
  halveGreenFilterCallback(w, p, nullptr);
}
void lessGreenMenuCallback(Widget w, XtPointer p, XtPointer) {
  lessGreenFilterCallback(w, p, nullptr);
}
void noBlueMenuCallback(Widget w, XtPointer p, XtPointer) { noBlueFilterCallback(w, p, nullptr); }
void halveBlueMenuCallback(Widget w, XtPointer p, XtPointer) {
  halveBlueFilterCallback(w, p, nullptr);
}
void lessBlueMenuCallback(Widget w, XtPointer p, XtPointer) {
  lessBlueFilterCallback(w, p, nullptr);
}

void fatbitsMenuCallback(Widget, XtPointer paint, XtPointer) { FatbitsOpen(PaintOf(paint)); }

void sizeMenuCallback(Widget, XtPointer paint, XtPointer) {
  Widget p = PaintOf(paint);
  SizeDialogOpen(WidgetShellOf(p), p, nullptr);
}

void backgroundMenuCallback(Widget, XtPointer paintPtr, XtPointer) {
  Widget paint = PaintOf(paintPtr);
  Widget shell = WidgetShellOf(paint);
  Colormap cmap = 0;
  XtVaGetValues(shell, XtNcolormap, &cmap, nullptr);
  ColorPalette* palette = PaletteOfWidget(shell, cmap);
  Pixel bg = 0;
  XtVaGetValues(paint, XtNbackground, &bg, nullptr);
  // The shell is marked busy before the dialog opens and stays so until backgroundDoneCallback
  // runs, which has to clear it on each outcome.
  BusyShell(shell, True);
  ColorEditDialogOpen(paint, bg, palette, False, backgroundDoneCallback, palette);
}

void backgroundDoneCallback(Widget paint, XtPointer palette, XColor* color) {
  // Comes before the null test so that the window is released even when no colour was delivered.
  BusyShell(WidgetShellOf(paint), False);
  if (!color || !palette) return;
  // The background resource takes a pixel value, so the chosen colour is first turned into one
  // through the palette that was handed to the dialog.
  Pixel p = PalettePixelOf(static_cast<ColorPalette*>(palette), color);
  XtVaSetValues(paint, XtNbackground, p, nullptr);
}

// Here the closure is the CanvasWindow, not the paint widget; a null one is ignored.
void colorRangeCallback(Widget, XtPointer win, XtPointer) {
  CanvasWindow* cw = static_cast<CanvasWindow*>(win);
  if (cw) ChromaDialogOpen(cw->paint, cw->palette);
}

// --- binding ---

namespace {

Widget ItemWidget(const char* menu, const char* item) {
  MenuItem* it = CanvasMenuItem(menu, item);
  return it ? it->widget : nullptr;
}

// An item the menu does not have is skipped silently; CanvasMenuBindingMisses makes such rows
// visible for the two tables.
void Bind(const char* menu, const char* item, XtCallbackProc proc, XtPointer closure) {
  if (Widget w = ItemWidget(menu, item)) XtAddCallback(w, XtNcallback, proc, closure);
}

// Adds callbacks in both directions: the item runs its command on the paint widget, and the paint
// widget's region changes switch the item.
void BindRegion(const char* menu, const char* item, XtCallbackProc proc, Widget paint) {
  Widget w = ItemWidget(menu, item);
  if (!w) return;
  XtAddCallback(w, XtNcallback, proc, paint);
  XtAddCallback(paint, XtNregionSetCallback, regionItemSensitiveCallback, w);
  // The region callback reports only later changes, so the item is disabled by hand here and waits
  // for the first region.
  regionItemSensitiveCallback(paint, w, nullptr);
}

// The names must match the menu table's exactly, since they are the lookup keys.
struct Binding {
  const char* menu;
  const char* item;
  XtCallbackProc proc;
};

// Items bound with the paint widget as closure, always sensitive.
const Binding plainItems[] = {
    {"file", "save", saveMenuCallback},
    {"file", "saveas", saveAsMenuCallback},
    {"file", "close", canvasCloseCallback},
    {"region", "all of all", editSelectAllCallback},
    {"region", "flipX", regionFlipXCallback},
    {"region", "flipY", regionFlipYCallback},
    {"region", "tilt", tiltMenuCallback},
    {"filter", "last", lastFilterMenuCallback},
    {"filter", "invert", invertFilterCallback},
    {"filter", "sharpen", sharpenFilterCallback},
    {"filter", "smooth", smoothMenuCallback},
    {"filter", "dirfilt", dirfiltFilterCallback},
    {"filter", "contrast", contrastMenuCallback},
    {"filter", "quantize", quantizeMenuCallback},
    {"filter", "togrey", togreyFilterCallback},
    {"filter", "despeckle", despeckleMenuCallback},
    {"filter", "edge", edgeFilterCallback},
    {"filter", "emboss", embossFilterCallback},
    {"filter", "oil", oilMenuCallback},
    {"filter", "noise", noiseMenuCallback},
    {"filter", "spread", spreadMenuCallback},
    {"filter", "pixelize", pixelizeMenuCallback},
    {"filter", "blend", blendFilterCallback},
    {"filter", "solarize", solarizeMenuCallback},
    {"filter", "abuser", abuserFilterCallback},
    {"rgb", "no red", noRedMenuCallback},
    {"rgb", "halve red", halveRedMenuCallback},
    {"rgb", "3% less red", lessRedMenuCallback},
    {"rgb", "no green", noGreenMenuCallback},
    {"rgb", "halve green", halveGreenMenuCallback},
    {"rgb", "3% less green", lessGreenMenuCallback},
    {"rgb", "no blue", noBlueMenuCallback},
    {"rgb", "halve blue", halveBlueMenuCallback},
    {"rgb", "3% less blue", lessBlueMenuCallback},
    {"other", "fatbits", fatbitsMenuCallback},
    {"other", "grid", gridMenuCallback},
    {"other", "size", sizeMenuCallback},
    {"other", "autocrop", autocropMenuCallback},
    {"other", "zoom", zoomMenuCallback},
    {"snap", "snap-to on", snapMenuCallback},
    {"snap", "snap-to grid size", snapSpacingMenuCallback},
    {"bg", "background", backgroundMenuCallback},
    {"un", "# of undo's", undoLevelsMenuCallback},
};

// Items that need a selection region.
const Binding regionItems[] = {
    {"region", "rotate1", rotateToCallback}, {"region", "rotate2", rotateToCallback},
    {"region", "rotate3", rotateToCallback}, {"region", "rotate4", rotateToCallback},
    {"region", "rotate5", rotateToCallback}, {"region", "rotate", rotateMenuCallback},
    {"region", "crop", cropMenuCallback},    {"region", "reset", regionResetCallback},
};

}  // namespace

// Each comparison adds 0 or 1. Only the two tables are counted, not the items CanvasMenusBind
// looks up by name itself.
int CanvasMenuBindingMisses() {
  int misses = 0;
  for (const Binding& b : plainItems) misses += CanvasMenuItem(b.menu, b.item) == nullptr;
  for (const Binding& b : regionItems) misses += CanvasMenuItem(b.menu, b.item) == nullptr;
  return misses;
}

void CanvasMenusBind(Widget paint, CanvasWindow* win) {
  for (const Binding& b : plainItems) Bind(b.menu, b.item, b.proc, paint);
  for (const Binding& b : regionItems) BindRegion(b.menu, b.item, b.proc, paint);
  // These two get the CanvasWindow as closure, which is why they are not rows of plainItems.
  Bind("file", "saveconfig", saveConfigMenuCallback, win);
  Bind("file", "loadconfig", loadConfigMenuCallback, win);

  EditBindSaveRegion(ItemWidget("file", "saveregion"), paint);
  EditBindCut(ItemWidget("edit", "cut"), paint);
  EditBindCopy(ItemWidget("edit", "copy"), paint);
  EditBindPaste(ItemWidget("edit", "paste"), paint);
  EditBindClear(ItemWidget("edit", "clear"), paint);
  EditBindDup(ItemWidget("edit", "dup"), paint);
  EditBindUndo(ItemWidget("un", "undo"), paint);
  EditBindRedo(ItemWidget("un", "redo"), paint);

  Widget last = ItemWidget("filter", "last");
  // The table above binds this item like the others; it is then greyed out, so a new window does
  // not offer to repeat a filter.
  if (last) XtSetSensitive(last, False);

  // The slot order is fixed: 0 is left null, 1 is the repeat-filter item and 2 the fatbits item. A
  // missing item leaves null in its slot.
  WidgetList menuwidgets = reinterpret_cast<WidgetList>(XtMalloc(3 * sizeof(Widget)));
  menuwidgets[0] = nullptr;
  menuwidgets[1] = last;
  menuwidgets[2] = ItemWidget("other", "fatbits");
  XtVaSetValues(paint, XtNmenuwidgets, menuwidgets, nullptr);
}
