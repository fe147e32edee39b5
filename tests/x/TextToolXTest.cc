// The text tool through real pointer and key input: typed text against
// XDrawString on a plain pixmap with the same font, Return and BackSpace,
// the erase floor after a font change, the blinking caret, and pastes of
// the PRIMARY selection from another client.
#include <X11/Xatom.h>

#include <string>

#include "ShapeFixture.h"
#include "paint/PaintList.h"
#include "tools/Text.h"
#include "tools/ToolSupport.h"
#include "tools/Toolbox.h"

using namespace shapetest;

namespace {

// The text tests hand this pair to Make through MakeText. The font change test further down builds
// a pair of its own, because there the paint list has to attach the tool.
const ToolPair kText{TextToolAttach, TextToolDetach};

// A selection owner on its own connection, answering requests for STRING
// with the reply it was told to give.
struct Owner {
  Display* d = nullptr;
  Window w = None;
  std::string text;
  Atom type = XA_STRING;
  // Serve writes the text as bytes when this is 8 and as 32-bit items for any other value.
  int format = 8;
  bool refuse = false;
  // Counts the requests answered, refusals included. The paste tests wait on it and then check its
  // value.
  int served = 0;

  // The separate connection makes the tool's paste a real exchange between two clients. The window
  // is not mapped; it exists to own PRIMARY. XSync makes sure the server has recorded the
  // ownership before the test presses the paste button.
  Owner() {
    d = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XA_PRIMARY, w, CurrentTime);
    XSync(d, False);
  }
  ~Owner() { XCloseDisplay(d); }
  // Answers the requests that have arrived and returns without blocking. Owner and tool run in the
  // same thread, so a test has to call this again and again while it pumps the tool's events; a
  // blocking wait here would stop the tool from sending its request.
  void Serve() {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionRequest) continue;
      XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent n{};
      n.type = SelectionNotify;
      n.display = d;
      n.requestor = r.requestor;
      n.selection = r.selection;
      n.target = r.target;
      n.time = r.time;
      // None tells the requestor that the conversion failed. It stays that way for a refusal or
      // for a target other than STRING, so those requests are still answered.
      n.property = None;
      if (!refuse && r.target == XA_STRING) {
        // A requestor may leave the property as None; by the selection convention the target atom
        // then names the property.
        Atom prop = r.property != None ? r.property : r.target;
        if (format == 8) {
          XChangeProperty(d, r.requestor, prop, type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
        } else {
          // Xlib takes format 32 data as an array of long, whatever the size of long, so each
          // character is widened to one item. "w%s%n" becomes five items.
          std::vector<long> v(text.begin(), text.end());
          XChangeProperty(d, r.requestor, prop, type, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(v.data()),
                          static_cast<int>(v.size()));
        }
        // Set after the property is written: the notice tells the requestor that the data can be
        // read.
        n.property = prop;
      }
      // With an event mask of 0 the event goes to the client that created the requestor window.
      // The flush sends it at once, as this connection may see no further call for a while.
      XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
      XFlush(d);
      served++;
    }
  }
};

struct TextTool : ShapeFixture {
  XFontStruct* font = nullptr;
  int top = 0, lh = 0;  // the first line's top and the line height of a click at y

  TextToolState* St() { return static_cast<TextToolState*>(state); }
  // Make comes first, because the font is read from its widget and the focus can be set only on a
  // viewable window. The model's GC gets the widget's font, so both sides draw the same glyphs. A
  // failed ASSERT leaves this function but not the test that called it.
  void MakeText(int z = 1, bool busy = false) {
    Make(kText, z, 0, busy);
    XtVaGetValues(s->paint, XtNfont, &font, nullptr);
    ASSERT_NE(font, nullptr);
    XSetFont(D(), modelGC, font->fid);
    lh = font->ascent + font->descent;
    // Keys go to the canvas whatever the pointer does.
    XSetInputFocus(D(), s->window(), RevertToPointerRoot, CurrentTime);
    Pump();
  }
  // A click centres the first line on the pointer. With a line height of 13, a click at y 20 gives
  // top 20 - 6 = 14. The line height must be known before, so MakeText has to run first.
  void ClickAt(int x, int y) {
    Click(x, y);
    top = y - lh / 2;
  }
  void Type(const std::string& t) {
    dorvtest::TypeText(D(), t);
    Pump();
  }
  void Key(const char* sym, int times = 1) {
    for (int i = 0; i < times; i++) dorvtest::TypeKey(D(), sym);
    Pump();
  }
  void ResetModel() {
    GC g = Pen(kWhite);
    XFillRectangle(D(), model, g, 0, 0, kW, kH);
  }
  // Line n (from 0) of text at x as XDrawString puts it, in the model's font.
  void ModelLine(int x, int n, const std::string& t, XFontStruct* f = nullptr) {
    if (!f) f = font;
    XSetFont(D(), modelGC, f->fid);
    XDrawString(D(), model, modelGC, x, top + n * (lh + 2) + f->ascent, t.data(),
                static_cast<int>(t.size()));
    XSetFont(D(), modelGC, font->fid);
  }
  int Width(const std::string& t) { return XTextWidth(font, t.data(), static_cast<int>(t.size())); }
  // The caret is drawn on the window and not in the picture, so a shown caret would count as a
  // difference in WindowMismatches.
  void HideCaret() {
    TextToolToggleCaret(St(), false);
    XSync(D(), False);
  }
};

TEST_F(TextTool, TypedTextMatchesXDrawStringAtEveryZoom) {
  for (int z : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "zoom " << z);
    MakeText(z);
    ClickAt(10, 20);
    EXPECT_TRUE(St()->typing);
    Type("ab\nc");
    ModelLine(10, 0, "ab");
    ModelLine(10, 1, "c");
    EXPECT_EQ(PictureMismatches(), 0);
    // Zoomed, the characters reach the window only through their cells.
    HideCaret();
    EXPECT_EQ(WindowMismatches(), 0);
    // currentX and currentY are picture coordinates, while caretX is a window coordinate; only the
    // latter grows with the zoom.
    EXPECT_EQ(St()->currentX, 10 + Width("c"));
    EXPECT_EQ(St()->currentY, top + lh + 2);
    EXPECT_EQ(St()->caretX, St()->windowLineStartX + Width("c") * z);
    // The Return is stored as a character too: a, b, newline, c.
    EXPECT_EQ(St()->length, 4u);
    Undo();
    EXPECT_TRUE(PictureIsStart()) << "one undo step takes the whole run";
    // Each round builds a new canvas, so the old one is taken down here. The framework calls
    // TearDown once more after the last round.
    TearDown();
  }
}

TEST_F(TextTool, DrawsWithTheCurrentRasterOperation) {
  MakeText(1, true);
  gcFunction = GXxor;
  ClickAt(10, 20);
  Type("xy");
  XSetFunction(D(), modelGC, GXxor);
  ModelLine(10, 0, "xy");
  EXPECT_EQ(PictureMismatches(), 0);
  HideCaret();
  EXPECT_EQ(WindowMismatches(), 0);
  Key("BackSpace", 2);
  EXPECT_TRUE(PictureIsStart()) << "BackSpace restores what was under the text";
}

// The run goes from "ab" and Return to "ab", "a", "ax" and then to nothing. The model cannot
// erase, so it is wiped and redrawn after each step that changes the text.
TEST_F(TextTool, BackSpaceAfterReturnAndAtTheStartOfTheRun) {
  MakeText();
  ClickAt(10, 20);
  Type("ab\n");
  Key("BackSpace");
  EXPECT_EQ(St()->currentX, 10 + Width("ab")) << "back at the end of the previous line";
  EXPECT_EQ(St()->currentY, top);
  EXPECT_EQ(St()->caretX, St()->windowLineStartX + Width("ab"));
  ModelLine(10, 0, "ab");
  EXPECT_EQ(PictureMismatches(), 0) << "nothing erased";
  Key("BackSpace");
  ResetModel();
  ModelLine(10, 0, "a");
  EXPECT_EQ(PictureMismatches(), 0);
  Type("x");
  ResetModel();
  ModelLine(10, 0, "ax");
  EXPECT_EQ(PictureMismatches(), 0);
  // Delete works like BackSpace; nothing goes before the click.
  Key("Delete", 5);
  // Two of the five Deletes take x and a; the other three find an empty run and must not move the
  // position left of 10.
  EXPECT_TRUE(PictureIsStart());
  EXPECT_EQ(St()->currentX, 10);
  EXPECT_EQ(St()->length, 0u);
  HideCaret();
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(TextTool, LongRunsGrowTheBuffer) {
  MakeText();
  ClickAt(0, 10);
  // Newlines draw nothing, so the picture stays as it was although the run goes far below the
  // canvas. The calls go straight to TextToolInsert, which takes '\b' as a BackSpace: 300 of them
  // climb back to the first line.
  std::string many(300, '\n');
  TextToolInsert(s->paint, St(), static_cast<int>(many.size()), many.data());
  EXPECT_EQ(St()->length, 300u);
  EXPECT_GE(St()->capacity, 305u);
  std::string back(300, '\b');
  TextToolInsert(s->paint, St(), static_cast<int>(back.size()), back.data());
  EXPECT_EQ(St()->currentY, top);
  EXPECT_EQ(St()->length, 0u);
  EXPECT_TRUE(PictureIsStart());
}

// The font change reaches the tool through the list of paint widgets, as
// from the font menu.
struct TextToolListed : TextTool {
  ToolOps* before = nullptr;
  void SetUp() override {
    before = activeToolOps;
    // Set before the canvas joins the paint list, so that the list attaches the text tool to it.
    activeToolOps = &textToolOps;
  }
  void TearDown() override {
    state = nullptr;  // the list detaches it when the widget goes
    TextTool::TearDown();
    activeToolOps = before;
  }
};

TEST_F(TextToolListed, AfterAFontChangeBackSpaceStopsAtTheOldText) {
  const ToolPair listed{[](Widget w) -> void* {
                          PaintListAdd(w);
                          return PaintListToolData(w);
                        },
                        [](Widget, void*) {}};
  Make(listed);
  // The list owns the tool's state from here on, so the fixture's own pair is emptied.
  tool = ToolPair{};
  ASSERT_NE(state, nullptr);
  XtVaGetValues(s->paint, XtNfont, &font, nullptr);
  lh = font->ascent + font->descent;
  XSetInputFocus(D(), s->window(), RevertToPointerRoot, CurrentTime);
  XFontStruct* big = XLoadQueryFont(D(), "-misc-fixed-medium-r-normal--20-*-*-*-*-*-iso8859-1");
  // The fallback may have the same size as the font in use; the checks still hold, since they use
  // the metrics of whichever font was loaded.
  if (!big) big = XLoadQueryFont(D(), "fixed");
  ASSERT_NE(big, nullptr);
  ClickAt(10, 20);
  Type("ab");
  XtVaSetValues(s->paint, XtNfont, big, nullptr);
  TextToolRefreshFont(s->paint);
  EXPECT_EQ(St()->lineHeight, big->ascent + big->descent);
  // The floor is the length of the run at the font change, here the two characters of "ab".
  EXPECT_EQ(St()->eraseFloor, 2);
  Type("c");
  // The first BackSpace takes c, which brings the length to 2; the other two meet the floor and
  // change nothing.
  Key("BackSpace", 3);
  ModelLine(10, 0, "ab");
  EXPECT_EQ(PictureMismatches(), 0) << "only the text of the new font went";
  // The canvas must go before the font is freed, since the widget and the tool still refer to it.
  s.reset();
  XFreeFont(D(), big);
}

TEST_F(TextTool, CaretBlinksAndLeavesNoTrace) {
  MakeText(2);
  ClickAt(30, 30);
  EXPECT_NE(St()->blinkTimer, 0u);
  ASSERT_TRUE(PumpUntil([&] { return St()->caretShown; }));
  EXPECT_GT(WindowDifferences(), 0) << "the caret shows on the window";
  EXPECT_TRUE(PictureIsStart()) << "but never in the picture";
  ASSERT_TRUE(PumpUntil([&] { return !St()->caretShown; }));
  EXPECT_EQ(WindowMismatches(), 0);
  Type("hi");
  ASSERT_TRUE(PumpUntil([&] { return St()->caretShown; }));
  // The wait above makes sure the caret is on the window when the tool goes. St() must not be used
  // after this.
  Detach();  // hides it
  ModelLine(30, 0, "hi");
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

// The run lives in the picture of its checkpoint: undoing it ends the run.
TEST_F(TextTool, UndoingTheRunEndsItAndTakesTheCaret) {
  // Without redo the picture is back at its start; with redo it shows "ab" again. The run must be
  // over in both cases, so the picture at this point is the reference for the later checks.
  for (bool redo : {false, true}) {
    SCOPED_TRACE(redo);
    MakeText();
    ClickAt(20, 30);
    Type("ab");
    ASSERT_TRUE(PumpUntil([&] { return St()->caretShown; }));
    Undo();
    if (redo) {
      UndoReapply(s->paint);
      Pump();
    }
    EXPECT_EQ(St()->blinkTimer, 0u) << "the caret stops blinking";
    EXPECT_FALSE(St()->caretShown);
    Pixels now = Picture();
    EXPECT_EQ(WindowMismatches(), 0) << "and the caret is gone";
    Type("c");
    EXPECT_EQ(Picture().v, now.v) << "keys after it draw nothing";
    EXPECT_EQ(WindowMismatches(), 0);
    ClickAt(20, 30);
    Type("d");
    HideCaret();
    Undo();
    EXPECT_EQ(Picture().v, now.v) << "a new click starts a new step";
    TearDown();
  }
}

TEST_F(TextTool, PressesWhileAnotherButtonIsDownAndKeysBeforeAClickDoNothing) {
  MakeText();
  Type("q");
  EXPECT_TRUE(PictureIsStart());
  Move(10, 20);
  // Button 3 goes down first, so the press of button 1 must not start a run.
  Down(3);
  Down(1);
  Up(1);
  Up(3);
  EXPECT_FALSE(St()->typing);
  Type("q");
  EXPECT_TRUE(PictureIsStart());
  EXPECT_EQ(St()->blinkTimer, 0u);
}

TEST_F(TextTool, PasteOfThePrimarySelection) {
  struct Case {
    const char* name;
    Atom type;
    int format;
    bool refuse;
    bool inserted;
  } cases[] = {
      {"string", XA_STRING, 8, false, true},
      {"another type", XA_INTEGER, 8, false, false},
      {"32-bit items", XA_STRING, 32, false, false},
      {"refused", XA_STRING, 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeText();
    Owner owner;
    owner.text = "w%s%n";  // text, never a format
    owner.type = c.type;
    owner.format = c.format;
    owner.refuse = c.refuse;
    ClickAt(10, 20);
    Move(10, 20);
    Down(2);
    Up(2);
    ASSERT_TRUE(PumpUntil([&] {
      owner.Serve();
      return owner.served > 0;
    }));
    // The reply is on its way once served: wait for the text when it is
    // to come, else give the reply a few rounds to show it brings none.
    if (c.inserted)
      EXPECT_TRUE(PumpUntil([&] { return St()->length == owner.text.size(); }));
    else
      for (int i = 0; i < 5; i++) Pump();
    if (c.inserted) ModelLine(10, 0, owner.text);
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(St()->length, c.inserted ? owner.text.size() : 0u);
    EXPECT_EQ(owner.served, 1) << "one request per press";
    Type("k");
    int after = c.inserted ? Width(owner.text) : 0;
    EXPECT_EQ(St()->currentX, 10 + after + Width("k")) << "typing goes on after the paste";
    TearDown();
  }
}

TEST_F(TextTool, PasteReplyAfterTheToolWentIsDropped) {
  MakeText();
  Owner owner;
  owner.text = "late";
  ClickAt(10, 20);
  Move(10, 20);
  Down(2);
  Up(2);
  // The request is already on its way, so the reply comes when the tool's state is gone but the
  // canvas still exists.
  Detach();
  ASSERT_TRUE(PumpUntil([&] {
    owner.Serve();
    return owner.served > 0;
  }));
  for (int i = 0; i < 5; i++) Pump();
  EXPECT_TRUE(PictureIsStart());
}

}  // namespace

// A run far past the picture's right edge (and a line under it) is drawn
// only where it lands on the picture, and BackSpace walks back over every
// character to the exact place.
TEST_F(TextTool, LongRunPastTheEdgeIsMeasuredNotDrawn) {
  MakeText();
  ClickAt(10, 20);
  const size_t runLength = 200000;
  std::string run(runLength, 'x');
  std::string text = run + "\nab";
  TextToolInsert(s->paint, St(), static_cast<int>(text.size()), text.data());
  HideCaret();
  Pump();
  // Enough of the run to cross the picture, as XDrawString draws it.
  size_t shown = static_cast<size_t>(kW / std::max(1, Width("x"))) + 2;
  ModelLine(10, 0, run.substr(0, shown));
  ModelLine(10, 1, "ab");
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(St()->length, text.size());
  EXPECT_EQ(St()->currentX, 10 + Width("ab"));

  // Back over "ab", the newline and all but two of the run.
  std::string back(2 + 1 + runLength - 2, '\b');
  TextToolInsert(s->paint, St(), static_cast<int>(back.size()), back.data());
  HideCaret();
  Pump();
  EXPECT_EQ(St()->currentX, 10 + Width("xx"));
  EXPECT_EQ(St()->currentY, top);
  ResetModel();
  ModelLine(10, 0, "xx");
  EXPECT_EQ(PictureMismatches(), 0);
}
