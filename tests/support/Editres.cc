/*
 * Asks a running program about its widgets over the editres protocol. Exchange carries one
 * request: it takes a selection, sends the shell a client message, hands over the request bytes
 * when the program fetches them, and reads the reply after the program has taken the selection
 * over. The reply is decoded into a widget tree or a value. The lookups fetch a fresh tree on each
 * call. Events read while waiting are consumed, and those that do not belong to the exchange are
 * dropped.
 */
#include "Editres.h"

#include "XServer.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

namespace dorvtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProtocolVersion = 5;
constexpr unsigned char kSendWidgetTree = 0;
constexpr unsigned char kGetValues = 5;

struct Atoms {
  Atom editres, command, protocol, clientValue, comm, reply, stamp;
};

Atoms Intern(Display* dpy) {
  Atoms a;
  a.editres = XInternAtom(dpy, "Editres", False);
  a.command = XInternAtom(dpy, "EditresCommand", False);
  a.protocol = XInternAtom(dpy, "EditresProtocol", False);
  a.clientValue = XInternAtom(dpy, "EditresClientVal", False);
  a.comm = XInternAtom(dpy, "EditresComm", False);
  a.reply = XInternAtom(dpy, "DORV_EDITRES_REPLY", False);
  a.stamp = XInternAtom(dpy, "DORV_EDITRES_STAMP", False);
  return a;
}

// Next event for our window within the deadline.
bool NextEvent(Display* dpy, Clock::time_point deadline, XEvent* ev) {
  // XPending comes first because events Xlib has already read from the socket would not wake poll.
  for (;;) {
    if (XPending(dpy)) {
      XNextEvent(dpy, ev);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
}

// A cursor over bytes it does not own, reading big-endian numbers. Each read returns false when
// too few bytes are left.
class Reader {
 public:
  Reader(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}
  bool u8(unsigned* v) {
    if (end_ - p_ < 1) return false;
    *v = *p_++;
    return true;
  }
  bool u16(unsigned* v) {
    if (end_ - p_ < 2) return false;
    *v = static_cast<unsigned>(p_[0]) << 8 | p_[1];
    p_ += 2;
    return true;
  }
  bool u32(unsigned long* v) {
    if (end_ - p_ < 4) return false;
    *v = static_cast<unsigned long>(p_[0]) << 24 | static_cast<unsigned long>(p_[1]) << 16 |
         static_cast<unsigned long>(p_[2]) << 8 | p_[3];
    p_ += 4;
    return true;
  }
  // A 16-bit length, then that many bytes: 00 02 6f 6b reads as "ok". On failure the length may
  // already be consumed, so callers give up on the whole reply.
  bool str(std::string* s) {
    unsigned n;
    if (!u16(&n) || static_cast<size_t>(end_ - p_) < n) return false;
    s->assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  size_t left() const { return static_cast<size_t>(end_ - p_); }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// Entries: ListOfWidgets, name, class, window, and (per entry, in newer
// peers) a toolkit name.
bool ParseTree(const unsigned char* data, size_t n, bool toolkitPerEntry,
               std::vector<EditresWidget>* out) {
  Reader r(data, n);
  unsigned count;
  if (!r.u16(&count)) return false;
  // Filled aside and moved to out only on success, so EditresGetTree can try the other layout
  // after a failure.
  std::vector<EditresWidget> tree;
  for (unsigned i = 0; i < count; i++) {
    EditresWidget w;
    unsigned depth;
    // A depth of zero would make stack[depth - 1] below index before the start.
    if (!r.u16(&depth) || depth == 0) return false;
    for (unsigned k = 0; k < depth; k++) {
      unsigned long id;
      if (!r.u32(&id)) return false;
      w.ids.push_back(id);
    }
    unsigned long win;
    if (!r.str(&w.name) || !r.str(&w.className) || !r.u32(&win)) return false;
    w.window = static_cast<Window>(win);
    if (toolkitPerEntry) {
      std::string toolkit;
      if (!r.str(&toolkit)) return false;
    }
    tree.push_back(std::move(w));
  }
  // One toolkit name may follow the list in this layout; bytes left after it fail the parse.
  if (!toolkitPerEntry && r.left() != 0) {
    std::string toolkit;
    if (!r.str(&toolkit) || r.left() != 0) return false;
  }
  if (toolkitPerEntry && r.left() != 0) return false;
  // Widget ids travel truncated to 32 bits and may collide; the tree comes
  // parent first, so a stack of names by depth gives each widget's path.
  std::vector<std::string> stack;
  // Example: dorv at depth 1, alert at 2, ok at 3, then menu at 2. The resize to 2 drops ok, menu
  // replaces alert, and the path becomes dorv.menu.
  for (auto& w : tree) {
    size_t depth = w.ids.size();
    stack.resize(depth);
    stack[depth - 1] = w.name;
    for (size_t k = 0; k < depth; k++) {
      if (k) w.path += ".";
      w.path += stack[k];
    }
  }
  *out = std::move(tree);
  return true;
}

// One editres request and its reply body (without the six header bytes).
// False when the program does not answer in time or reports a failure.
bool Exchange(Display* dpy, Window shellWindow, unsigned char command,
              const std::vector<unsigned char>& body, std::chrono::milliseconds timeout,
              std::vector<unsigned char>* replyBody) {
  // One deadline covers the time stamp, the request and the reply.
  auto deadline = Clock::now() + timeout;
  Atoms a = Intern(dpy);
  Window root = DefaultRootWindow(dpy);
  // Never mapped: it owns the selection, holds properties and receives events. Selection events
  // need no mask, but PropertyNotify does.
  Window ours = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(dpy, ours, PropertyChangeMask);

  // A server time stamp for the selection.
  XChangeProperty(dpy, ours, a.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  // Appending zero bytes still raises PropertyNotify, which carries the server's time. CurrentTime
  // stands for not known yet.
  Time stamp = CurrentTime;
  XEvent ev;
  while (stamp == CurrentTime && NextEvent(dpy, deadline, &ev))
    if (ev.type == PropertyNotify && ev.xproperty.window == ours) stamp = ev.xproperty.time;
  if (stamp == CurrentTime) {
    XDestroyWindow(dpy, ours);
    return false;
  }

  // Tells this reply from a late one to an earlier request. Being one byte, it wraps from 255 to
  // 0.
  static unsigned char serial = 0;
  unsigned char ident = ++serial;
  std::vector<unsigned char> request = {ident, command};
  // The header is ident, command and the body size with the high byte first. A body of 19 bytes
  // gives 00 00 00 13.
  unsigned long size = body.size();
  for (int shift = 24; shift >= 0; shift -= 8)
    request.push_back(static_cast<unsigned char>(size >> shift));
  request.insert(request.end(), body.begin(), body.end());

  // The selection must be owned before the message goes out, because the program reacts by
  // fetching the request from the owner.
  XSetSelectionOwner(dpy, a.comm, ours, stamp);
  XClientMessageEvent cm;
  memset(&cm, 0, sizeof cm);
  cm.type = ClientMessage;
  cm.window = shellWindow;
  cm.message_type = a.editres;
  cm.format = 32;
  cm.data.l[0] = static_cast<long>(stamp);
  cm.data.l[1] = static_cast<long>(a.comm);
  cm.data.l[2] = ident;
  cm.data.l[3] = kProtocolVersion;
  XSendEvent(dpy, shellWindow, False, NoEventMask, reinterpret_cast<XEvent*>(&cm));
  XFlush(dpy);

  bool asked = false, ok = false;
  while (!ok && NextEvent(dpy, deadline, &ev)) {
    if (ev.type == SelectionRequest && ev.xselectionrequest.selection == a.comm) {
      // The program fetches the request from us.
      XSelectionRequestEvent& rq = ev.xselectionrequest;
      XSelectionEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.type = SelectionNotify;
      reply.requestor = rq.requestor;
      reply.selection = rq.selection;
      reply.target = rq.target;
      reply.time = rq.time;
      reply.property = None;
      if (rq.target == a.command && rq.property != None) {
        // Written before the SelectionNotify is sent, since that event tells the program to read
        // the property.
        XChangeProperty(dpy, rq.requestor, rq.property, a.protocol, 8, PropModeReplace,
                        request.data(), static_cast<int>(request.size()));
        reply.property = rq.property;
      }
      XSendEvent(dpy, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      XFlush(dpy);
    } else if (ev.type == SelectionClear && ev.xselectionclear.selection == a.comm && !asked) {
      // The program took the selection over: its answer is ready.
      asked = true;
      // The new owner stores the reply in our property and sends SelectionNotify; asked limits
      // this to one conversion per exchange.
      XConvertSelection(dpy, a.comm, a.clientValue, a.reply, ours, CurrentTime);
      XFlush(dpy);
    } else if (ev.type == SelectionNotify && ev.xselection.requestor == ours) {
      if (ev.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* data = nullptr;
      // The length is in 32-bit units, so 1 << 24 allows 64 MiB. True deletes the property once it
      // has been read in full.
      if (XGetWindowProperty(dpy, ours, a.reply, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                             &n, &after, &data) == Success &&
          data && type == a.protocol && format == 8 && n >= 6) {
        Reader r(data, n);
        unsigned rid = 0, kind = 1;
        unsigned long len = 0;
        r.u8(&rid);
        r.u8(&kind);
        r.u32(&len);
        // n is at least 6 here, so n - 6 cannot wrap, and the copy stays inside the data: with n =
        // 20 a len of 14 passes and 15 fails.
        if (rid == ident && kind == 0 && len <= n - 6) {
          replyBody->assign(data + 6, data + 6 + len);
          ok = true;
        }
      }
      if (data) XFree(data);
      break;
    }
  }
  // Also gives up the selection if we still own it.
  XDestroyWindow(dpy, ours);
  XFlush(dpy);
  return ok;
}

void Put16(std::vector<unsigned char>* out, unsigned v) {
  out->push_back(static_cast<unsigned char>(v >> 8));
  out->push_back(static_cast<unsigned char>(v));
}

}  // namespace

bool EditresGetTree(Display* dpy, Window shellWindow, std::vector<EditresWidget>* out,
                    std::chrono::milliseconds timeout) {
  std::vector<unsigned char> reply;
  if (!Exchange(dpy, shellWindow, kSendWidgetTree, {}, timeout, &reply)) return false;
  // Peers differ in where the toolkit name goes: a single trailing name is tried first, one name
  // per entry second.
  return ParseTree(reply.data(), reply.size(), false, out) ||
         ParseTree(reply.data(), reply.size(), true, out);
}

bool EditresGetValue(Display* dpy, Window shellWindow, const EditresWidget& widget,
                     const std::string& resource, std::string* value,
                     std::chrono::milliseconds timeout) {
  // Name length, name, number of widgets, length of the id path, then the ids at four bytes each.
  // For label on a widget two deep that is 2 + 5 + 2 + 2 + 8 = 19 bytes.
  std::vector<unsigned char> body;
  Put16(&body, static_cast<unsigned>(resource.size()));
  body.insert(body.end(), resource.begin(), resource.end());
  Put16(&body, 1);
  Put16(&body, static_cast<unsigned>(widget.ids.size()));
  for (unsigned long id : widget.ids)
    for (int shift = 24; shift >= 0; shift -= 8)
      body.push_back(static_cast<unsigned char>(id >> shift));
  std::vector<unsigned char> reply;
  if (!Exchange(dpy, shellWindow, kGetValues, body, timeout, &reply)) return false;
  // A count of answers (one), then the value as text.
  Reader r(reply.data(), reply.size());
  unsigned count = 0;
  return r.u16(&count) && count == 1 && r.str(value);
}

bool EditresSync(Display* dpy, Window shellWindow, std::chrono::milliseconds timeout) {
  // Makes the server finish our earlier requests first, so the events they cause are queued for
  // the program ahead of the question.
  XSync(dpy, False);
  std::vector<EditresWidget> tree;
  return EditresGetTree(dpy, shellWindow, &tree, timeout);
}

namespace {

// Matches whole names only: dorv.alert.ok ends with ok and alert.ok, but not with k, since the
// character before the match must be a dot.
bool PathEndsWith(const std::string& path, const std::string& names) {
  if (path == names) return true;
  return path.size() > names.size() &&
         path.compare(path.size() - names.size(), names.size(), names) == 0 &&
         path[path.size() - names.size() - 1] == '.';
}

}  // namespace

Window EditresFindWindow(Display* dpy, Window shellWindow, const std::string& names,
                         std::chrono::milliseconds timeout) {
  std::vector<EditresWidget> tree;
  if (!EditresGetTree(dpy, shellWindow, &tree, timeout)) return 0;
  // A match without a window of its own (0 or 2) is passed over for a later one.
  for (const auto& w : tree)
    if (PathEndsWith(w.path, names) && w.window > 2) return w.window;
  return 0;
}

Window EditresWaitForWidget(Display* dpy, Window shellWindow, const std::string& names,
                            std::chrono::milliseconds timeout) {
  Window found = 0;
  WaitFor(
      [&] {
        // Each query may take up to five seconds, so the call can run past the timeout.
        Window w = EditresFindWindow(dpy, shellWindow, names, std::chrono::seconds(5));
        found = Viewable(dpy, w) ? w : 0;
        return found != 0;
      },
      timeout);
  return found;
}

std::string EditresDump(const std::vector<EditresWidget>& tree) {
  std::string s;
  char buf[64];
  for (const auto& w : tree) {
    snprintf(buf, sizeof buf, " 0x%lx\n", static_cast<unsigned long>(w.window));
    s += w.path + " " + w.className + buf;
  }
  return s;
}

bool EditresChooseMenu(Display* dpy, Window shellWindow, Window button, const std::string& menu,
                       const std::function<int(int height)>& yOf) {
  int rx, ry;
  RootPosition(dpy, button, 5, 5, &rx, &ry);
  MovePointer(dpy, rx, ry);
  // The button stays down from here; both ways out release it.
  ButtonDown(dpy, 1);
  Window m = 0;
  if (!WaitFor([&] {
        m = EditresFindWindow(dpy, shellWindow, menu, std::chrono::seconds(2));
        return Viewable(dpy, m);
      })) {
    ButtonUp(dpy, 1);
    return false;
  }
  XWindowAttributes a;
  XGetWindowAttributes(dpy, m, &a);
  int mx, my;
  RootPosition(dpy, m, 10, yOf(a.height), &mx, &my);
  // Entering the entry from its side makes the menu highlight it.
  MovePointer(dpy, mx - 2, my);
  MovePointer(dpy, mx, my);
  // The program answers only after handling the motion queued before the
  // question, so the entry under the pointer is set when the button goes up.
  std::vector<EditresWidget> tree;
  bool seen = EditresGetTree(dpy, shellWindow, &tree);
  // Let go even without an answer, and before the checks, so a failure does not leave the button
  // held.
  ButtonUp(dpy, 1);
  bool gone = WaitFor([&] { return !Viewable(dpy, m); });
  EXPECT_TRUE(seen) << menu << ": no answer while the pointer was over it";
  EXPECT_TRUE(gone) << menu << " stayed up after the release";
  return seen && gone;
}

}  // namespace dorvtest
