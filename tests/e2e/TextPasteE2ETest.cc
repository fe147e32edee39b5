// A long text pasted with the text tool in the real program: xclip owns
// PRIMARY with 25 MB of text, button 2 pastes it at the caret, and the
// program keeps answering all the while.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

class TextPasteRun : public ScratchRun {
 protected:
  void TearDown() override {
    StopOwner();
    ScratchRun::TearDown();
  }
  // xclip serves the file's text as PRIMARY, of type STRING, in the
  // foreground until killed.
  void OwnPrimary(const std::string& path) {
    owner_ = fork();
    if (owner_ == 0) {
      setenv("DISPLAY", dorvtest::DefaultServer().name().c_str(), 1);
      execlp("xclip", "xclip", "-quiet", "-selection", "primary", "-t", "STRING", "-i", path.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(owner_, 0);
  }
  void StopOwner() {
    if (owner_ <= 0) return;
    kill(owner_, SIGTERM);
    waitpid(owner_, nullptr, 0);
    owner_ = 0;
  }

  pid_t owner_ = 0;
};

TEST_F(TextPasteRun, TwentyFiveMegabytesPasteWhileTheProgramKeepsAnswering) {
  struct Case {
    const char* name;
    size_t lineLength;  // 0: one line
    int megabytes;
  };
  for (Case c : {Case{"one line", 0, 0}, Case{"one line", 0, 25}, Case{"lines of 80", 80, 25}}) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.megabytes) + " MB");
    StopOwner();
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    proc_.reset();

    // Megabytes of text (or one sentence), newline-separated or not.
    const std::string path = dir_ + "/text";
    {
      std::ofstream out(path);
      const std::string words = "Pack my box with five dozen liquor jugs. ";
      std::string chunk;
      size_t column = 0;
      while (chunk.size() < (c.megabytes ? 1u << 20 : 1u))
        for (char ch : words) {
          if (c.lineLength && ++column == c.lineLength) {
            chunk += '\n';
            column = 0;
          } else {
            chunk += ch;
          }
        }
      for (int i = 0; i < std::max(c.megabytes, 1); i++) out << chunk;
    }

    StartDorv({"-popped"});
    ASSERT_FALSE(HasFatalFailure());
    Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas, 0u);
    XMoveWindow(dpy_, canvas, 400, 0);
    XRaiseWindow(dpy_, canvas);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas));
    Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
    ASSERT_NE(paint, 0u);
    ClickTool("text");
    ASSERT_TRUE(proc_->waitForOut("The TEXT tool is active.\n"));

    OwnPrimary(path);
    ASSERT_TRUE(dorvtest::WaitFor([&] { return XGetSelectionOwner(dpy_, XA_PRIMARY) != None; }));
    // Boxes start right of the caret, which blinks at x = 10.
    ASSERT_FALSE(dorvtest::Inked(dpy_, paint, 12, 200, 10, 60)) << "the canvas starts white";
    Window xclipWin = XGetSelectionOwner(dpy_, XA_PRIMARY);
    dorvtest::ClickIn(dpy_, paint, 10, 30, 1);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
    ASSERT_EQ(XGetSelectionOwner(dpy_, XA_PRIMARY), xclipWin);
    dorvtest::ClickIn(dpy_, paint, 10, 30, 2);

    // Every question is answered within half a second until the text shows.
    double slowest = 0;
    bool shown = false;
    Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (!shown && Clock::now() < until) {
      Clock::time_point asked = Clock::now();
      ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_, std::chrono::seconds(60)));
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - asked).count());
      shown = dorvtest::Inked(dpy_, paint, 12, 200, 18, 42);
    }
    EXPECT_TRUE(shown) << "the pasted text shows at the caret";
    EXPECT_LT(slowest, 0.5) << "the longest wait for an answer, in seconds";
    if (c.lineLength) {
      // The second line starts under the first.
      EXPECT_TRUE(dorvtest::Inked(dpy_, paint, 12, 60, 42, 60));
    }
    const char* shots = getenv("DORV_SCREENSHOT_DIR");
    dorvtest::Screenshot(dpy_, canvas,
                         (shots ? std::string(shots) : ::testing::TempDir()) + "/text-paste-" +
                             std::to_string(c.lineLength) + ".png");
  }
}

}  // namespace
