// The pot rack on a real server: pots from a configuration, what each
// toggle sets on the Paint widget, removing and scraping pots with the
// anchors moving, swatches, and palette files written and read back.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PaintTestShell.h"

#include <X11/Xaw/Box.h>
#include <X11/Xaw/Toggle.h>

#include "app/Busy.h"
#include "canvas/Canvas.h"
#include "canvas/PotRack.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "rc/Rc.h"

using namespace painttest;

namespace {

// Reads in binary so that a byte-for-byte comparison is possible. A file that can't be opened
// gives an empty string, not an error, so a failed save shows up as a mismatch in the caller's
// comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A window record with a Paint widget and a rack, as the canvas builds it.
struct Rack {
  std::unique_ptr<Shell> s;
  CanvasWindow win{};
  explicit Rack() {
    // The Paint shell is built here but not realized until the palette and the rack below exist.
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 20), A(XtNdrawHeight, 20)});
    Widget top = s->top;
    // The rack needs a parent beside the Paint widget: a second shell.
    rackShell = XtAppCreateShell("rackTest", "RackTest", topLevelShellWidgetClass, XtDisplay(top),
                                 nullptr, 0);
    win.paint = s->paint;
    Colormap cmap = None;
    XtVaGetValues(s->paint, XtNcolormap, &cmap, nullptr);
    // The lookup by widget and colormap may find nothing, and then the default map's palette is
    // used. The rack and PixelOf both need win.palette to be set before any pot is loaded.
    win.palette = PaletteOfWidget(s->paint, cmap);
    if (!win.palette) win.palette = PaletteDefaultMap(s->paint);
    win.rack = XtVaCreateManagedWidget("patternRack", boxWidgetClass, rackShell, nullptr);
    s->Realize();
    XtRealizeWidget(rackShell);
    Pump();
  }
  // The body runs before the members are destroyed, so the rack and its toggles go while win and
  // the Paint shell still exist. Pump then handles the events that the destruction left.
  ~Rack() {
    XtDestroyWidget(rackShell);
    Pump();
  }
  // Takes a snapshot of the pots in rack order: a first call with no buffer gives the count, a
  // second fills a vector of that size. Removing or scraping pots makes an earlier snapshot stale,
  // which is why the tests call this again after each such step.
  std::vector<Pot*> Pots() {
    Pump();
    int n = PotsOfWindow(&win, nullptr, 0);
    std::vector<Pot*> v(static_cast<size_t>(n));
    PotsOfWindow(&win, v.data(), n);
    return v;
  }
  PaintPart& P() { return s->pw()->paint; }
  Widget rackShell = nullptr;
};

// Gives each test a temporary directory of its own, so palette files from one test can't be seen
// by another.
struct PotRackFixture : testing::Test {
  std::string dir;
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/dorv-potrack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller opens it by its path.
    std::ofstream(path) << text;
    return path;
  }
  // Loads by way of a real file, since the callback takes a path as its call data. The counter
  // gives in-0, in-1 and so on, so a second load in one test doesn't overwrite the first file.
  void Load(Rack& r, const std::string& text) {
    std::string path = Write("in-" + std::to_string(loads++), text);
    potsLoadFileCallback(r.s->paint, &r.win, const_cast<char*>(path.c_str()));
  }
  int loads = 0;
};

// Resolves the name through the window's own palette, so the result can be compared directly with
// a pot's pixel.
Pixel PixelOf(Rack& r, const char* name) {
  XColor c;
  EXPECT_TRUE(XParseColor(TheApp().dpy, r.win.palette->colormap, name, &c));
  return PalettePixelOf(r.win.palette, &c);
}

}  // namespace

TEST_F(PotRackFixture, DuplicateColoursGiveOnePotAndUnknownNamesNone) {
  Rack r;
  // Five lines leave two pots: the second red and #ff0000 come to the pixel of the first, the
  // unknown name is skipped without ending the load, and blue follows.
  Load(r, "solid red\nsolid red\nsolid #ff0000\nsolid nosuchcolourname\nsolid blue\n");
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  EXPECT_EQ(pots[0]->pixel, PixelOf(r, "red"));
  EXPECT_EQ(pots[1]->pixel, PixelOf(r, "blue"));
  // The anchors are the toggles of the first pot, one for each radio group.
  EXPECT_EQ(r.win.primaryAnchor, pots[0]->primaryToggle);
  EXPECT_EQ(r.win.secondaryAnchor, pots[0]->secondaryToggle);
}

TEST_F(PotRackFixture, EachToggleSetsItsOwnGroupEvenAfterTheAnchorMoves) {
  Rack r;
  Load(r,
       "solid red\nsolid #00ff00\nsolid blue\n"
       "pattern BeginData\nP1\n2 2\n1 0\n0 1\nEndData\n");
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 4u);

  // Xaw looks through the radio group of the given toggle for the one whose radio data equals the
  // pointer. The anchor therefore stands for its whole group, and the pot itself is the key.
  XawToggleSetCurrent(r.win.primaryAnchor, pots[1]);
  EXPECT_EQ(r.P().foreground, pots[1]->pixel);
  EXPECT_EQ(r.P().fillRule, 0);
  XawToggleSetCurrent(r.win.secondaryAnchor, pots[2]);
  EXPECT_EQ(r.P().lineForeground, pots[2]->pixel);
  EXPECT_EQ(r.P().lineFillRule, 0);
  EXPECT_EQ(r.P().foreground, pots[1]->pixel) << "the line colour leaves button 1 alone";

  XawToggleSetCurrent(r.win.primaryAnchor, pots[3]);
  EXPECT_EQ(r.P().pattern, pots[3]->pattern);
  // The rule goes from 0 for a plain colour to 1 for a pattern; picking a colour again further
  // down must bring it back to 0.
  EXPECT_EQ(r.P().fillRule, 1);

  // Removing the first pot moves the anchors; the later pots' toggles
  // still set their own groups.
  potRemoveCallback(nullptr, pots[0]->primaryToggle, nullptr);
  // The indexes shift down by one: green is now 0, blue 1 and the pattern 2. The pot pointers
  // taken before the removal must not be used for the removed pot.
  pots = r.Pots();
  ASSERT_EQ(pots.size(), 3u);
  EXPECT_EQ(r.win.primaryAnchor, pots[0]->primaryToggle);
  EXPECT_EQ(r.win.secondaryAnchor, pots[0]->secondaryToggle);
  XawToggleSetCurrent(r.win.secondaryAnchor, pots[0]);  // green as the line colour
  EXPECT_EQ(r.P().lineForeground, pots[0]->pixel);
  EXPECT_EQ(r.P().pattern, pots[2]->pattern) << "button 1 keeps its pattern";
  XawToggleSetCurrent(r.win.primaryAnchor, pots[1]);
  EXPECT_EQ(r.P().foreground, pots[1]->pixel);
  EXPECT_EQ(r.P().fillRule, 0);
}

TEST_F(PotRackFixture, RemovingTheCurrentFirstPotMakesTheNextCurrentInBoth) {
  Rack r;
  Load(r, "solid red\nsolid blue\nsolid yellow\n");
  auto pots = r.Pots();
  XawToggleSetCurrent(r.win.primaryAnchor, pots[0]);
  XawToggleSetCurrent(r.win.secondaryAnchor, pots[0]);
  // Saved before the removal, because afterwards the old snapshot no longer matches the rack.
  Pixel blue = pots[1]->pixel;
  // Either toggle of a pot names it: this goes through the secondary one, yet the selection has to
  // move on in both groups.
  potRemoveCallback(nullptr, pots[0]->secondaryToggle, nullptr);
  pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  EXPECT_EQ(XawToggleGetCurrent(r.win.primaryAnchor), static_cast<XtPointer>(pots[0]));
  EXPECT_EQ(XawToggleGetCurrent(r.win.secondaryAnchor), static_cast<XtPointer>(pots[0]));
  EXPECT_EQ(r.P().foreground, blue);
  EXPECT_EQ(r.P().lineForeground, blue);
}

TEST_F(PotRackFixture, ScrapeKeepsTwoAndTheLastPotStays) {
  Rack r;
  Load(r, "solid red\nsolid blue\nsolid yellow\nsolid cyan\nsolid magenta\n");
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 5u);
  Pixel first = pots[0]->pixel, second = pots[1]->pixel;
  // The pot that the scrape is called from doesn't matter: called on the fourth of five, it still
  // keeps the first two.
  potScrapeCallback(nullptr, pots[3]->primaryToggle, nullptr);
  pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  EXPECT_EQ(pots[0]->pixel, first);
  EXPECT_EQ(pots[1]->pixel, second);
  // With two pots left, a scrape has nothing to take away, but a plain removal can still go down
  // to one.
  potScrapeCallback(nullptr, pots[0]->primaryToggle, nullptr);
  EXPECT_EQ(r.Pots().size(), 2u);
  potRemoveCallback(nullptr, pots[1]->primaryToggle, nullptr);
  pots = r.Pots();
  ASSERT_EQ(pots.size(), 1u);
  potRemoveCallback(nullptr, pots[0]->primaryToggle, nullptr);  // refused with an alert
  EXPECT_EQ(r.Pots().size(), 1u);
}

TEST_F(PotRackFixture, SwatchesTileSmallPatternsAndShowLargeOnesAsThemselves) {
  Rack r;
  std::string big = "P1\n20 20\n";
  // Writes the 400 digits of a 20 by 20 bitmap, larger than the 12 by 12 area that is read from
  // the small pattern's swatch.
  for (int i = 0; i < 400; i++) big += (i % 3 == 0) ? "1 " : "0 ";
  Load(r, "pattern BeginData\n" + big +
              "\nEndData\n"
              "pattern BeginData\nP3\n8 3\n255\n"
              "255 0 0 0 255 0 0 0 255 0 0 0 255 255 255 1 2 3 4 5 6 7 8 9\n"
              "1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 7 7 7 8 8 8\n"
              "9 9 9 10 10 10 11 11 11 12 12 12 13 13 13 14 14 14 15 15 15 16 16 16\n"
              "EndData\n");
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  // A large pattern has no pixmap of its own for the swatch: both fields hold the same one.
  EXPECT_EQ(pots[0]->swatch, pots[0]->pattern);
  ASSERT_NE(pots[1]->swatch, pots[1]->pattern);
  Pixels tile = Read(pots[1]->pattern, 0, 0, 8, 3);
  Pixels swatch = Read(pots[1]->swatch, 0, 0, 12, 12);
  int bad = 0;
  // The tile repeats from the top left corner, so swatch pixel (9, 4) must equal tile pixel (1,
  // 1), which the data above gives as 2 2 2.
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++) bad += swatch.at(x, y) != tile.at(x % 8, y % 3);
  EXPECT_EQ(bad, 0);
  // Checks one known colour as well, since two blank pixmaps would also agree with each other.
  EXPECT_EQ(swatch.at(0, 0), 0xff0000u);
}

TEST_F(PotRackFixture, PickingAPixelReusesItsPotOrAddsOne) {
  Rack r;
  Load(r, "solid red\nsolid blue\n");
  auto pots = r.Pots();
  PotSelectPixel(&r.win, pots[1]->pixel);
  EXPECT_EQ(r.Pots().size(), 2u);
  EXPECT_EQ(XawToggleGetCurrent(r.win.primaryAnchor), static_cast<XtPointer>(pots[1]));
  Pixel green = PixelOf(r, "#00ff00");
  PotSelectPixel(&r.win, green);
  pots = r.Pots();
  ASSERT_EQ(pots.size(), 3u);
  // A pixel that no pot has is appended at the end and becomes the current colour at once.
  EXPECT_EQ(pots[2]->pixel, green);
  EXPECT_EQ(r.P().foreground, green);
}

TEST_F(PotRackFixture, PaletteFileRoundTripsByteForByte) {
  Rack a;
  Load(a,
       "reset\nsolid #ffffff\nsolid #000000\nsolid #123456\n"
       "pattern BeginData\nP1\n2 2\n1 0\n0 1\nEndData\n"
       "pattern BeginData\nP3\n3 1\n255\n255 0 0 0 255 0 0 0 255\nEndData\n");
  // The word "reset" makes no pot: three colours and two patterns give five.
  ASSERT_EQ(a.Pots().size(), 5u);
  std::string first = dir + "/first";
  potsSaveFileCallback(a.s->paint, &a.win, const_cast<char*>(first.c_str()));
  std::string text = Slurp(first);
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  ASSERT_EQ(
      text.rfind("reset\n\nsolid #ffffff\nsolid #000000\nsolid #123456\npattern BeginData\n", 0),
      0u)
      << text;
  EXPECT_NE(text.find("\nEndData\n"), std::string::npos);

  // Loading adds after the pots already there; "reset" in the file does
  // not empty the rack.
  Rack b;
  Load(b, "solid red\n");
  potsLoadFileCallback(b.s->paint, &b.win, const_cast<char*>(first.c_str()));
  auto pots = b.Pots();
  ASSERT_EQ(pots.size(), 6u);
  // Without red, the rack holds the five loaded pots in file order, so saving it must reproduce
  // the first file exactly.
  potRemoveCallback(nullptr, pots[0]->primaryToggle, nullptr);
  std::string second = dir + "/second";
  potsSaveFileCallback(b.s->paint, &b.win, const_cast<char*>(second.c_str()));
  EXPECT_EQ(Slurp(second), text);

  // An unwritable place leaves nothing behind and says so.
  std::string bad = dir + "/no-such-dir/x";
  potsSaveFileCallback(b.s->paint, &b.win, const_cast<char*>(bad.c_str()));
  EXPECT_NE(access(bad.c_str(), F_OK), 0);
}

TEST_F(PotRackFixture, ColourEditResultsAddOrRecolourPots) {
  Rack r;
  Load(r, "solid red\nsolid blue\n");
  Display* dpy = TheApp().dpy;
  XColor grey;
  // Channels have 16 bits. The check below compares just the high byte, as a server with 8 bits a
  // channel can't keep more.
  grey.red = grey.green = grey.blue = 0x8080;
  grey.flags = DoRed | DoGreen | DoBlue;

  // "Add/edit Color Pot": a cancelled dialog adds nothing; a colour adds a pot.
  BusyShell(r.s->paint, True);
  addSolidDoneCallback(r.s->paint, &r.win, nullptr);
  EXPECT_EQ(r.Pots().size(), 2u);
  BusyShell(r.s->paint, True);
  // The call data carries the outcome of the dialog: null, as above, means cancelled, and a colour
  // means accepted.
  addSolidDoneCallback(r.s->paint, &r.win, &grey);
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 3u);
  XColor back;
  back.pixel = pots[2]->pixel;
  XQueryColor(dpy, r.win.palette->colormap, &back);
  EXPECT_EQ(back.red >> 8, 0x80);

  // Editing the current pot on a read-only map gives it a new pixel and
  // swatch, and the widget follows.
  XawToggleSetCurrent(r.win.primaryAnchor, pots[1]);
  XColor green;
  green.red = green.blue = 0;
  green.green = 0xffff;
  green.flags = DoRed | DoGreen | DoBlue;
  BusyShell(r.s->paint, True);
  // Here the client data is the pot being edited, not the window record. The pot is changed in
  // place, so the pointer from the old snapshot stays good and its pixel is read again below.
  potColorDoneCallback(r.s->paint, pots[1], &green);
  back.pixel = pots[1]->pixel;
  XQueryColor(dpy, r.win.palette->colormap, &back);
  EXPECT_EQ(back.green >> 8, 0xff);
  EXPECT_EQ(back.blue >> 8, 0);
  EXPECT_EQ(r.P().foreground, pots[1]->pixel);
  EXPECT_EQ(XawToggleGetCurrent(r.win.primaryAnchor), static_cast<XtPointer>(pots[1]));
  Pixels swatch = Read(pots[1]->swatch, 0, 0, 12, 12);
  EXPECT_EQ(swatch.at(0, 0), 0x00ff00u);
  // Together with the first corner, this shows that the new colour reaches across the swatch.
  EXPECT_EQ(swatch.at(11, 11), 0x00ff00u);
}

TEST_F(PotRackFixture, EmptyRackAndMissingFileChangeNothing) {
  Rack r;
  std::string path = dir + "/empty";
  potsSaveFileCallback(r.s->paint, &r.win, const_cast<char*>(path.c_str()));
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "no pots: no file";
  std::string missing = dir + "/missing";
  potsLoadFileCallback(r.s->paint, &r.win, const_cast<char*>(missing.c_str()));
  EXPECT_EQ(r.Pots().size(), 0u);
  // The anchor starts out null in the value-initialised record, and a failed load must leave it
  // so.
  EXPECT_EQ(r.win.primaryAnchor, nullptr);
}
