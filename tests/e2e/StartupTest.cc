/*
 * Runs the real program with various options and checks what a user sees at startup: exit status,
 * stdout, stderr, the tool box's window and its icon. Refused starts are waited for until they
 * exit, while the others are observed through a separate X connection once the tool box has
 * appeared. Most tests use Launch directly, because StartDorv would add -nowarn and suppress the
 * depth report that some of them check. The tests for 8 and 16 bits bring up an X server of their
 * own.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "ScratchRun.h"
#include "XServer.h"

using dorvtest::DorvProcess;

namespace {

// The texts are matched exactly: the version line is preceded by an empty line, the title starts
// with a space, and the usage line repeats the path the program was started by.
const std::string kVersionLine = "\n Dorv/2 980606\n";
const std::string kTitle = " Dorv/2 980606";
const std::string kUsage = std::string("Usage for ") + DORV_BINARY + " (Dorv Dorv/2 980606):\n";

// A command line that must end the program, with only the beginning of its stderr fixed, so that
// longer help text may follow.
struct RefusedStart {
  std::vector<std::string> args;
  std::string errStart;  // what stderr begins with
};

class StartupE2E : public ScratchRun {};

}  // namespace

TEST_F(StartupE2E, RefusedStartsExitWithStatusOne) {
  const std::string prog = DORV_BINARY;
  // A visual that cannot be understood gives "bad visual type specification" with the name in
  // lower case; one that is understood but not offered by the default server gives "No match
  // found". So -8 and TrueColor16 fail here but work on the servers made for them further down.
  const RefusedStart cases[] = {
      {{"-help"}, kUsage},
      {{"+help", "command"}, kUsage},
      {{"+help", "no.such.topic"}, kUsage},
      {{"-nowarn", "-bogus"}, "Invalid option\n" + kUsage},
      {{"-nowarn", "-"}, "Invalid option\n" + kUsage},
      {{"-visual", "NoSuchThing"}, prog + ": bad visual type specification 'nosuchthing'\n"},
      {{"-visual", "0x22"}, prog + ": bad visual type specification '0x22'\n"},
      {{"-8"}, "No match found for visual\n"},
      {{"-12"}, "No match found for visual\n"},
      {{"-visual", "TrueColor16"}, "No match found for visual\n"},
      {{"-visual", "0"}, "No match found for visual\n"},
  };
  for (const RefusedStart& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    std::unique_ptr<DorvProcess> pRun = Launch(c.args);
    DorvProcess& p = *pRun;
    // Waiting for the exit first means stderr and stdout are complete when they are read.
    EXPECT_EQ(p.wait(), 1);
    EXPECT_EQ(p.err().substr(0, c.errStart.size()), c.errStart);
    EXPECT_EQ(p.out(), "");
  }
  // The usage text itself is the "command" help topic.
  std::unique_ptr<DorvProcess> pRun = Launch({"-help"});
  DorvProcess& p = *pRun;
  EXPECT_EQ(p.wait(), 1);
  EXPECT_NE(p.err().find("Dorv [-popped] [-nowarn]"), std::string::npos) << p.err();
  // "+help" prints the topic it names after the usage line.
  std::unique_ptr<DorvProcess> tRun = Launch({"+help", "data_loss"});
  DorvProcess& t = *tRun;
  EXPECT_EQ(t.wait(), 1);
  // More than 100 characters beyond the usage line show that a topic was printed, without tying
  // the test to its wording; the next check shows it is not the "command" topic.
  EXPECT_GT(t.err().size(), kUsage.size() + 100) << t.err();
  EXPECT_EQ(t.err().find("Dorv [-popped]"), std::string::npos);
  std::unique_ptr<DorvProcess> qRun = Launch({"+help", "no.such.topic"});
  DorvProcess& q = *qRun;
  EXPECT_EQ(q.wait(), 1);
  // An unknown topic adds nothing: here the whole of stderr is compared, where the table above
  // looked only at its start.
  EXPECT_EQ(q.err(), kUsage);
}

TEST_F(StartupE2E, VersionTitleAndWarningAtDepth24) {
  std::unique_ptr<DorvProcess> pRun = Launch(std::vector<std::string>{});
  DorvProcess& p = *pRun;
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Window w = dorvtest::WaitForWindow(dpy, kTitle);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(p.waitForOut(kVersionLine));
  // The tool box reports the line width it starts with before the version.
  EXPECT_EQ(p.out(), std::string("width of pencil family tools is now 0 pixels\n") + kVersionLine);
  std::string err = p.err();
  EXPECT_NE(err.find("\nYour canvas depth is 24 bits.\n\n"
                     "     Normal images (color-mapped, 8-bit grayscale, 24-bit true-color)\n"
                     "     will not lose any color info, but non-true-color images may be\n"
                     "     promoted to 24-bit mode.\n\n"),
            std::string::npos)
      << err;
  // At 24 bits the report only informs; the word WARNING belongs to the lower depths.
  EXPECT_EQ(err.find("WARNING"), std::string::npos);
  XCloseDisplay(dpy);
}

TEST_F(StartupE2E, DeleteWindowEndsTheProgramWhenNothingIsDirty) {
  std::unique_ptr<DorvProcess> pRun = Launch({"-nowarn"});
  DorvProcess& p = *pRun;
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Window w = dorvtest::WaitForWindow(dpy, kTitle);
  ASSERT_NE(w, 0u);
  // Asks the window to close as a window manager would. Nothing has been drawn, so the program
  // ends with status 0 without a question.
  dorvtest::SendDeleteWindow(dpy, w);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  XCloseDisplay(dpy);
}

TEST_F(StartupE2E, EightBitPseudoColorWarnsOfTrueColorLoss) {
  // Declared before the process, so it is destroyed after it: the program never loses its display
  // while it runs.
  dorvtest::XvfbServer s8(8, 800, 600);
  ASSERT_TRUE(s8.ok());
  std::unique_ptr<DorvProcess> pRun = Launch({"-8"}, s8.name());
  DorvProcess& p = *pRun;
  Display* dpy = s8.open();
  ASSERT_NE(dpy, nullptr);
  // The report is read once, without polling, so the tool box must be up first.
  ASSERT_NE(dorvtest::WaitForWindow(dpy, kTitle), 0u);
  const std::string rule = "     =============================================================\n";
  EXPECT_NE(p.err().find("\nYour canvas depth is 8 bits.\n\n" + rule +
                         "     WARNING!  Most true-color images will suffer major data loss!\n" +
                         rule + "\n"),
            std::string::npos)
      << p.err();
  // The loss of colour is only announced; the program goes on.
  EXPECT_TRUE(p.running());
  XCloseDisplay(dpy);
}

TEST_F(StartupE2E, SixteenBitDisplayWarnsOfAllLoss) {
  dorvtest::XvfbServer s16(16, 800, 600);
  ASSERT_TRUE(s16.ok());
  std::unique_ptr<DorvProcess> pRun = Launch({"-visual", "TrueColor16"}, s16.name());
  DorvProcess& p = *pRun;
  Display* dpy = s16.open();
  ASSERT_NE(dpy, nullptr);
  ASSERT_NE(dorvtest::WaitForWindow(dpy, kTitle), 0u);
  // Longer than the rule of the 8-bit warning, and matched character for character.
  const std::string rule =
      "     ================================================================\n";
  // At 16 bits color-mapped images lose information as well, so the text differs from the 8-bit
  // one, which speaks of true-color images only.
  EXPECT_NE(p.err().find("\nYour canvas depth is 16 bits.\n\n" + rule +
                         "     WARNING!  Most color-mapped (palette) and true-color images will\n"
                         "     lose information irreversibly!\n" +
                         rule + "\n"),
            std::string::npos)
      << p.err();
  XCloseDisplay(dpy);
}

TEST_F(StartupE2E, NowarnAndVisualChoicesThatMatch) {
  // Names of visuals are taken in either case, as "DEFAULT" and "truecolorx" show, and -24 matches
  // the depth of the default server.
  const std::vector<std::vector<std::string>> runs = {{"-nowarn"},
                                                      {"-nowarn", "-24"},
                                                      {"-nowarn", "-visual", "DEFAULT"},
                                                      {"-nowarn", "-visual", "truecolorx"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    std::unique_ptr<DorvProcess> pRun = Launch(args);
    DorvProcess& p = *pRun;
    Display* dpy = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy, nullptr);
    Window w = dorvtest::WaitForWindow(dpy, kTitle);
    EXPECT_NE(w, 0u);
    EXPECT_TRUE(p.waitForOut(kVersionLine));
    // An empty stderr shows both that the visual was accepted and that -nowarn held back the depth
    // report.
    EXPECT_EQ(p.err(), "");
    dorvtest::SendDeleteWindow(dpy, w);
    // The run must be over before the next pass, which searches the same server for the same
    // title.
    EXPECT_EQ(p.wait(), 0);
    XCloseDisplay(dpy);
  }
}

TEST_F(StartupE2E, UnusableSizeIsRefusedButTheProgramStarts) {
  // A zero width, a width that is too large and a zero height: each is turned down with a message
  // quoting the argument as given, yet the tool box appears and the program later ends with status
  // 0.
  const char* sizes[] = {"0x100", "40000x10", "100x0"};
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    std::unique_ptr<DorvProcess> pRun = Launch({"-nowarn", "-size", size});
    DorvProcess& p = *pRun;
    Display* dpy = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy, nullptr);
    Window w = dorvtest::WaitForWindow(dpy, kTitle);
    EXPECT_NE(w, 0u);
    EXPECT_NE(p.err().find(std::string("size \"") + size + "\" cannot be made"), std::string::npos)
        << p.err();
    dorvtest::SendDeleteWindow(dpy, w);
    EXPECT_EQ(p.wait(), 0);
    XCloseDisplay(dpy);
  }
}

TEST_F(StartupE2E, StdoutIsLineBufferedWhenNotATerminal) {
  // The captured stdout is a file, which stdio would buffer fully: the
  // version line must still arrive while the program runs.
  std::unique_ptr<DorvProcess> pRun = Launch({"-nowarn"});
  DorvProcess& p = *pRun;
  EXPECT_TRUE(p.waitForOut(kVersionLine));
  // Still running, so the line cannot have come from the flush that stdio does at exit.
  EXPECT_TRUE(p.running());
}

TEST_F(StartupE2E, TopLevelShellGetsTheProgramIconWindow) {
  std::unique_ptr<DorvProcess> run = Launch({"-nowarn"});
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Window w = dorvtest::WaitForWindow(dpy, kTitle);
  ASSERT_NE(w, 0u);
  XWMHints* hints = XGetWMHints(dpy, w);
  ASSERT_NE(hints, nullptr);
  // icon_window has a meaning only when this flag is set.
  ASSERT_TRUE(hints->flags & IconWindowHint);
  Window icon = hints->icon_window;
  // The hints are a copy made by Xlib that the caller frees; the icon's id is taken out
  // beforehand.
  XFree(hints);
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  // Success shows that the hint names a window that exists on the server; its size, border and
  // depth are then checked.
  ASSERT_TRUE(XGetGeometry(dpy, icon, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(width, 58u);
  EXPECT_EQ(height, 50u);
  EXPECT_EQ(border, 0u);
  EXPECT_EQ(depth, 24u);
  XCloseDisplay(dpy);
}
