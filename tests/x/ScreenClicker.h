// Real input for a screen pick, sent from another connection while the
// pick runs its own loop. Each step waits for a state, not for a time: the
// pick holds the pointer grab and has taken every event the server has for
// it. A step may itself be a wait (it returns false until its state holds).
#pragma once

#include <X11/Intrinsic.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "XServer.h"

class PickScript {
 public:
  typedef std::function<bool()> Step;  // true: done, go on to the next
  static Step Do(std::function<void()> f) {
    return [f = std::move(f)] {
      f();
      return true;
    };
  }

  // ctl sends the input; app is the connection the pick runs on.
  PickScript(Display* ctl, Display* app, std::vector<Step> steps)
      : ctl_(ctl), app_(app), steps_(std::move(steps)) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Arm();
  }
  ~PickScript() {
    if (timer_) XtRemoveTimeOut(timer_);
  }
  PickScript(const PickScript&) = delete;
  PickScript& operator=(const PickScript&) = delete;

  size_t done() const { return next_; }
  // A step's state never came; the buttons were let go so that the pick ended.
  bool timedOut() const { return timedOut_; }

  // True while the pointer is grabbed by another client. A probe that gets
  // the grab gives it back at once; no pick can be between its grab and its
  // loop then, as the probe runs on the pick's own thread.
  static bool GrabbedByOther(Display* ctl) {
    int st = XGrabPointer(ctl, DefaultRootWindow(ctl), False, ButtonPressMask, GrabModeAsync,
                          GrabModeAsync, None, None, CurrentTime);
    if (st == GrabSuccess) XUngrabPointer(ctl, CurrentTime);
    XSync(ctl, False);
    return st == AlreadyGrabbed;
  }

 private:
  void Arm() { timer_ = XtAppAddTimeOut(XtDisplayToApplicationContext(app_), 2, Run, this); }
  // The pick's XAllowEvents goes out before its loop blocks, so after a
  // round trip every event the server let through is queued here.
  bool PickIsWaiting() {
    if (!GrabbedByOther(ctl_)) return false;
    XSync(app_, False);
    return QLength(app_) == 0;
  }
  static void Run(XtPointer closure, XtIntervalId*) {
    PickScript* s = static_cast<PickScript*>(closure);
    s->timer_ = 0;
    if (s->next_ >= s->steps_.size()) return;
    if (std::chrono::steady_clock::now() > s->deadline_) {
      s->timedOut_ = true;
      for (unsigned b = 1; b <= 3; b++) dorvtest::ButtonUp(s->ctl_, b);
      return;
    }
    if (s->PickIsWaiting() && s->steps_[s->next_]()) s->next_++;
    if (s->next_ < s->steps_.size()) s->Arm();
  }

  Display* ctl_;
  Display* app_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  XtIntervalId timer_ = 0;
  bool timedOut_ = false;
  std::chrono::steady_clock::time_point deadline_;
};

// One click at a point: move, press, release.
struct ScreenClicker {
  ScreenClicker(Display* ctl, Display* app, int x, int y)
      : script(ctl, app,
               {PickScript::Do([=] { dorvtest::MovePointer(ctl, x, y); }),
                PickScript::Do([=] { dorvtest::ButtonDown(ctl, 1); }),
                PickScript::Do([=] { dorvtest::ButtonUp(ctl, 1); })}) {}
  size_t steps() const { return script.done(); }
  PickScript script;
};
