#include "app/XError.h"

#include <cstdio>

namespace {

bool trapping = false;
int trappedCode = 0;
unsigned long reportedCount = 0;

int nonFatalHandler(Display* dpy, XErrorEvent* ev) {
  if (trapping) {
    if (trappedCode == 0) trappedCode = ev->error_code;
    return 0;
  }
  char text[256];
  XGetErrorText(dpy, ev->error_code, text, sizeof text);
  reportedCount++;
  fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, ev->request_code,
          ev->minor_code, ev->resourceid);
  return 0;
}

}  // namespace

void XErrorHandlerInstall() { XSetErrorHandler(nonFatalHandler); }

void XErrorTrapBegin(Display* dpy) {
  // Earlier requests' errors belong to the ordinary handler.
  XSync(dpy, False);
  trapping = true;
  trappedCode = 0;
}

int XErrorTrapEnd(Display* dpy) {
  XSync(dpy, False);
  trapping = false;
  int code = trappedCode;
  trappedCode = 0;
  return code;
}

Pixmap PixmapCreateChecked(Display* dpy, Drawable d, unsigned width, unsigned height,
                           unsigned depth) {
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return 0;
  XErrorTrapBegin(dpy);
  Pixmap p = XCreatePixmap(dpy, d, width, height, depth);
  if (XErrorTrapEnd(dpy) != 0) {
    // The id was never made; freeing it would only raise another error.
    return 0;
  }
  return p;
}

unsigned long XErrorReportedCount() { return reportedCount; }
