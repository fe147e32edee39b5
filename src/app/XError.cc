#include "app/XError.h"

#include <cstdio>

namespace {

int trapDepth = 0;
int trappedCode = 0;
XErrorHandler handlerBeforeTrap = nullptr;
unsigned long reportedCount = 0;

int trapHandler(Display*, XErrorEvent* ev) {
  if (trappedCode == 0) trappedCode = ev->error_code;
  return 0;
}

int nonFatalHandler(Display* dpy, XErrorEvent* ev) {
  char text[256];
  XGetErrorText(dpy, ev->error_code, text, sizeof text);
  reportedCount++;
  fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, ev->request_code,
          ev->minor_code, ev->resourceid);
  return 0;
}

}  // namespace

void XErrorHandlerInstall() { XSetErrorHandler(nonFatalHandler); }

// The trap installs its own handler, so it works whatever handler is in
// place (the toolkit's, a test's); nested traps share the outermost one.
void XErrorTrapBegin(Display* dpy) {
  // Earlier requests' errors belong to the ordinary handler.
  XSync(dpy, False);
  if (trapDepth++ == 0) {
    trappedCode = 0;
    handlerBeforeTrap = XSetErrorHandler(trapHandler);
  }
}

int XErrorTrapEnd(Display* dpy) {
  XSync(dpy, False);
  int code = trappedCode;
  if (trapDepth > 0 && --trapDepth == 0) {
    XSetErrorHandler(handlerBeforeTrap);
    trappedCode = 0;
  }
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
