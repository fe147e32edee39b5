// Autocrop of a Paint widget's picture to its content.
#include "paint/Crop.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include "app/Busy.h"
#include "app/PixelStrip.h"
#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"

// Picks a background from the corners, trims whole rows from the top and the bottom, then narrows
// the left and right edges over the rows that remain.
bool CropFindContent(int width, int height, CropPixelProc pixel, const void* data,
                     XRectangle* box) {
  if (width < 1 || height < 1) return false;
  unsigned long tl = pixel(data, 0, 0), tr = pixel(data, width - 1, 0);
  unsigned long bl = pixel(data, 0, height - 1), br = pixel(data, width - 1, height - 1);
  unsigned long bg;
  if (tl == tr || tl == bl || tl == br)
    bg = tl;
  else if (tr == bl || tr == br)
    bg = tr;
  else if (bl == br)
    bg = bl;
  else
    return false;

  auto rowHasContent = [&](int y) {
    for (int x = 0; x < width; x++)
      if (pixel(data, x, y) != bg) return true;
    return false;
  };
  // Reaching height means that each row is pure background. Otherwise row top has content, which
  // ends the upward scan at top at the latest.
  int top = 0;
  while (top < height && !rowHasContent(top)) top++;
  if (top == height) return false;
  int bottom = height - 1;
  while (bottom > top && !rowHasContent(bottom)) bottom--;

  // Starting values outside the picture let the first content pixel set each edge. Later rows are
  // scanned only outside the edges found so far: content at 5 to 9 and then at 3 to 7 moves left
  // to 3 and keeps right at 9.
  int left = width, right = -1;
  for (int y = top; y <= bottom; y++) {
    for (int x = 0; x < left; x++)
      if (pixel(data, x, y) != bg) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; x--)
      if (pixel(data, x, y) != bg) {
        right = x;
        break;
      }
  }
  int bw = right - left + 1, bh = bottom - top + 1;
  if (bw == width && bh == height) return false;
  box->x = static_cast<short>(left);
  box->y = static_cast<short>(top);
  box->width = static_cast<unsigned short>(bw);
  box->height = static_cast<unsigned short>(bh);
  return true;
}

namespace {
// Adapts XGetPixel, which takes a non-const XImage, to CropPixelProc.
unsigned long ImagePixel(const void* data, int x, int y) {
  return XGetPixel(const_cast<XImage*>(static_cast<const XImage*>(data)), x, y);
}
}  // namespace

void PaintCropToContent(Widget w) {
  // A view crops its master's picture.
  Widget paint = PaintOwner(w);
  BusyAnimateAll(True);
  // Comes before the size and the picture are read, so that both include its effect.
  RegionCommit(paint, True);

  Display* dpy = XtDisplay(paint);
  int width = 0, height = 0, depth = 0;
  XtVaGetValues(paint, XtNdrawWidth, &width, XtNdrawHeight, &height, XtNdepth, &depth, nullptr);
  Pixmap picture = PaintCurrentPicture(paint);
  // Without a picture the image stays null, crop stays false, and control still reaches the
  // closing BusyAnimateAll.
  XImage* image = picture ? ClientImageCreate(dpy, nullptr, depth, width, height) : nullptr;
  XRectangle box;
  bool crop = false;
  if (image) {
    PixelStripGetSubImage(dpy, picture, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), image, 0, 0);
    crop = CropFindContent(width, height, ImagePixel, image, &box);
    XDestroyImage(image);
  }
  if (crop) {
    // The content is copied aside first, because the resize below works on the picture it comes
    // from.
    Pixmap content =
        XCreatePixmap(dpy, picture, box.width, box.height, static_cast<unsigned>(depth));
    GC gc = XCreateGC(dpy, content, 0, nullptr);
    XCopyArea(dpy, picture, content, gc, box.x, box.y, box.width, box.height, 0, 0);
    XFreeGC(dpy, gc);
    Pixmap old = None;
    XtVaGetValues(paint, XtNpixmap, &old, nullptr);
    XtVaSetValues(paint, XtNdrawWidth, static_cast<int>(box.width), XtNdrawHeight,
                  static_cast<int>(box.height), nullptr);
    // The widget's set_values puts the old size back when it cannot get memory for the new one, so
    // the size is read back before the content is handed over.
    int nw = 0, nh = 0;
    XtVaGetValues(paint, XtNdrawWidth, &nw, XtNdrawHeight, &nh, nullptr);
    if (nw == box.width && nh == box.height) {
      XtVaSetValues(paint, XtNpixmap, content, XtNdirty, True, nullptr);
      // The picture it was made with is replaced for good.
      if (old != None && old != content) XFreePixmap(dpy, old);
      XRectangle all = {0, 0, box.width, box.height};
      PaintRefreshRect(paint, &all, True);
    } else {
      // The resize did not take effect, so the copy has no user and is freed here.
      XFreePixmap(dpy, content);
    }
  }
  BusyAnimateAll(False);
}
