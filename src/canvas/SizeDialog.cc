// The size prompt for new canvases and for resizing a canvas's picture,
// with the confirmation a resize needs.
#include "canvas/SizeDialog.h"

#include <X11/StringDefs.h>

#include <cstdio>

#include "app/Alert.h"
#include "app/App.h"
#include "app/Settings.h"
#include "app/Prompt.h"
#include "app/Util.h"
#include "canvas/CanvasRead.h"
#include "canvas/FatBits.h"
#include "image/Image.h"
#include "paint/Paint.h"

namespace {

// Template rows, copied into each request before the starting texts are filled in, so this shared
// table stays unchanged. The OK callback reads the results by index, which fixes the order width,
// height, zoom.
const PromptField sizeFields[] = {
    {const_cast<String>("Width:"), 5, nullptr, nullptr, nullptr},
    {const_cast<String>("Height:"), 5, nullptr, nullptr, nullptr},
    {const_cast<String>("Zoom:"), 5, nullptr, nullptr, nullptr},
};
static_assert(sizeof(sizeFields) / sizeof(sizeFields[0]) ==
                  sizeof(SizeDialogRequest::fields) / sizeof(SizeDialogRequest::fields[0]),
              "one request field per prompt field");

void RequestFree(SizeDialogRequest* r) { XtFree(reinterpret_cast<char*>(r)); }

}  // namespace

const char* SizeDialogCheck(int width, int height, int zoom, bool newCanvas) {
  // The zoomed window must stay addressable: an existing canvas keeps its
  // zoom, so its sides are bounded by it; a new canvas's zoom is checked on
  // its own. A zoom below 1 is taken as 1.
  int limit = IMAGE_MAX_SIDE;
  if (!newCanvas && zoom > 1) limit = PAINT_MAX_WINDOW_SIDE / zoom;
  if (width <= 0 || width > limit) return "Invalid width";
  if (height <= 0 || height > limit) return "Invalid height";
  if (newCanvas && zoom > 1) {
    // Both sides are at least 1 here, so the division is defined, and dividing instead of
    // multiplying keeps a huge zoom from overflowing. The longer side decides: for 300 by 200 with
    // zoom 4, the zoom is refused when the window limit divided by 300 comes to less than 4.
    int side = width > height ? width : height;
    if (zoom > PAINT_MAX_WINDOW_SIDE / side) return "Invalid zoom";
  }
  return nullptr;
}

// Allocates the request that travels as closure through the prompt and, for a resize, through the
// warning after it. The callback that ends the exchange frees it.
void SizeDialogOpen(Widget parent, Widget paint, SizeDialogProc proc) {
  SizeDialogRequest* r = reinterpret_cast<SizeDialogRequest*>(XtMalloc(sizeof(SizeDialogRequest)));
  r->parent = parent;
  r->paint = paint;
  r->proc = proc;
  r->zoom = 1;
  if (paint) {
    XtVaGetValues(paint, XtNdrawWidth, &r->width, XtNdrawHeight, &r->height, XtNzoom, &r->zoom,
                  nullptr);
  } else {
    r->width = 300, r->height = 200;
    SettingsDefaultSize(&r->width, &r->height);
  }
  // Open already: it only comes to the front.
  if (PromptShellOf(parent, "sizeselect")) {
    PromptOpen(parent, "sizeselect", nullptr, nullptr, nullptr, nullptr);
    // The prompt already open carries its own request, so no callback will receive this one.
    RequestFree(r);
    return;
  }
  const int values[3] = {r->width, r->height, r->zoom};
  for (int i = 0; i < 3; i++) {
    r->fields[i] = sizeFields[i];
    snprintf(r->texts[i], sizeof(r->texts[i]), "%d", values[i]);
    r->fields[i].initial = r->texts[i];
  }
  r->prompt.heading = const_cast<String>("Enter the desired image size:");
  // A resize offers only width and height; its zoom row is filled in but not counted.
  r->prompt.fieldCount = paint ? 2 : 3;
  r->prompt.fields = r->fields;
  PromptOpen(parent, "sizeselect", &r->prompt, sizeDialogOkCallback, sizeDialogCancelCallback, r);
}

void sizeDialogOkCallback(Widget parent, XtPointer closure, XtPointer promptPtr) {
  SizeDialogRequest* r = static_cast<SizeDialogRequest*>(closure);
  PromptInfo* prompt = static_cast<PromptInfo*>(promptPtr);
  int width = CanvasReadInt(prompt->fields[0].result);
  int height = CanvasReadInt(prompt->fields[1].result);
  // A resize takes the zoom read from the widget at opening, as its prompt has no zoom row.
  int zoom = r->paint ? r->zoom : CanvasReadInt(prompt->fields[2].result);
  if (const char* refusal = SizeDialogCheck(width, height, zoom, r->paint == nullptr)) {
    AlertPrintf(parent, "%s", refusal);
    RequestFree(r);
    return;
  }
  if (!r->paint) {
    if (r->proc) r->proc(parent, width, height, zoom);
    RequestFree(r);
    return;
  }
  // The request still holds the size from the opening, so this test must come before the new size
  // is stored. An unchanged size ends here without a warning and without marking the picture
  // dirty.
  if (width == r->width && height == r->height) {
    RequestFree(r);
    return;
  }
  r->width = width;
  r->height = height;
  // The request now passes to the alert, so it must not be freed on this path.
  AlertShow(WidgetShellOf(r->paint), "Warning: this operation cannot be undone\nContinue?",
            sizeDialogApplyCallback, sizeDialogCancelCallback, r);
}

void sizeDialogApplyCallback(Widget, XtPointer closure, XtPointer) {
  SizeDialogRequest* r = static_cast<SizeDialogRequest*>(closure);
  XtVaSetValues(r->paint, XtNdrawWidth, r->width, XtNdrawHeight, r->height, XtNdirty, True,
                nullptr);
  FatbitsZoomChanged(r->paint, -1);
  RequestFree(r);
}

// Cancel procedure of both the prompt and the warning; in either case the picture is untouched.
void sizeDialogCancelCallback(Widget, XtPointer closure, XtPointer) {
  RequestFree(static_cast<SizeDialogRequest*>(closure));
}
