#include "canvas/Clipboard.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>

#include <climits>
#include <cstring>

#include "app/App.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "app/XError.h"
#include "canvas/ToolboxLink.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "paint/Region.h"

Clipboard clipboard;
Boolean ownsPrimary = False;

namespace {

// The widget PRIMARY was taken for; a widget destroyed without a
// SelectionClear must not leave us believing we still own it.
Widget primaryOwner;

// The test keeps a late call for an earlier widget from clearing the ownership of a newer one.
void primaryOwnerDestroyCallback(Widget w, XtPointer, XtPointer) {
  if (w != primaryOwner) return;
  primaryOwner = nullptr;
  ownsPrimary = False;
}

// Call this before primaryOwner changes, because the callback is removed from the widget still
// recorded there. It leaves ownsPrimary to the caller.
void ForgetPrimaryOwner() {
  if (primaryOwner)
    XtRemoveCallback(primaryOwner, XtNdestroyCallback, primaryOwnerDestroyCallback, nullptr);
  primaryOwner = nullptr;
}

Atom targetsAtom;

// Atoms belong to one server, so the cached value holds for the display of the first call.
Atom TargetsAtom(Display* dpy) {
  if (targetsAtom == None) targetsAtom = XInternAtom(dpy, "TARGETS", False);
  return targetsAtom;
}

Atom pasteTargets[2] = {XA_PIXMAP, XA_BITMAP};

// One target at a time: asking for both at once makes Xt send MULTIPLE,
// whose replies it mishandles with some owners.
struct PasteRequest {
  int next;  // index in pasteTargets of the target asked for
};

// The reply to one target, taken in pieces: asked for whole, Xt allocates
// whatever size an INCR reply claims before any of it comes. A pixmap id
// is one item, so a reply is decided once it ends or has more.
struct PasteTransfer {
  PasteRequest* request;  // null once decided, while pieces may still come
  Atom type;
  unsigned long items;
  unsigned long id;
};

void AskForTarget(Widget w, PasteRequest* req);

extern "C" void pastePieceCallback(Widget w, XtPointer closure, Atom* selection, Atom* type,
                                   XtPointer value, unsigned long* length, int* format) {
  PasteTransfer* t = static_cast<PasteTransfer*>(closure);
  // A refusal, a time-out or the empty piece that closes a transfer.
  const bool last = !value || !length || *length == 0 || (type && *type == XT_CONVERT_FAIL);
  if (t->request && !last) {
    if (type && (*type == XA_PIXMAP || *type == XA_BITMAP) && format && *format == 32) {
      if (t->items == 0) {
        t->type = *type;
        t->id = *static_cast<unsigned long*>(value);
      }
      t->items += *length;
    } else {
      t->items = ULONG_MAX;
    }
  }
  XtFree(static_cast<char*>(value));
  if (t->request && (last || t->items > 1)) {
    PasteRequest* req = t->request;
    t->request = nullptr;
    Atom replyType = t->items == 1 ? t->type : None;
    unsigned long count = t->items == 1 ? 1 : 0;
    int replyFormat = 32;
    XtPointer id = nullptr;
    if (count) {
      id = XtMalloc(sizeof(unsigned long));
      *static_cast<unsigned long*>(id) = t->id;
    }
    selectionReplyCallback(w, req, selection, &replyType, id, &count, &replyFormat);
  }
  if (last) XtFree(reinterpret_cast<char*>(t));
}

void AskForTarget(Widget w, PasteRequest* req) {
  PasteTransfer* t = reinterpret_cast<PasteTransfer*>(XtCalloc(1, sizeof(PasteTransfer)));
  t->request = req;
  XtGetSelectionValueIncremental(w, XA_PRIMARY, pasteTargets[req->next], pastePieceCallback, t,
                                 appGlobals.lastButtonTime);
}

// Clearing the handles makes a second call harmless. Size and colormap keep their old values until
// the caller sets them.
void FreeContent(Display* dpy) {
  if (clipboard.pixmap) XFreePixmap(dpy, clipboard.pixmap);
  if (clipboard.mask) XFreePixmap(dpy, clipboard.mask);
  clipboard.pixmap = clipboard.mask = 0;
  if (clipboard.image) ImageRelease(clipboard.image);
  clipboard.image = nullptr;
}

// A widget has no window before it is realized; the root window then serves to name the screen.
Drawable WindowOrRoot(Widget w) {
  return XtIsRealized(w) ? XtWindow(w) : RootWindowOfScreen(XtScreen(w));
}

// A copy made with the copy function, whatever the drawing operation is.
Pixmap CopyPixmap(Widget w, Pixmap src, int width, int height, int depth) {
  // The depth must be that of src, since XCopyArea fails between different depths and the result
  // is then None.
  Display* dpy = XtDisplay(w);
  if (!ImageSizeValid(width, height)) return None;
  Pixmap p = PixmapCreateChecked(dpy, WindowOrRoot(w), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), static_cast<unsigned>(depth));
  if (p == None) return None;
  // src may be another client's pixmap and vanish at any moment. The error shows only when the
  // trap ends, so the new pixmap is kept until then and freed if the copy failed.
  XErrorTrapBegin(dpy);
  GC gc = XCreateGC(dpy, p, 0, nullptr);
  XCopyArea(dpy, src, p, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
            0);
  XFreeGC(dpy, gc);
  if (XErrorTrapEnd(dpy) != 0) {
    XFreePixmap(dpy, p);
    return None;
  }
  return p;
}

// Size and depth of a pixmap another client named; False when it is not a
// pixmap we can use.
bool CheckedGeometry(Display* dpy, Pixmap p, int* width, int* height, int* depth) {
  if (p == None) return false;
  Window root;
  int x, y;
  unsigned w = 0, h = 0, bw, d = 0;
  XErrorTrapBegin(dpy);
  Status ok = XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &bw, &d);
  if (XErrorTrapEnd(dpy) != 0 || !ok) return false;
  // The product is taken in long. 8192 x 8192 is exactly the limit and passes; one more column is
  // refused. The outputs are written on success only.
  if (!ImageSizeValid(static_cast<int>(w), static_cast<int>(h)) ||
      static_cast<long>(w) * static_cast<long>(h) > CLIPBOARD_MAX_PIXELS)
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *depth = static_cast<int>(d);
  return true;
}

}  // namespace

void ClipboardReset() {
  memset(&clipboard, 0, sizeof(clipboard));
  ForgetPrimaryOwner();
  ownsPrimary = False;
}

// The old content goes first, so an image the clipboard already holds must come with a further
// reference. A null image leaves the clipboard empty.
void ClipboardSetImage(Widget w, RasterImage* image) {
  FreeContent(XtDisplay(w));
  clipboard.image = image;
  clipboard.colormap = 0;
  clipboard.width = image ? image->width : 0;
  clipboard.height = image ? image->height : 0;
}

void ClipboardStore(Display* dpy, Pixmap pixmap, Pixmap mask, int width, int height,
                    Colormap colormap) {
  // This frees the old pixmaps, so the caller must not pass in the ones the clipboard already
  // holds.
  FreeContent(dpy);
  clipboard.pixmap = pixmap;
  clipboard.mask = mask;
  clipboard.width = width;
  clipboard.height = height;
  clipboard.colormap = colormap;
}

Boolean ClipboardOwnPrimary(Widget w) {
  ForgetPrimaryOwner();
  // primaryOwner is set after this call, because taking the selection from another of our widgets
  // can run selectionLoseCallback, which clears it.
  ownsPrimary = XtOwnSelection(w, XA_PRIMARY, appGlobals.lastButtonTime, selectionConvertCallback,
                               selectionLoseCallback, nullptr);
  if (ownsPrimary) {
    primaryOwner = w;
    XtAddCallback(w, XtNdestroyCallback, primaryOwnerDestroyCallback, nullptr);
  }
  return ownsPrimary;
}

Boolean ClipboardOwnsPrimary(Widget w) {
  // Another client may have taken PRIMARY while its SelectionClear is still queued here;
  // ownsPrimary is then still True, hence the question to the server below.
  if (!ownsPrimary || !primaryOwner || !XtIsRealized(primaryOwner)) return False;
  // The server's word, not our memory of it.
  return XGetSelectionOwner(XtDisplay(w), XA_PRIMARY) == XtWindow(primaryOwner);
}

extern "C" {

Boolean selectionConvertCallback(Widget w, Atom*, Atom* target, Atom* type, XtPointer* value,
                                 unsigned long* length, int* format) {
  // Image-only content is not offered, not even through TARGETS.
  if (!clipboard.pixmap) return False;
  Display* dpy = XtDisplay(w);
  if (*target == TargetsAtom(dpy)) {
    // XtOwnSelection was given no done procedure, so Xt frees the value itself with XtFree; it has
    // to come from XtMalloc.
    Atom* list = reinterpret_cast<Atom*>(XtMalloc(3 * sizeof(Atom)));
    list[0] = XA_PIXMAP;
    list[1] = XA_BITMAP;
    list[2] = TargetsAtom(dpy);
    *type = XA_ATOM;
    *format = 32;
    *length = 3;
    *value = list;
    return True;
  }
  if (*target != XA_PIXMAP && *target != XA_BITMAP) return False;
  int width = 0, height = 0, depth = 0;
  DrawableGeometry(dpy, clipboard.pixmap, &width, &height, &depth);
  // The requestor gets a copy, so a later store can free the clipboard's pixmap without harm to
  // it.
  Pixmap p = CopyPixmap(w, clipboard.pixmap, width, height, depth);
  if (p == None) return False;
  Pixmap* v = reinterpret_cast<Pixmap*>(XtMalloc(sizeof(Pixmap)));
  *v = p;
  *type = XA_PIXMAP;
  *format = 32;
  *length = 1;
  *value = v;
  return True;
}

void selectionLoseCallback(Widget, Atom*) {
  ForgetPrimaryOwner();
  ownsPrimary = False;
}

// Never handed to XtOwnSelection: given a done procedure, Xt leaves every
// converted value to the owner to free, and this one frees nothing.
void selectionDoneCallback(Widget, Atom*, Atom*) {}

void selectionReplyCallback(Widget w, XtPointer closure, Atom*, Atom* type, XtPointer value,
                            unsigned long* length, int* format) {
  PasteRequest* req = static_cast<PasteRequest*>(closure);
  if (req) {
    Display* dpy = XtDisplay(w);
    bool stored = false;
    if (type && (*type == XA_PIXMAP || *type == XA_BITMAP) && value && format && *format == 32 &&
        length && *length == 1) {
      Pixmap p = static_cast<Pixmap>(*static_cast<unsigned long*>(value));
      int width, height, depth;
      // Depth 1 or our own: anything else cannot be drawn into our pictures.
      if (CheckedGeometry(dpy, p, &width, &height, &depth) &&
          (depth == 1 || depth == static_cast<int>(w->core.depth))) {
        Pixmap copy = CopyPixmap(w, p, width, height, depth);
        if (copy != None) {
          ClipboardStore(dpy, copy, None, width, height,
                         depth == 1 ? CLIPBOARD_BITMAP_MAP : DefaultColormapOfScreen(XtScreen(w)));
          stored = true;
        }
      }
    }
    XtFree(static_cast<char*>(value));
    if (!stored && ++req->next < static_cast<int> XtNumber(pasteTargets)) {
      AskForTarget(w, req);
      return;
    }
    XtFree(reinterpret_cast<char*>(req));
  }
  ClipboardPasteInto(w);
}

}  // extern "C"

void ClipboardRequestPrimary(Widget w) {
  AskForTarget(w, reinterpret_cast<PasteRequest*>(XtCalloc(1, sizeof(PasteRequest))));
}

void ClipboardPasteInto(Widget w) {
  if (!clipboard.pixmap && !clipboard.image) return;
  Display* dpy = XtDisplay(w);
  XRectangle rect = {0, 0, static_cast<unsigned short>(clipboard.width),
                     static_cast<unsigned short>(clipboard.height)};
  Pixmap mask = None;
  if (clipboard.mask)
    mask = CopyPixmap(w, clipboard.mask, clipboard.width, clipboard.height, 1);
  else if (clipboard.image && clipboard.image->mask && !clipboard.pixmap)
    mask = ImageMaskToBitmap(w, clipboard.image);
  Colormap cmap = w->core.colormap;
  Pixmap pix = None;
  // Pixels can be copied directly only if they mean the same colours in both colormaps.
  // CLIPBOARD_BITMAP_MAP equals no widget's colormap, so depth-1 content is always converted
  // through an image.
  if (!clipboard.pixmap || clipboard.colormap != cmap) {
    bool busy = static_cast<long>(clipboard.width) * clipboard.height > 1024;
    if (busy) BusyAnimateAll(True);
    RasterImage* im;
    if (clipboard.pixmap) {
      im = ImageFromPixmap(w, clipboard.pixmap, clipboard.colormap);
    } else {
      im = clipboard.image;
      // The extra reference is the one released on failure, so the clipboard's own survives.
      im->references++;
    }
    if (im && !ImageToColormapPixmap(im, w, &pix, cmap)) {
      ImageRelease(im);
      pix = None;
    }
    if (busy) BusyAnimateAll(False);
  } else {
    pix = CopyPixmap(w, clipboard.pixmap, clipboard.width, clipboard.height,
                     static_cast<int>(w->core.depth));
  }
  if (pix == None) {
    if (mask) XFreePixmap(dpy, mask);
    return;
  }
  RegionPlace(w, &rect, pix, mask);
  EditEnsureSelectTool();
}
