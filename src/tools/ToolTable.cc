// The tool registry and the tools' right-button option menus: static data.
#include "tools/ToolTable.h"

#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "resources/ToolIcons.h"
#include "tools/Arc.h"
#include "tools/Box.h"
#include "tools/Brush.h"
#include "tools/DrawSettings.h"
#include "tools/DynPencil.h"
#include "tools/Fill.h"
#include "tools/Freehand.h"
#include "tools/Line.h"
#include "tools/Oval.h"
#include "tools/Pencil.h"
#include "tools/Polygon.h"
#include "tools/Select.h"
#include "tools/Spray.h"
#include "tools/Text.h"
#include "tools/ToolMenus.h"
#include "tools/quillOp.h"

namespace {

// Menu rows name and closure as the toolkit types them (String, XtPointer).
MenuItem Row(const char* name, XtCallbackProc proc, long closure, int flags) {
  // The number travels in the closure pointer itself: "transparent" hands brushModeCallback the
  // value 1 as a pointer, which has to be converted back and not dereferenced. The const_cast is
  // needed because String is a plain char pointer; the literals behind it must not be written to.
  return MenuItem{nullptr, const_cast<String>(name),
                  proc,    reinterpret_cast<XtPointer>(closure),
                  flags,   0,
                  nullptr, nullptr};
}
// A separator is a row with an empty name and no callback. It still takes an index, so in
// brushMenu "opaque" is row 1, not row 0.
MenuItem Sep() { return Row("", nullptr, 0, 0); }
// Unlike in Row, the closure is a real pointer, to the topic text. The text has to live as long as
// the menu, which string literals do.
MenuItem Help(const char* topic) {
  return MenuItem{nullptr,
                  const_cast<String>("help"),
                  helpMenuCallback,
                  const_cast<char*>(topic),
                  0,
                  0,
                  nullptr,
                  nullptr};
}

// M sets the mark a row starts with. R0 and R1 keep two separate choices apart within one menu,
// and each such group below has exactly one M row. A row with T but no radio flag is a switch of
// its own.
constexpr int T = MENU_TOGGLE, M = MENU_MARKED, R0 = MENU_RADIO_0, R1 = MENU_RADIO_1;

// These arrays are filled by calls to Row, Sep and Help. toolTable takes only their addresses and
// sizeof counts, so it does not depend on when they are filled.
MenuItem brushMenu[] = {
    Sep(),
    Row("opaque", brushModeCallback, 0, T | M | R0),
    Row("transparent", brushModeCallback, 1, T | R0),
    Row("select", changeBrushCallback, 0, 0),
    Row("opacity", opacityMenuCallback, 0, 0),
    Help("toolbox.tools.brush"),
};
MenuItem eraseMenu[] = {
    Sep(),
    Row("original", eraseOriginalCallback, 0, T | M),
    Row("select", changeBrushCallback, 0, 0),
    Help("toolbox.tools.erase"),
};
MenuItem smearMenu[] = {Sep(), Row("select", changeBrushCallback, 0, 0),
                        Help("toolbox.tools.smear")};
// A menu with just a separator and a help row holds no setting to mark, so ToolMenuItems does not
// list it.
MenuItem pencilMenu[] = {Sep(), Help("toolbox.tools.pencil")};
MenuItem lineToolMenu[] = {Sep(), Help("toolbox.tools.line")};
MenuItem dotPencilMenu[] = {Sep(), Help("toolbox.tools.dotPencil")};
MenuItem rayMenu[] = {Sep(), Help("toolbox.tools.ray")};
MenuItem arcMenu[] = {Sep(), Help("toolbox.tools.arc")};
MenuItem boxMenu[] = {Sep(), Row("pull from center", boxCenterCallback, 0, T),
                      Help("toolbox.tools.box")};
// Same rows as boxMenu but a separate array, so each menu carries its own mark. ToolMenuItems
// gives access to both, for a callback that has to keep them in step.
MenuItem fBoxMenu[] = {Sep(), Row("pull from center", boxCenterCallback, 0, T),
                       Help("toolbox.tools.box")};
// The two oval menus pass different closures, 0 here and 1 in fOvalMenu, so ovalCenterCallback can
// tell them apart.
MenuItem ovalMenu[] = {Sep(), Row("pull from center", ovalCenterCallback, 0, T),
                       Help("toolbox.tools.oval")};
MenuItem fOvalMenu[] = {Sep(), Row("pull from center", ovalCenterCallback, 1, T),
                        Help("toolbox.tools.oval")};
// polygon, fPolygon and lasso share these rows.
MenuItem polyMenu[] = {Sep(), Help("toolbox.tools.poly")};
// fFreehand and freehand share these rows.
MenuItem blobMenu[] = {Sep(), Help("toolbox.tools.blob")};
MenuItem cLineMenu[] = {Sep(), Help("toolbox.tools.cline")};
// Closures 1 to 7 follow the order of the nibs in quillNibTable, counted from one; 8 to 13 stand
// for the lengths 1, 2, 4, 8, 16 and 32. The marked rows have to agree with the starting values in
// quillOp.cc: "60" is nib 2, and length 4 is stored there doubled, as 8.
MenuItem quillMenu[] = {
    Row("vert", quillMenuCallback, 1, T | R0),
    Row("60", quillMenuCallback, 2, T | M | R0),
    Row("45", quillMenuCallback, 3, T | R0),
    Row("30", quillMenuCallback, 4, T | R0),
    Row("horiz", quillMenuCallback, 5, T | R0),
    Row("135", quillMenuCallback, 6, T | R0),
    Row("skippy", quillMenuCallback, 7, T | R0),
    Sep(),
    Row("one pixel", quillMenuCallback, 8, T | R1),
    Row("nib size 2", quillMenuCallback, 9, T | R1),
    Row("         4", quillMenuCallback, 10, T | M | R1),
    Row("         8", quillMenuCallback, 11, T | R1),
    Row("         16", quillMenuCallback, 12, T | R1),
    Row("         32", quillMenuCallback, 13, T | R1),
    Help("toolbox.tools.quill"),
};
MenuItem selectBoxMenu[] = {
    Sep(),
    Row("all", selectColorModeCallback, 0, T | M | R0),
    Row("not_color", selectColorModeCallback, 1, T | R0),
    Row("only_color", selectColorModeCallback, 2, T | R0),
    Sep(),
    Row("rectangle", selectShapeCallback, 0, T | M | R1),
    Row("ellipse", selectShapeCallback, 1, T | R1),
    Help("toolbox.tools.select"),
};
// The colour modes use the same callback and closures as in selectBoxMenu, so a mode added to one
// menu belongs in the other too. There is no shape group here.
MenuItem selectPolyMenu[] = {
    Sep(),
    Row("all", selectColorModeCallback, 0, T | M | R0),
    Row("not_color", selectColorModeCallback, 1, T | R0),
    Row("only_color", selectColorModeCallback, 2, T | R0),
    Sep(),
    Help("toolbox.tools.select"),
};
MenuItem sprayMenu[] = {
    Sep(),
    Row("normal distribution", sprayGaussianCallback, 0, T | M),
    Row("power", changeSprayCallback, 0, 0),
    Help("toolbox.tools.spray"),
};
// This menu, tfillMenu and ffillMenu share fillModeCallback with closures 0 to 2. The labels
// differ slightly, but the same number has to mean the same mode in all three.
MenuItem fillMenu[] = {
    Sep(),
    Row("contiguous", fillModeCallback, 0, T | M | R0),
    Row("all of color clicked", fillModeCallback, 1, T | R0),
    Row("all in color range", fillModeCallback, 2, T | R0),
    Help("toolbox.tools.fill"),
};
// Closures count from 0 again in the second group because it has its own callback: 1 is "linear"
// for gradientShapeCallback but "all of clicked color" for fillModeCallback.
MenuItem tfillMenu[] = {
    Sep(),
    Row("contiguous", fillModeCallback, 0, T | M | R0),
    Row("all of clicked color", fillModeCallback, 1, T | R0),
    Row("all within variance", fillModeCallback, 2, T | R0),
    Sep(),
    Row("radial", gradientShapeCallback, 0, T | M | R1),
    Row("linear", gradientShapeCallback, 1, T | R1),
    Row("conical", gradientShapeCallback, 2, T | R1),
    Row("square", gradientShapeCallback, 3, T | R1),
    Row("parameters", changeTFillParmsCallback, 0, 0),
    Help("toolbox.tools.tfill"),
};
MenuItem ffillMenu[] = {
    Sep(),
    Row("contiguous", fillModeCallback, 0, T | M | R0),
    Row("all of clicked color", fillModeCallback, 1, T | R0),
    Row("all within variance", fillModeCallback, 2, T | R0),
    Sep(),
    Row("plasma", fractalKindCallback, 0, T | M | R1),
    Row("clouds", fractalKindCallback, 1, T | R1),
    Row("landscape", fractalKindCallback, 2, T | R1),
    Help("toolbox.tools.ffill"),
};
MenuItem textMenu[] = {Sep(), Row("select", changeFontCallback, 0, 0), Help("toolbox.tools.text")};
// "autofinish" has no M, so it starts switched off.
MenuItem dynpencilMenu[] = {
    Sep(),
    Row("autofinish", dynPencilAutoFinishCallback, 0, T),
    Row("mass", changeDynPencilCallback, 0, 0),
    Help("toolbox.tools.dynpencil"),
};

// Expands to two initializers, the row count and then the array, in the order of menuItemCount and
// menuItems in ToolEntry. It needs a real array: with a pointer, sizeof would give a wrong count.
#define MENU(m) static_cast<int>(sizeof(m) / sizeof((m)[0])), (m)

// Fires on the second press of a double click. ToolboxCreate merges it into the toggle's
// translations, so a single click still selects the tool.
const char changeBrushTranslation[] = "<BtnDown>(2): changeBrush()";

}  // namespace

// Row order matters: the first row is the tool active at start, and ToolboxSelectTool prefers
// earlier rows. The name serves as widget name, radio data and search key, so it must be unique.
// The ops pointer must be unique as well, since it identifies the active tool. The final 0 is the
// icon pixmap, which ToolboxCreate fills in.
ToolEntry toolTable[TOOL_COUNT] = {
    {const_cast<String>("brush"), brushIconXpm, &brushToolOps,
     const_cast<String>(changeBrushTranslation), MENU(brushMenu), 0},
    {const_cast<String>("erase"), eraseIconXpm, &eraseToolOps,
     const_cast<String>(changeBrushTranslation), MENU(eraseMenu), 0},
    {const_cast<String>("smear"), smearIconXpm, &smearToolOps,
     const_cast<String>(changeBrushTranslation), MENU(smearMenu), 0},
    {const_cast<String>("pencil"), pencilIconXpm, &pencilToolOps, nullptr, MENU(pencilMenu), 0},
    {const_cast<String>("line"), lineIconXpm, &lineToolOps, nullptr, MENU(lineToolMenu), 0},
    {const_cast<String>("dotPencil"), dotPencilIconXpm, &dotPencilToolOps, nullptr,
     MENU(dotPencilMenu), 0},
    {const_cast<String>("ray"), rayIconXpm, &rayToolOps, nullptr, MENU(rayMenu), 0},
    {const_cast<String>("arc"), arcIconXpm, &arcToolOps, nullptr, MENU(arcMenu), 0},
    {const_cast<String>("box"), boxIconXpm, &boxToolOps, nullptr, MENU(boxMenu), 0},
    {const_cast<String>("fBox"), fBoxIconXpm, &fBoxToolOps, nullptr, MENU(fBoxMenu), 0},
    {const_cast<String>("oval"), ovalIconXpm, &ovalToolOps, nullptr, MENU(ovalMenu), 0},
    {const_cast<String>("fOval"), fOvalIconXpm, &fOvalToolOps, nullptr, MENU(fOvalMenu), 0},
    {const_cast<String>("polygon"), polygonIconXpm, &polygonToolOps, nullptr, MENU(polyMenu), 0},
    {const_cast<String>("fPolygon"), fPolygonIconXpm, &fPolygonToolOps, nullptr, MENU(polyMenu), 0},
    {const_cast<String>("fFreehand"), fFreehandIconXpm, &fFreehandToolOps, nullptr, MENU(blobMenu),
     0},
    {const_cast<String>("cLine"), cLineIconXpm, &cLineToolOps, nullptr, MENU(cLineMenu), 0},
    {const_cast<String>("freehand"), freehandIconXpm, &freehandToolOps, nullptr, MENU(blobMenu), 0},
    {const_cast<String>("quill"), quillIconXpm, &quillToolOps, nullptr, MENU(quillMenu), 0},
    {const_cast<String>("selectBox"), selectBoxIconXpm, &selectBoxToolOps, nullptr,
     MENU(selectBoxMenu), 0},
    {const_cast<String>("lasso"), lassoIconXpm, &lassoToolOps, nullptr, MENU(polyMenu), 0},
    {const_cast<String>("selectPoly"), selectPolyIconXpm, &selectPolyToolOps, nullptr,
     MENU(selectPolyMenu), 0},
    {const_cast<String>("spray"), sprayIconXpm, &sprayToolOps,
     const_cast<String>("<BtnDown>(2): changeSpray()"), MENU(sprayMenu), 0},
    {const_cast<String>("fill"), fillIconXpm, &fillToolOps, nullptr, MENU(fillMenu), 0},
    {const_cast<String>("tfill"), tfillIconXpm, &tfillToolOps,
     const_cast<String>("<BtnDown>(2): changeTFillParms()"), MENU(tfillMenu), 0},
    {const_cast<String>("ffill"), ffillIconXpm, &ffillToolOps, nullptr, MENU(ffillMenu), 0},
    {const_cast<String>("text"), textIconXpm, &textToolOps,
     const_cast<String>("<BtnDown>(2): changeFont()"), MENU(textMenu), 0},
    {const_cast<String>("dynpencil"), dynpencilIconXpm, &dynpencilToolOps,
     const_cast<String>("<BtnDown>(2): changeDynPencil()"), MENU(dynpencilMenu), 0},
};
// The array takes its size from TOOL_COUNT, so this check fires when that constant changes. The
// rows above have to be changed along with it.
static_assert(sizeof(toolTable) / sizeof(toolTable[0]) == 27, "the tool box has 27 tools");

// Returns the array the tool box itself uses, not a copy, so changes made through the pointer
// reach the real menu rows. id indexes the table without a range check and must be below
// TOOL_MENU_COUNT.
MenuItem* ToolMenuItems(ToolMenuId id, int* count) {
  struct Menu {
    MenuItem* items;
    int count;
  };
// Items come first and the count second, the reverse of MENU, because the local struct declares
// them in that order.
#define M_(m) \
  { m, static_cast<int>(sizeof(m) / sizeof((m)[0])) }
  // The position in this list is the ToolMenuId value, so the order here and in that enum must
  // change together.
  static const Menu menus[TOOL_MENU_COUNT] = {
      M_(brushMenu),      M_(eraseMenu), M_(smearMenu), M_(boxMenu),
      M_(fBoxMenu),       M_(ovalMenu),  M_(fOvalMenu), M_(fillMenu),
      M_(tfillMenu),      M_(ffillMenu), M_(textMenu),  M_(selectBoxMenu),
      M_(selectPolyMenu), M_(quillMenu), M_(sprayMenu), M_(dynpencilMenu),
  };
#undef M_
  // Callers that need only the rows may pass a null count.
  if (count) *count = menus[id].count;
  return menus[id].items;
}

namespace {
// The option-menu callbacks sit below this table and reach its menus
// through their link.
[[maybe_unused]] const bool linkedBelow = [] {
  // Runs during static initialization, and the bool exists only to trigger it. Static initializers
  // in other source files cannot rely on the link being set yet.
  toolMenuLink.items = ToolMenuItems;
  return true;
}();
}  // namespace
