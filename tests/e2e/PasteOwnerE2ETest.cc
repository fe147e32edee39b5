// Pastes from selection owners that misuse the incremental protocol, in the
// real program when little memory is left to it: an INCR claim of gigabytes,
// or a transfer that never ends. The program keeps answering, takes no more
// memory than a paste of its own size needs, and shows what it was given.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A "Vm...:" figure of a process, in bytes.
uint64_t ProcessFigure(pid_t pid, const char* key) {
  std::string status = dorvtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find(key);
  if (at == std::string::npos) return 0;
  return strtoull(status.c_str() + at + strlen(key), nullptr, 10) * 1024;
}

// What the owner does after its INCR claim.
struct Transfer {
  const char* name;
  unsigned long claim;  // the size the INCR property names; 0: no INCR
  size_t chunk;         // bytes a chunk
  bool endless;         // no chunk of length 0 ever ends it
};

void PrintTo(const Transfer& t, std::ostream* os) { *os << t.name; }

// PRIMARY's owner on a connection and a thread of its own. Every request is
// answered with an INCR property; each time the requestor deletes it, the
// next chunk follows: `text` (or a pixmap id for PIXMAP) once, then, for an
// endless transfer, chunks of 'x' for ever, else the closing empty chunk.
// Without a claim, the text or the id is the whole answer. The pixmap is
// a side x side square of one colour.
class IncrOwner {
 public:
  IncrOwner(const Transfer& t, const std::string& text, int side = 30) : t_(t), text_(text) {
    dpy_ = dorvtest::DefaultServer().open();
    if (!dpy_) return;
    XSetErrorHandler(dorvtest::IgnoreXError);
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    const unsigned s = static_cast<unsigned>(side);
    pixmap_ = XCreatePixmap(dpy_, win_, s, s, DefaultDepth(dpy_, DefaultScreen(dpy_)));
    GC gc = XCreateGC(dpy_, pixmap_, 0, nullptr);
    XSetForeground(dpy_, gc, 0x336699);
    XFillRectangle(dpy_, pixmap_, gc, 0, 0, s, s);
    XFreeGC(dpy_, gc);
    incr_ = XInternAtom(dpy_, "INCR", False);
    XSetSelectionOwner(dpy_, XA_PRIMARY, win_, CurrentTime);
    XSync(dpy_, False);
    owned_ = XGetSelectionOwner(dpy_, XA_PRIMARY) == win_;
    thread_ = std::thread([this] { Serve(); });
  }
  ~IncrOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool owned() const { return owned_; }
  uint64_t sent() const { return sent_; }

 private:
  void Serve() {
    pollfd p = {ConnectionNumber(dpy_), POLLIN, 0};
    while (!stop_) {
      if (!XPending(dpy_)) {
        poll(&p, 1, 50);
        continue;
      }
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == SelectionRequest)
        Start(ev.xselectionrequest);
      else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete &&
               ev.xproperty.window == requestor_ && ev.xproperty.atom == property_)
        Next();
    }
  }
  void Start(const XSelectionRequestEvent& rq) {
    requestor_ = rq.requestor;
    property_ = rq.property;
    target_ = rq.target;
    chunks_ = 0;
    if (t_.claim == 0) {
      Next();
    } else {
      XSelectInput(dpy_, requestor_, PropertyChangeMask);
      long claim = static_cast<long>(t_.claim);
      XChangeProperty(dpy_, requestor_, property_, incr_, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&claim), 1);
    }
    XEvent reply = dorvtest::SelectionNotifyFor(rq);
    XSendEvent(dpy_, rq.requestor, False, 0, &reply);
    XFlush(dpy_);
  }
  void Next() {
    chunks_++;
    if (chunks_ == 1 && target_ == XA_PIXMAP) {
      long id = static_cast<long>(pixmap_);
      XChangeProperty(dpy_, requestor_, property_, XA_PIXMAP, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&id), 1);
    } else if (chunks_ == 1) {
      Put(text_);
    } else if (t_.endless) {
      Put(std::string(t_.chunk, 'x'));
    } else if (chunks_ == 2) {
      Put("");
    }
    XFlush(dpy_);
  }
  void Put(const std::string& bytes) {
    XChangeProperty(dpy_, requestor_, property_, target_ == XA_PIXMAP ? XA_PIXMAP : XA_STRING,
                    target_ == XA_PIXMAP ? 32 : 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(target_ == XA_PIXMAP ? bytes.size() / 4 : bytes.size()));
    sent_ += bytes.size();
  }

  Transfer t_;
  std::string text_;
  Display* dpy_ = nullptr;
  Window win_ = None;
  Pixmap pixmap_ = None;
  Atom incr_ = None;
  bool owned_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  Window requestor_ = None;
  Atom property_ = None, target_ = None;
  int chunks_ = 0;
};

const uint64_t kMiB = UINT64_C(1) << 20;

// 4 GiB less a byte, and 2 GiB: the most a 32-bit claim names, and the most
// an int holds; and, as most owners answer, the whole value at once.
const Transfer kClaims[] = {
    {"ClaimsFourGigabytes", 0xFFFFFFFFul, 0, false},
    {"ClaimsTwoGigabytes", 0x7FFFFFFFul, 0, false},
    {"AnswersWhole", 0, 0, false},
};

// Claims little, then never stops: 256 KiB at a time, far past what the
// program has room for.
const Transfer kNeverEnds = {"NeverEnds", 64, 256 * 1024, true};

class PasteOwnerRun : public ScratchRun {
 protected:
  // The program with one canvas whose address space ends `room` MiB above
  // what it uses once it is up.
  Window StartShort(uint64_t room = 384) {
    std::vector<std::string> env;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer keeps freed blocks a while: a long paste's pieces would
    // fill the room with blocks the program gave back. And a failed
    // allocation is to come back empty, as it does without it.
    env.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4:allocator_may_return_null=1");
#endif
    Window canvas = StartWithCanvas(400, env);
    if (!canvas) return 0;
    const rlim_t limit = static_cast<rlim_t>(ProcessFigure(proc_->pid(), "VmSize:") + room * kMiB);
    struct rlimit cap = {limit, limit};
    EXPECT_EQ(prlimit(proc_->pid(), RLIMIT_AS, &cap, nullptr), 0);
    return canvas;
  }
  // Keeps asking the tool box until `done` holds or `owner` has sent
  // `most` bytes; the slowest answer in seconds.
  double AnswerUntil(const std::function<bool()>& done, const IncrOwner& owner, uint64_t most) {
    double slowest = 0;
    Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (!done() && owner.sent() < most && Clock::now() < until && proc_->running()) {
      Clock::time_point asked = Clock::now();
      if (!dorvtest::EditresSync(dpy_, toolbox_, std::chrono::seconds(20))) return 1e9;
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - asked).count());
    }
    return slowest;
  }
  void ExpectStillWell(const IncrOwner& owner) {
    EXPECT_TRUE(proc_->running()) << proc_->err();
    EXPECT_TRUE(dorvtest::EditresSync(dpy_, toolbox_, std::chrono::seconds(5))) << proc_->err();
    const uint64_t peak = ProcessFigure(proc_->pid(), "VmHWM:");
    EXPECT_LT(peak, 200 * kMiB) << "peak resident " << (peak / kMiB) << " MiB after "
                                << (owner.sent() / kMiB) << " MiB sent";
  }

  // The canvas's Edit > Paste: Cut, Copy, Paste, Clear, copy&paste and a
  // line, the third row.
  ::testing::AssertionResult ChooseEditPaste(Window canvas) {
    Window edit = dorvtest::EditresWaitForWidget(dpy_, canvas, "menu.edit");
    if (!edit) return ::testing::AssertionFailure() << "no edit menu";
    if (!dorvtest::EditresChooseMenu(dpy_, canvas, edit, "editMenu",
                                     [](int h) { return 5 * h / 12; }))
      return ::testing::AssertionFailure() << "Paste was not chosen";
    return ::testing::AssertionSuccess();
  }

  // Button 2 of the text tool pastes PRIMARY as text at the caret.
  void TextToolPaste(const Transfer& t, uint64_t room = 384) {
    Window canvas = StartShort(room);
    ASSERT_NE(canvas, 0u);
    Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
    ASSERT_NE(paint, 0u);
    ClickTool("text");
    ASSERT_TRUE(proc_->waitForOut("The TEXT tool is active.\n"));
    IncrOwner owner(t, "Pack my box");
    ASSERT_TRUE(owner.owned());
    dorvtest::ClickIn(dpy_, paint, 10, 30, 1);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
    ASSERT_FALSE(dorvtest::Inked(dpy_, paint, 12, 200, 10, 60)) << "the canvas starts white";
    dorvtest::ClickIn(dpy_, paint, 10, 30, 2);
    // An endless one is followed well past the room the program has.
    auto shown = [&] { return dorvtest::Inked(dpy_, paint, 12, 200, 18, 42); };
    double slowest = t.endless ? AnswerUntil([] { return false; }, owner, 768 * kMiB)
                               : AnswerUntil(shown, owner, UINT64_MAX);
    ExpectStillWell(owner);
    EXPECT_LT(slowest, 0.5) << "the longest wait for an answer, in seconds";
    EXPECT_TRUE(shown()) << "the text given shows at the caret";
  }
};

class OwnerAnswer : public PasteOwnerRun, public ::testing::WithParamInterface<Transfer> {};

TEST_P(OwnerAnswer, TextToolPasteShowsTheText) { TextToolPaste(GetParam()); }

// With 60 MiB left, the text typed so far cannot double its buffer.
TEST_F(PasteOwnerRun, TextToolPasteThatNeverEndsShowsItsStart) {
  for (uint64_t room : {384, 60}) {
    SCOPED_TRACE(room);
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    proc_.reset();
    TextToolPaste(kNeverEnds, room);
  }
}

// The canvas's Edit > Paste asks for a PIXMAP: one id, and the owner's
// picture is pasted at the top left.
TEST_P(OwnerAnswer, EditPastePlacesTheOwnersPixmap) {
  Window canvas = StartShort();
  ASSERT_NE(canvas, 0u);
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
  ASSERT_NE(paint, 0u);
  IncrOwner owner(GetParam(), "");
  ASSERT_TRUE(owner.owned());
  ASSERT_TRUE(ChooseEditPaste(canvas));
  auto pasted = [&] { return dorvtest::ReadPixelRGB(dpy_, paint, 10, 10) == 0x336699ul; };
  double slowest = AnswerUntil(pasted, owner, UINT64_MAX);
  ExpectStillWell(owner);
  EXPECT_LT(slowest, 0.5) << "the longest wait for an answer, in seconds";
  EXPECT_TRUE(pasted()) << "the owner's pixmap is pasted";
}

// A pixmap of 64 megapixels, the most a paste takes, answered at once: the
// program's copy of it leaves too little room for a stack for every core.
TEST_F(PasteOwnerRun, EditPasteOfTheLargestPixmapInLittleRoom) {
  Window canvas = StartShort(200);
  ASSERT_NE(canvas, 0u);
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
  ASSERT_NE(paint, 0u);
  IncrOwner owner(Transfer{"Whole", 0, 0, false}, "", 8192);
  ASSERT_TRUE(owner.owned());
  ASSERT_TRUE(ChooseEditPaste(canvas));
  auto pasted = [&] { return dorvtest::ReadPixelRGB(dpy_, paint, 10, 10) == 0x336699ul; };
  EXPECT_TRUE(dorvtest::WaitFor(pasted, std::chrono::seconds(20))) << proc_->err();
  EXPECT_TRUE(proc_->running()) << proc_->err();
  EXPECT_TRUE(dorvtest::EditresSync(dpy_, toolbox_, std::chrono::seconds(5))) << proc_->err();
}

// Button 2 in a prompt's field pastes there: the zoom prompt of the canvas's
// "other" menu.
TEST_P(OwnerAnswer, PromptFieldPasteShowsTheText) {
  Window canvas = StartShort();
  ASSERT_NE(canvas, 0u);
  Window other = dorvtest::EditresWaitForWidget(dpy_, canvas, "menu.other");
  ASSERT_NE(other, 0u);
  // Fat bits, grid, size, autocrop, zoom: the last row.
  ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas, other, "otherMenu",
                                          [](int h) { return 9 * h / 10; }));
  Window text = 0;
  ASSERT_TRUE(dorvtest::WaitFor([&] {
    text = dorvtest::EditresFindWindow(dpy_, canvas, "zoomselect.popup-dialog-form.text",
                                       std::chrono::seconds(2));
    return text && dorvtest::Viewable(dpy_, text);
  }));
  // Pixels unlike the field's corner: the ink of its text.
  auto ink = [&] {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, text, &a)) return -1;
    XImage* im = XGetImage(dpy_, text, 0, 0, static_cast<unsigned>(a.width),
                           static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!im) return -1;
    const unsigned long ground = XGetPixel(im, 1, 1);
    int n = 0;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) n += XGetPixel(im, x, y) != ground;
    XDestroyImage(im);
    return n;
  };
  const int before = ink();
  IncrOwner owner(GetParam(), "12");
  ASSERT_TRUE(owner.owned());
  dorvtest::ClickIn(dpy_, text, 5, 5, 2);
  auto pasted = [&] { return ink() > before; };
  double slowest = AnswerUntil(pasted, owner, UINT64_MAX);
  ExpectStillWell(owner);
  EXPECT_LT(slowest, 0.5) << "the longest wait for an answer, in seconds";
  EXPECT_TRUE(pasted()) << "the text given shows in the field";
}

INSTANTIATE_TEST_SUITE_P(Owners, OwnerAnswer, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<Transfer>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
