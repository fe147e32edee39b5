/*
 * Calls the Xt action PaintHelp on a real X server and checks how it treats its parameter count.
 * The fixture gives a test its own application shell, and the call goes through XtCallActionProc
 * while standard error is diverted to a file. The captured text and the global helpDialogRecord
 * then show whether the action complained or opened the browser.
 */
#include <gtest/gtest.h>
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "XServer.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"

namespace {

// Runs the body with the standard error stream going to a file; returns
// what was written.
template <typename F>
std::string CaptureStderr(F body) {
  char dir[] = "/tmp/dorvhelpXXXXXX";
  if (!mkdtemp(dir)) return "<no temp dir>";
  std::string path = std::string(dir) + "/err";
  // Text buffered before the call goes to the old stream here, so it cannot end up in the capture.
  fflush(stderr);
  int saved = dup(2);
  FILE* f = fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  body();
  // What the body left in the buffer must reach the file before descriptor 2 is pointed back.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(f);
  std::string out = dorvtest::ReadFile(path);
  unlink(path.c_str());
  rmdir(dir);
  return out;
}

class HelpAction : public testing::Test {
 protected:
  void SetUp() override {
    std::string display = dorvtest::DefaultServer().name();
    char name[] = "dorv";
    char option[] = "-display";
    // Xt takes the server from the -display option and edits the argument vector, so the strings
    // are writable arrays that outlive the call.
    char* argv[] = {name, option, display.data(), nullptr};
    int argc = 3;
    top_ = XtOpenApplication(&app_, "Zembra", nullptr, 0, &argc, argv, nullptr,
                             applicationShellWidgetClass, nullptr, 0);
    ASSERT_NE(top_, nullptr);
    HelpSetup(top_);
  }
  // The connection stays open: the window-close code caches its cursors on
  // the first connection a shell registers with.
  void TearDown() override {
    if (top_) XtDestroyWidget(top_);
  }
  std::string Call(String* params, Cardinal n) {
    XEvent event{};
    return CaptureStderr([&] { XtCallActionProc(top_, "PaintHelp", &event, params, n); });
  }

  XtAppContext app_ = nullptr;
  Widget top_ = nullptr;
};

}  // namespace

TEST_F(HelpAction, WrongNumberOfParametersComplains) {
  const std::string complaint = "Help called with wrong number of params\n";
  String two[] = {const_cast<String>("command"), const_cast<String>("data_loss")};
  EXPECT_EQ(Call(nullptr, 0), complaint);
  EXPECT_EQ(Call(two, 2), complaint);
  // Nothing was opened.
  EXPECT_EQ(helpDialogRecord.shell, nullptr);
}

TEST_F(HelpAction, OneParameterOpensTheTopic) {
  String one[] = {const_cast<String>("data_loss")};
  std::string err = Call(one, 1);
  EXPECT_EQ(err, "");
  ASSERT_NE(helpDialogRecord.shell, nullptr);
  EXPECT_EQ(XtParent(helpDialogRecord.shell), top_);
  // Index 1 is the second topic, so a browser that fell back to the first one would fail here.
  EXPECT_EQ(helpDialogRecord.current, 1);
}
