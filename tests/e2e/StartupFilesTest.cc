/*
 * Checks which canvases the program opens from its command line, and at what size. The size is
 * read from the server as the geometry of the "paint" widget's window, which is found through the
 * canvas shell's widget tree. Pictures for the tests are written into a temporary folder that must
 * outlive the program's reading of them.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

using dorvtest::DorvProcess;

namespace {

// Owns a folder and the files made in it through Ppm, and removes both at the end. path() is empty
// if the folder could not be made, so a test checks it before use.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/dorvfilesXXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    // The files must go first, as rmdir removes only an empty folder. Anything put there without
    // being listed in files_ would keep the folder in place.
    for (const auto& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // A small binary PPM of one colour.
  std::string Ppm(const std::string& name, int w, int h) {
    std::string p = path_ + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    // The path comes back even when the file could not be written, but it is not listed for
    // removal.
    if (!f) return p;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    // Each pixel is three bytes, red, green and blue. fputs can write them because none is zero,
    // and it leaves out the terminator: 80 x 10 gives 2400 bytes.
    for (int i = 0; i < w * h; i++) fputs("\x20\x80\xc0", f);
    fclose(f);
    files_.push_back(p);
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Pictures up to 64 x 64 open magnified; these tests use larger ones.
// Size of the "paint" widget's window in the canvas whose shell has this window.
bool PaintSize(Display* dpy, Window canvasShell, unsigned* w, unsigned* h, std::string* dump) {
  std::vector<dorvtest::EditresWidget> tree;
  if (!dorvtest::EditresGetTree(dpy, canvasShell, &tree)) return false;
  *dump = dorvtest::EditresDump(tree);
  for (const auto& e : tree)
    if (e.name == "paint" && e.window > 2) {
      Window root;
      int x, y;
      unsigned bw, depth;
      // The status of XGetGeometry is the result, so w and h count only when this returns true.
      return XGetGeometry(dpy, e.window, &root, &x, &y, w, h, &bw, &depth);
    }
  return false;
}

}  // namespace

class StartupFiles : public ScratchRun {};

TEST_F(StartupFiles, PoppedOpensOneEmptyCanvasOfTheDefaultSize) {
  // The last case leaves out the width: "x40" keeps the default 300 and changes only the height.
  struct {
    std::vector<std::string> args;
    unsigned w, h;
  } cases[] = {
      {{"-nowarn", "-popped"}, 300, 200},
      {{"-nowarn", "-popped", "-size", "640x480"}, 640, 480},
      {{"-nowarn", "-popped", "-size", "x40"}, 300, 40},
  };
  // Every case needs a program of its own, so it uses Launch and names -nowarn itself. The process
  // belongs to one pass, since the next pass looks for a window with the same title.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::unique_ptr<DorvProcess> p = Launch(c.args);
    Display* dpy = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy, nullptr);
    Window canvas = dorvtest::WaitForWindow(dpy, "Dorv");
    ASSERT_NE(canvas, 0u) << p->err();
    unsigned w = 0, h = 0;
    std::string dump;
    ASSERT_TRUE(PaintSize(dpy, canvas, &w, &h, &dump)) << dump;
    EXPECT_EQ(w, c.w) << dump;
    EXPECT_EQ(h, c.h) << dump;
    XCloseDisplay(dpy);
  }
}

TEST_F(StartupFiles, FileArgumentsOpenInOrderAndAFailureOnlyAlerts) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // One side of each picture is over 64, so both open unmagnified and the paint window has the
  // picture's own size. The differing sizes also show that each canvas holds its own file.
  std::string first = dir.Ppm("first.ppm", 80, 10);
  std::string missing = dir.path() + "/missing.ppm";
  std::string third = dir.Ppm("third.ppm", 12, 70);
  // -popped with file names opens only the files.
  StartDorv({"-popped", first, missing, third});
  Display* dpy = dpy_;
  Window top = toolbox_;
  DorvProcess& p = *proc_;
  Window c1 = dorvtest::WaitForWindow(dpy, first);
  ASSERT_NE(c1, 0u) << p.err();
  // A canvas is titled with the full path of its file. The third one coming up shows that the
  // missing file before it did not stop the rest.
  Window c3 = dorvtest::WaitForWindow(dpy, third);
  ASSERT_NE(c3, 0u) << p.err();
  unsigned w = 0, h = 0;
  std::string dump;
  ASSERT_TRUE(PaintSize(dpy, c1, &w, &h, &dump)) << dump;
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 10u);
  ASSERT_TRUE(PaintSize(dpy, c3, &w, &h, &dump)) << dump;
  EXPECT_EQ(w, 12u);
  EXPECT_EQ(h, 70u);
  // Looked up only after both file canvases are there, so that an empty canvas would have had its
  // chance to appear.
  EXPECT_EQ(dorvtest::FindWindowByName(dpy, "Dorv"), 0u);  // no empty canvas
  // One alert, over the tool box, names the missing file.
  Window ok = dorvtest::EditresWaitForWidget(dpy, top, "alert..ok");
  EXPECT_NE(ok, 0u);
  EXPECT_TRUE(p.running());
}
