// The pot rack: pots of solid colours and tiled patterns, each a pair of
// overlapping toggles, one in the window's primary group and one in its
// secondary group.
#include "canvas/PotRack.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "app/Alert.h"
#include "app/App.h"
#include "app/Busy.h"
#include "app/Menu.h"
#include "app/Util.h"
#include "canvas/CanvasWindow.h"
#include "dialogs/ColorEdit.h"
#include "dialogs/PatternEdit.h"
#include "dialogs/ScreenPick.h"
#include "dialogs/FileBrowser.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "rc/PaletteFile.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"

// Builds a rack of pots in a canvas window and turns a click on one into the fill or line colour
// or pattern of the window's Paint widget. Both toggles of a pot carry the Pot record as radio
// data, so a widget leads to its pot and the radio group itself remembers the selection. Pots come
// from a palette list, the colour dialog, the pattern editor or a pixel picked on screen, and
// PotCreate makes them all. Selecting runs through the toggle callback into PotApply. Each window
// keeps one anchor toggle per group, and these must point at living toggles whenever pots are
// removed.
int potSwatchSize = 0;
// PotCreate falls back on this window when its reference widget is not a pot toggle, for example
// when the rack itself is passed. Callers that pass the rack must set it first.
CanvasWindow* potCurrentWindow = nullptr;

namespace {

// Parsed once in PotSetup and shared by the toggles of all pots.
XtTranslations potTranslations = nullptr;

XtActionsRec potActions[] = {
    {const_cast<String>("editPattern"), editPattern},
};

// A template only: PotCreate copies it for each toggle and fills in the closures of entries 1 to
// 3, so the order here and the indices there must change together.
MenuItem potPopupItems[] = {
    {nullptr, const_cast<String>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<String>("edit"), potEditCallback, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<String>("remove"), potRemoveCallback, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<String>("scrape"), potScrapeCallback, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<String>("help"), helpMenuCallback, nullptr, 0, 0, nullptr, nullptr},
};
constexpr int POT_POPUP_COUNT = 5;
static_assert(sizeof(potPopupItems) / sizeof(potPopupItems[0]) == POT_POPUP_COUNT,
              "separator, edit, remove, scrape, help");

// A nonzero swatch size doubles as the mark that setup is done, so the actions are registered and
// the translations parsed once. It has to run before the first toggle is created, since the
// toggles take potTranslations as a resource.
void PotSetup(Widget w) {
  if (potSwatchSize != 0) return;
  potSwatchSize = PotSwatchSizeRead(XtDatabase(XtDisplay(w)));
  XtAppAddActions(XtWidgetToApplicationContext(w), potActions, XtNumber(potActions));
  // The table has no override directive, so it replaces the Toggle's default translations. It uses
  // set() rather than toggle(): clicking the selected pot again leaves it selected instead of
  // emptying the group. A double press opens the editor.
  potTranslations =
      XtParseTranslationTable("<BtnDown>,<BtnUp>: set() notify()\n<BtnDown>(2): editPattern()");
}

// The parent's name is part of the test because other toggles may hold something else as radio
// data, and PotOfToggle casts that data to a Pot without a further check.
bool IsPotToggle(Widget w) {
  return w && XtIsSubclass(w, toggleWidgetClass) && XtParent(w) &&
         strcmp(XtName(XtParent(w)), "dualToggle") == 0;
}

// A pattern smaller than the swatch is tiled from the top-left corner.
Pixmap SwatchOf(Display* dpy, Pixmap pattern, int width, int height, int depth, Pixel pixel) {
  // The result is either the pattern itself or a new pixmap. Whoever frees a swatch must therefore
  // compare it with the pattern first, or the same pixmap is freed twice.
  int S = potSwatchSize;
  Window root = RootWindow(dpy, DefaultScreen(dpy));
  if (pattern != None && width >= S && height >= S) return pattern;
  // Each side grows separately to at least the swatch size. With S = 24, a 40x10 pattern gives a
  // 40x24 swatch, tiled at y = 0, 10 and 20, where the last row is clipped by the pixmap's edge.
  int sw = pattern != None && width > S ? width : S;
  int sh = pattern != None && height > S ? height : S;
  Pixmap swatch = XCreatePixmap(dpy, root, static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                                static_cast<unsigned>(depth));
  // The GC is made on the swatch, not the root, because a GC can only be used with drawables of
  // the depth it was created for.
  GC gc = XCreateGC(dpy, swatch, 0, nullptr);
  if (pattern == None) {
    XSetForeground(dpy, gc, pixel);
    XFillRectangle(dpy, swatch, gc, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
  } else {
    for (int y = 0; y < sh; y += height)
      for (int x = 0; x < sw; x += width)
        XCopyArea(dpy, pattern, swatch, gc, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), x, y);
  }
  XFreeGC(dpy, gc);
  return swatch;
}

// Compares radio data, not widgets, so the group's anchor is enough to ask about any pot in it.
// With nothing selected the group reports NULL, which matches no pot.
bool IsCurrent(Widget anchor, Pot* pot) {
  return anchor && XawToggleGetCurrent(anchor) == static_cast<XtPointer>(pot);
}

Colormap ColormapOf(CanvasWindow* win) {
  Colormap cmap = None;
  XtVaGetValues(win->paint, XtNcolormap, &cmap, nullptr);
  return cmap;
}

}  // namespace

// Accepts any widget, including NULL, and gives NULL for everything but a pot's toggle. PotCreate
// relies on that to tell a pot reference from a plain one.
Pot* PotOfToggle(Widget w) {
  if (!IsPotToggle(w)) return nullptr;
  XtPointer data = nullptr;
  XtVaGetValues(w, XtNradioData, &data, nullptr);
  return static_cast<Pot*>(data);
}

// Returns the full number of pots even when it exceeds max, and stores at most max of them.
// Callers use this to count with a NULL array first and then fetch into one of the right size.
int PotsOfWindow(CanvasWindow* win, Pot** out, int max) {
  if (!win || !win->rack) return 0;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(win->rack, XtNchildren, &children, XtNnumChildren, &count, nullptr);
  int n = 0;
  for (Cardinal i = 0; i < count; i++) {
    Widget form = children[i];
    // A pot removed inside a callback stays among the rack's children until Xt finishes the
    // destruction. Skipping it keeps the count right when several pots are removed in a row.
    if (form->core.being_destroyed) continue;
    WidgetList kids = nullptr;
    Cardinal kc = 0;
    XtVaGetValues(form, XtNchildren, &kids, XtNnumChildren, &kc, nullptr);
    if (kc < 1) continue;
    // The first child is the primary toggle, because PotCreate creates it before the secondary
    // one.
    Pot* pot = PotOfToggle(kids[0]);
    if (!pot) continue;
    if (out && n < max) out[n] = pot;
    n++;
  }
  return n;
}

// Takes over the pattern pixmap: the new pot frees it when destroyed, or it is freed here when it
// turns into a solid colour. Returns the form around the two toggles, or NULL when there is no
// window with a rack.
Widget PotCreate(Widget ref, Widget paint, Pixmap pattern, Pixel pixel) {
  PotSetup(paint ? paint : ref);
  Pot* refPot = PotOfToggle(ref);
  CanvasWindow* win = refPot ? refPot->window : potCurrentWindow;
  if (!win || !win->rack) return nullptr;
  Display* dpy = XtDisplay(win->rack);

  Pot* pot = reinterpret_cast<Pot*>(XtCalloc(1, sizeof(Pot)));
  pot->paint = paint;
  pot->window = win;
  int depth = 0;
  if (pattern != None) {
    DrawableGeometry(dpy, pattern, &pot->patternWidth, &pot->patternHeight, &depth);
    // A pattern of one pixel is just a colour, so its pixel is read out and the pot becomes a
    // solid one. If the image cannot be fetched, the pixel passed in is used.
    if (pot->patternWidth == 1 && pot->patternHeight == 1) {
      XImage* im = XGetImage(dpy, pattern, 0, 0, 1, 1, AllPlanes, ZPixmap);
      pixel = im ? XGetPixel(im, 0, 0) : pixel;
      if (im) XDestroyImage(im);
      XFreePixmap(dpy, pattern);
      pattern = None;
      pot->patternWidth = pot->patternHeight = 0;
    }
  }
  // A solid pot has no pixmap to give the depth, so the swatch takes that of the form or rack it
  // will be shown in.
  if (pattern == None) {
    Widget d = refPot ? XtParent(ref) : (ref ? ref : win->rack);
    depth = d->core.depth;
  }
  pot->pattern = pattern;
  pot->pixel = pixel;
  pot->swatch = SwatchOf(dpy, pattern, pot->patternWidth, pot->patternHeight, depth, pixel);

  // The sizes a solid pot's toggles derive from are those of its swatch.
  int w = pattern != None ? pot->patternWidth : potSwatchSize;
  int h = pattern != None ? pot->patternHeight : potSwatchSize;
  // Sizes outside 12 to 128 fall back to 12 and are not clamped to the nearer limit: a pattern 200
  // wide gives w = 12 and a primary toggle 16 wide, while one 128 wide gives 132.
  if (w < 12 || w > 128) w = 12;
  if (h < 12 || h > 128) h = 12;

  const char* name = pattern != None ? "pattern" : "solid";
  Widget form = XtVaCreateManagedWidget("dualToggle", formWidgetClass, win->rack, XtNleft,
                                        XawChainLeft, XtNdefaultDistance, 0, XtNborderWidth, 0,
                                        XtNwidth, 8, XtNheight, 8, nullptr);
  Widget primary =
      XtVaCreateManagedWidget(name, toggleWidgetClass, form, XtNbitmap, pot->swatch, XtNradioGroup,
                              win->primaryAnchor, XtNwidth, w + 4, XtNtranslations, potTranslations,
                              XtNradioData, pot, XtNborderColor, pixel, nullptr);
  Widget secondary =
      XtVaCreateManagedWidget(name, toggleWidgetClass, form, XtNbitmap, pot->swatch, XtNradioGroup,
                              win->secondaryAnchor, XtNheight, h + 2, XtNtranslations,
                              potTranslations, XtNradioData, pot, XtNborderColor, pixel, nullptr);
  // The first pot is created with a NULL radio group and then becomes the anchor that later
  // toggles join. Setting the anchors only after creation keeps the two groups separate.
  if (!win->primaryAnchor) win->primaryAnchor = primary;
  if (!win->secondaryAnchor) win->secondaryAnchor = secondary;
  pot->primaryToggle = primary;
  pot->secondaryToggle = secondary;
  XtAddCallback(primary, XtNcallback, potToggleCallback, pot);
  XtAddCallback(secondary, XtNcallback, potToggleCallback, pot);
  // Each toggle gets its own copy of the menu, since the edit, remove and scrape entries need that
  // toggle as closure. Separator and help keep a NULL closure.
  for (Widget t : {primary, secondary}) {
    MenuItem items[POT_POPUP_COUNT];
    memcpy(items, potPopupItems, sizeof items);
    for (int i = 1; i <= 3; i++) items[i].closure = t;
    MenuAttachPopup(t, POT_POPUP_COUNT, items);
  }
  // Registered on one toggle only, because both share the Pot and it must be freed once.
  XtAddCallback(secondary, XtNdestroyCallback, potDestroyCallback, pot);
  return form;
}

// The toggle as reference lets PotCreate find the window through the pot, so potCurrentWindow need
// not be set here.
Widget PotCreateBeside(Pot* pot, Pixmap pattern, Pixel pixel) {
  return PotCreate(pot->secondaryToggle, pot->paint, pattern, pixel);
}

// The primary group sets the fill resources and the secondary the line resources. The fill rule
// goes in the same call as the colour or pattern it belongs to: 0 for solid, 1 for a pattern.
void PotApply(Pot* pot, Boolean primary) {
  Widget paint = pot->paint;
  if (!paint) return;
  if (pot->pattern == None) {
    if (primary)
      XtVaSetValues(paint, XtNforeground, pot->pixel, XtNfillRule, 0, nullptr);
    else
      XtVaSetValues(paint, XtNlineForeground, pot->pixel, XtNlineFillRule, 0, nullptr);
  } else {
    if (primary)
      XtVaSetValues(paint, XtNpattern, pot->pattern, XtNfillRule, 1, nullptr);
    else
      XtVaSetValues(paint, XtNlinePattern, pot->pattern, XtNlineFillRule, 1, nullptr);
  }
}

void potToggleCallback(Widget toggle, XtPointer closure, XtPointer) {
  Pot* pot = static_cast<Pot*>(closure);
  Boolean set = False;
  XtVaGetValues(toggle, XtNstate, &set, nullptr);
  // The callback also runs for the toggle that is being switched off, and that one must not apply
  // its colour.
  if (!set) return;
  // The group is the pot's own toggle's, not found through the anchors,
  // which move when the first pot goes.
  PotApply(pot, toggle == pot->primaryToggle);
}

// Frees what the pot owns. The swatch goes separately only if it is not the pattern itself.
void potDestroyCallback(Widget toggle, XtPointer closure, XtPointer) {
  Pot* pot = static_cast<Pot*>(closure);
  Display* dpy = XtDisplay(toggle);
  if (pot->swatch != None && pot->swatch != pot->pattern) XFreePixmap(dpy, pot->swatch);
  if (pot->pattern != None) XFreePixmap(dpy, pot->pattern);
  XtFree(reinterpret_cast<char*>(pot));
}

// Shows a new swatch on both toggles and applies the changed pot again where it is selected. The
// pot's pixel and pattern must be updated before the call, as the callback it triggers reads them.
// The old swatch must be freed only afterwards.
void PotRefreshToggles(Pot* pot, Pixmap swatch) {
  CanvasWindow* win = pot->window;
  bool inPrimary = IsCurrent(win->primaryAnchor, pot);
  bool inSecondary = IsCurrent(win->secondaryAnchor, pot);
  // Setting a toggle that is already set does nothing in Xaw. Unsetting it first makes the later
  // XawToggleSetCurrent run the callback, which passes the new colour or pattern to the Paint
  // widget.
  if (inPrimary) XawToggleUnsetCurrent(win->primaryAnchor);
  if (inSecondary) XawToggleUnsetCurrent(win->secondaryAnchor);
  Dimension width = 0;
  XtVaGetValues(pot->primaryToggle, XtNwidth, &width, nullptr);
  XtVaSetValues(pot->primaryToggle, XtNbitmap, swatch, XtNborderColor, pot->pixel, nullptr);
  // A new bitmap makes the toggle compute its size afresh, so the width saved above is put back.
  XtVaSetValues(pot->primaryToggle, XtNwidth, width, nullptr);
  XtVaSetValues(pot->secondaryToggle, XtNbitmap, swatch, XtNborderColor, pot->pixel, nullptr);
  if (inPrimary) XawToggleSetCurrent(win->primaryAnchor, pot);
  if (inSecondary) XawToggleSetCurrent(win->secondaryAnchor, pot);
}

void PotReplacePattern(Pot* pot, Pixmap pixmap) {
  if (pixmap == None) return;
  Display* dpy = XtDisplay(pot->primaryToggle);
  int depth = 0;
  DrawableGeometry(dpy, pixmap, &pot->patternWidth, &pot->patternHeight, &depth);
  // None when swatch and pattern are one pixmap, so that it is freed just once below, as
  // oldPattern.
  Pixmap oldSwatch = pot->swatch != pot->pattern ? pot->swatch : None;
  Pixmap oldPattern = pot->pattern;
  pot->pattern = pixmap;
  Pixmap swatch = SwatchOf(dpy, pixmap, pot->patternWidth, pot->patternHeight, depth, pot->pixel);
  PotRefreshToggles(pot, swatch);
  pot->swatch = swatch;
  // Freed last: until PotRefreshToggles returns, the toggles and the Paint widget still refer to
  // the old pixmaps.
  if (oldSwatch != None) XFreePixmap(dpy, oldSwatch);
  if (oldPattern != None && oldPattern != pixmap) XFreePixmap(dpy, oldPattern);
}

void editPattern(Widget w, XEvent*, String*, Cardinal*) {
  Pot* pot = PotOfToggle(w);
  if (!pot) return;
  if (pot->pattern != None) {
    PatternEditorOpen(pot->window->paint, pot->pattern, w);
    return;
  }
  ColorPalette* palette = pot->window->palette;
  // With fixed cells and indexed pixels, the dialog is not opened for a solid pot.
  if (palette && palette->fixedCells && palette->indexedPixels) return;
  // The window stays busy while the dialog is open; potColorDoneCallback ends that.
  BusyShell(pot->window->paint, True);
  ColorEditDialogOpen(pot->window->paint, pot->pixel, palette, True, potColorDoneCallback, pot);
}

void potEditCallback(Widget, XtPointer toggle, XtPointer) {
  editPattern(static_cast<Widget>(toggle), nullptr, nullptr, nullptr);
}

// A NULL colour changes nothing, but the busy state set by editPattern is still ended.
void potColorDoneCallback(Widget paint, XtPointer closure, XColor* color) {
  Pot* pot = static_cast<Pot*>(closure);
  ColorPalette* palette = pot->window->palette;
  if (color && palette) {
    if (PaletteStoreColor(palette, pot->pixel, color)) {
      // The cell itself changed: the pot and the picture show it already.
    } else if (!palette->indexedPixels) {
      // No cell could be changed, so the pot moves to the pixel of the new colour and needs a new
      // swatch. What is already painted keeps the old pixel.
      Display* dpy = XtDisplay(paint);
      pot->pixel = PalettePixelOf(palette, color);
      Pixmap old = pot->swatch;
      Pixmap swatch =
          SwatchOf(dpy, None, 0, 0, XtParent(pot->primaryToggle)->core.depth, pot->pixel);
      PotRefreshToggles(pot, swatch);
      pot->swatch = swatch;
      if (old != None && old != pot->pattern) XFreePixmap(dpy, old);
    }
  }
  BusyShell(pot->window->paint, False);
}

void potRemoveCallback(Widget, XtPointer closure, XtPointer) {
  Widget toggle = static_cast<Widget>(closure);
  Pot* pot = PotOfToggle(toggle);
  if (!pot) return;
  CanvasWindow* win = pot->window;
  // Two entries are enough: they show whether this is the last pot, and at least one of them is a
  // different pot that can take over as anchor.
  Pot* pots[2];
  if (PotsOfWindow(win, pots, 2) <= 1) {
    AlertPrintf(WidgetShellOf(win->paint), "You must have at least one entry");
    return;
  }
  // The selection has to be read and cleared while the anchors still point at the old toggles.
  bool inPrimary = IsCurrent(win->primaryAnchor, pot);
  bool inSecondary = IsCurrent(win->secondaryAnchor, pot);
  if (inPrimary) XawToggleUnsetCurrent(win->primaryAnchor);
  if (inSecondary) XawToggleUnsetCurrent(win->secondaryAnchor);
  // Moves an anchor off the pot before it is destroyed. With pots A, B and C and A as anchor,
  // removing A makes B the anchor, while removing C leaves A in place.
  if (win->primaryAnchor == pot->primaryToggle || win->secondaryAnchor == pot->secondaryToggle) {
    Pot* other = pots[0] != pot ? pots[0] : pots[1];
    if (win->primaryAnchor == pot->primaryToggle) win->primaryAnchor = other->primaryToggle;
    if (win->secondaryAnchor == pot->secondaryToggle) win->secondaryAnchor = other->secondaryToggle;
  }
  Widget anchorP = win->primaryAnchor, anchorS = win->secondaryAnchor;
  XtDestroyWidget(XtParent(pot->primaryToggle));
  // A group that lost its selection falls back to its anchor's pot, and this also applies that pot
  // to the Paint widget. If another pot was selected, the selection stays as it is.
  if (inPrimary) {
    XtPointer data = nullptr;
    XtVaGetValues(anchorP, XtNradioData, &data, nullptr);
    XawToggleSetCurrent(anchorP, data);
  }
  if (inSecondary) {
    XtPointer data = nullptr;
    XtVaGetValues(anchorS, XtNradioData, &data, nullptr);
    XawToggleSetCurrent(anchorS, data);
  }
}

void potScrapeCallback(Widget item, XtPointer closure, XtPointer) {
  Pot* pot = PotOfToggle(static_cast<Widget>(closure));
  if (!pot) return;
  CanvasWindow* win = pot->window;
  // Keeps the first two pots and removes the rest: with five pots, entries 2, 3 and 4 go. The list
  // is taken before the first removal, so the indices do not shift.
  int count = PotsOfWindow(win, nullptr, 0);
  if (count <= 2) return;
  std::vector<Pot*> pots(static_cast<size_t>(count));
  PotsOfWindow(win, pots.data(), count);
  for (int i = 2; i < count; i++)
    potRemoveCallback(item, pots[static_cast<size_t>(i)]->primaryToggle, nullptr);
}

// Selects the solid pot with this pixel in the primary group, or adds one if there is none.
// Pattern pots are skipped, since their pixel is not what they paint.
void PotSelectPixel(CanvasWindow* win, Pixel pixel) {
  int count = PotsOfWindow(win, nullptr, 0);
  std::vector<Pot*> pots(static_cast<size_t>(count));
  PotsOfWindow(win, pots.data(), count);
  for (Pot* p : pots) {
    if (p->pattern == None && p->pixel == pixel) {
      XawToggleSetCurrent(win->primaryAnchor, p);
      return;
    }
  }
  CanvasWindow* keep = potCurrentWindow;
  // The rack is not a pot toggle, so PotCreate takes the window from potCurrentWindow. The former
  // value is restored afterwards.
  potCurrentWindow = win;
  Widget form = PotCreate(win->rack, win->paint, None, pixel);
  potCurrentWindow = keep;
  if (!form) return;
  Pot* made = PotOfToggle(reinterpret_cast<CompositeWidget>(form)->composite.children[0]);
  if (made) XawToggleSetCurrent(win->primaryAnchor, made);
}

void addSolidCallback(Widget, XtPointer closure, XtPointer) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  Pixel bg = 0;
  XtVaGetValues(win->paint, XtNbackground, &bg, nullptr);
  BusyShell(win->paint, True);
  // The dialog starts from the canvas's background colour. The window stays busy until
  // addSolidDoneCallback runs.
  ColorEditDialogOpen(win->paint, bg, win->palette, False, addSolidDoneCallback, win);
}

void addSolidDoneCallback(Widget, XtPointer closure, XColor* color) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  // Ends the busy state before the early return, so that a dialog closed without a colour also
  // releases the window.
  BusyShell(win->paint, False);
  if (!color || !win->palette) return;
  Pixel pixel = PalettePixelOf(win->palette, color);
  CanvasWindow* keep = potCurrentWindow;
  potCurrentWindow = win;
  PotCreate(win->rack, win->paint, None, pixel);
  potCurrentWindow = keep;
}

void addPatternCallback(Widget, XtPointer window, XtPointer) {
  // A rack without pots has nothing to add beside.
  CanvasWindow* win = static_cast<CanvasWindow*>(window);
  if (win && win->primaryAnchor) PatternEditorOpen(win->paint, None, win->primaryAnchor);
}

void lookupCallback(Widget, XtPointer closure, XtPointer) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  Pixel pixel = 0;
  Colormap cmap = None;
  if (!ScreenPickPixel(win->paint, &pixel, &cmap)) return;
  Colormap own = ColormapOf(win);
  // A pixel number has meaning only in its own colormap. One picked under another colormap is
  // turned into RGB there, then matched in this window's palette, and allocated if no match is
  // found.
  if (cmap != own) {
    XColor color;
    color.pixel = pixel;
    XQueryColor(XtDisplay(win->paint), cmap, &color);
    if (!win->palette) return;
    if (!PaletteMatchColor(win->palette, &color, &pixel))
      pixel = PalettePixelOf(win->palette, &color);
  }
  PotSelectPixel(win, pixel);
}

// Adds pots for the list's colours and patterns to those already in the rack. Duplicates are
// dropped within the list only, not against existing pots.
void PotsCreateFromList(CanvasWindow* win, RcContents* rc) {
  if (!win || !rc) return;
  Display* dpy = XtDisplay(win->paint);
  Colormap cmap = ColormapOf(win);
  // The same record may serve several windows, and pixels depend on the window's palette, so
  // results of an earlier run are replaced.
  XtFree(rc->solidMarks);
  XtFree(reinterpret_cast<char*>(rc->solidPixels));
  size_t n = rc->solidCount > 0 ? static_cast<size_t>(rc->solidCount) : 0;
  rc->solidMarks = XtCalloc(static_cast<Cardinal>(n ? n : 1), 1);
  rc->solidPixels =
      reinterpret_cast<Pixel*>(XtCalloc(static_cast<Cardinal>(n ? n : 1), sizeof(Pixel)));
  // The pixels that already got a pot, so that a long palette is not
  // compared with itself entry by entry.
  std::unordered_set<Pixel> potPixels;
  potPixels.reserve(n);
  for (size_t i = 0; i < n; i++) {
    XColor exact, screen;
    const char* name = rc->solidNames[i];
    // A name that neither call can resolve leaves its mark at 0 and gets no pot. XParseColor also
    // accepts numeric forms such as #ff0000.
    if (!XLookupColor(dpy, cmap, name, &exact, &screen) && !XParseColor(dpy, cmap, name, &exact))
      continue;
    Pixel pixel = win->palette ? PalettePixelOf(win->palette, &exact) : 0;
    rc->solidPixels[i] = pixel;
    // Only the first entry with a given pixel is marked. If "red" and "#ff0000" yield the same
    // pixel, the second gets no pot.
    rc->solidMarks[i] = potPixels.insert(pixel).second;
  }
  potCurrentWindow = win;
  for (size_t i = 0; i < n; i++)
    if (rc->solidMarks[i]) PotCreate(win->rack, win->paint, None, rc->solidPixels[i]);
  for (int i = 0; i < rc->patternCount; i++) {
    RasterImage* image = rc->patternImages[i];
    if (!image) continue;
    // The conversion uses up one reference when it succeeds, and the failure branch releases it by
    // hand. The extra one keeps the list's own image alive either way.
    image->references++;
    Pixmap pixmap = None;
    if (!ImageToColormapPixmap(image, win->paint, &pixmap, cmap)) {
      ImageRelease(image);
      continue;
    }
    PotCreate(win->rack, win->paint, pixmap, 0);
  }
}

// Selecting the first pot also runs its callback, so the canvas starts with that fill. The
// secondary group is left without a selection.
void CanvasPotsCreate(CanvasWindow* win) {
  PotsCreateFromList(win, RcCurrent());
  if (win->primaryAnchor) {
    XtPointer first = nullptr;
    XtVaGetValues(win->primaryAnchor, XtNradioData, &first, nullptr);
    XawToggleSetCurrent(win->primaryAnchor, first);
  }
}

void saveConfigMenuCallback(Widget, XtPointer closure, XtPointer) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  FileBrowserPopup(win->paint, FILE_BROWSER_SAVE_FILE, "mypalette",
                   static_cast<FileBrowserPlainProc>(potsSaveFileCallback), win);
}

void loadConfigMenuCallback(Widget, XtPointer closure, XtPointer) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  FileBrowserPopup(win->paint, FILE_BROWSER_LOAD_FILE, ".Dorvrc",
                   static_cast<FileBrowserPlainProc>(potsLoadFileCallback), win);
}

void potsSaveFileCallback(Widget, XtPointer closure, char* path) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  Widget paint = win->paint;
  int count = PotsOfWindow(win, nullptr, 0);
  if (count == 0) {
    AlertPrintf(paint, "No pots to save");
    return;
  }
  BusyShell(paint, True);
  std::vector<Pot*> pots(static_cast<size_t>(count));
  PotsOfWindow(win, pots.data(), count);
  Display* dpy = XtDisplay(paint);
  Colormap cmap = None;
  XtVaGetValues(WidgetShellOf(paint), XtNcolormap, &cmap, nullptr);
  std::vector<PaletteEntry> entries(static_cast<size_t>(count));
  bool good = true;
  for (int i = 0; i < count; i++) {
    Pot* pot = pots[static_cast<size_t>(i)];
    PaletteEntry& e = entries[static_cast<size_t>(i)];
    // A NULL pattern marks the entry as a solid colour; the RGB values are then read from the
    // server, since a pixel number would mean nothing in a file.
    e.pattern = nullptr;
    e.red = e.green = e.blue = 0;
    if (pot->pattern == None) {
      XColor c;
      c.pixel = pot->pixel;
      XQueryColor(dpy, cmap, &c);
      e.red = c.red;
      e.green = c.green;
      e.blue = c.blue;
    } else {
      e.pattern = ImageFromPixmap(paint, pot->pattern, cmap);
      if (!e.pattern) good = false;
    }
  }
  // A pattern that cannot be read back would write a palette that loses a
  // pot without a word: refuse the whole file instead.
  int err = good ? PaletteFileWrite(path, entries.data(), count) : ENOMEM;
  // The images were made for this call only, so they are released whether or not the file was
  // written.
  for (PaletteEntry& e : entries)
    if (e.pattern) ImageRelease(e.pattern);
  if (err) AlertPrintf(paint, "Unable to open file '%s' for writing", path);
  BusyShell(paint, False);
}

void potsLoadFileCallback(Widget, XtPointer closure, char* path) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  RcContents* rc = RcLoadFile(path);
  if (!rc) {
    AlertPrintf(win->paint, "Unable to open file %s", path);
    return;
  }
  PotsCreateFromList(win, rc);
  // The pots hold their own pixels and pixmaps by now, so the record can go.
  RcDispose(rc);
}

namespace {

// The pattern editor, on the floor below, hands its pattern to the rack
// through its link.
[[maybe_unused]] const bool linkedBelow = [] {
  PatternEditorLink& link = patternEditorLink;
  link.potOfToggle = PotOfToggle;
  link.windowOfPot = [](Pot* pot) { return pot->window; };
  link.primaryAnchorOf = [](CanvasWindow* window) { return window->primaryAnchor; };
  link.potCreateBeside = PotCreateBeside;
  link.potReplacePattern = PotReplacePattern;
  return true;
}();

}  // namespace
