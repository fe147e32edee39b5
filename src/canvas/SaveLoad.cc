#include "canvas/SaveLoad.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstring>

#include "app/Alert.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "canvas/CanvasWindow.h"
#include "dialogs/FileBrowser.h"
#include "dialogs/PatternEdit.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"

namespace {

void Retitle(Widget w, const char* path) {
  const char* slash = strrchr(path, '/');
  XtVaSetValues(WidgetShellOf(w), XtNtitle, path, XtNiconName, slash ? slash + 1 : path, nullptr);
}

// The writer of a remembered format name; none when the row has no writer.
ImageWriteProc WriterOfName(const char* name) { return FormatWriter(FormatFindByName(name)); }

}  // namespace

Boolean stdSaveCommonCallback(Widget paint, const char* file, Boolean whole,
                              ImageWriteProc writer) {
  fputs("stdSaveCommonCallback", stdout);
  fflush(stdout);
  if (!file || !*file) {
    AlertPrintf(paint, "No file name supplied");
    return False;
  }
  if (!writer) {
    AlertPrintf(paint, "Error saving file:\n   %s", "no writer for this format");
    return False;
  }
  Widget owner = PaintOwner(paint);
  Display* dpy = XtDisplay(paint);
  BusyAnimateAll(True);

  Pixmap content = None, mask = None;
  Boolean ok = False;
  if (!whole) {
    if (!RegionCopyOut(paint, &content, &mask) || content == None) {
      AlertPrintf(paint, "Unable to get region");
      content = None;
    }
  } else {
    // A floating region is part of what the user sees: paste it down so the
    // file holds it rather than the hole it was lifted from.
    if (RegionIsActive(owner)) RegionCommit(owner, True);
    PaintCopyPicture(owner, &content, nullptr, nullptr);
    if (content == None) AlertPrintf(paint, "Unable to create image for saving");
  }

  if (content != None) {
    Colormap cmap = 0;
    XtVaGetValues(owner, XtNcolormap, &cmap, nullptr);
    RasterImage* image = ImageFromPixmap(owner, content, cmap);
    if (!image) {
      AlertPrintf(paint, "Unable to create image for saving");
    } else {
      if (mask != None) ImageMaskFromBitmap(owner, image, mask);
      // The lent reference: some writers use it up, others leave it.
      image->references++;
      const int before = image->references;
      const int status = writer(file, image);
      if (status != 0) {
        AlertPrintf(paint, "Error saving file:\n   %s", FormatGetError());
      } else {
        ok = True;
        if (whole) {
          XtVaSetValues(owner, XtNdirty, False, nullptr);
          if (CanvasWindow* win = CanvasOfPaint(owner)) {
            XtFree(win->fileName);
            win->fileName = XtNewString(file);
          }
        }
      }
      // Take back what was lent (a plain decrement when the writer left it),
      // then release our own.
      if (image->references == before) image->references--;
      ImageRelease(image);
    }
  }
  if (content != None) XFreePixmap(dpy, content);
  if (mask != None) XFreePixmap(dpy, mask);
  BusyAnimateAll(False);
  return ok;
}

void saveRegionFileCallback(Widget owner, char* path, ImageWriteProc writer) {
  stdSaveCommonCallback(owner, path, False, writer);
}

void saveFileCallback(Widget owner, char* path, ImageWriteProc writer) {
  // The path is the browser's static buffer: keep a copy for the title.
  char* copy = XtNewString(path ? path : "");
  if (stdSaveCommonCallback(owner, copy, True, writer)) Retitle(owner, copy);
  XtFree(copy);
}

void saveRegionMenuCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = static_cast<Widget>(closure);
  if (!RegionIsActive(paint)) {
    AlertPrintf(paint, "No region selected presently");
    return;
  }
  FileBrowserPopup(paint, FILE_BROWSER_SAVE_IMAGE, nullptr, saveRegionFileCallback, nullptr);
}

void saveAsMenuCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = static_cast<Widget>(closure);
  Widget shell = WidgetShellOf(paint);
  String title = nullptr;
  XtVaGetValues(shell, XtNtitle, &title, nullptr);
  const char* initial = title;
  if (!title || strcmp(title, "Dorv") == 0 || strcmp(title, XtName(shell)) == 0) initial = nullptr;
  FileBrowserPopup(paint, FILE_BROWSER_SAVE_IMAGE, initial, saveFileCallback, nullptr);
}

void saveMenuCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = static_cast<Widget>(closure);
  Widget shell = WidgetShellOf(paint);
  // The target is the file the canvas was read from or last written to,
  // never the title; other windows (the pattern editor) always ask.
  const char* candidate =
      strcmp(XtName(shell), "Canvas") == 0 ? CanvasFileName(PaintOwner(paint)) : nullptr;
  if (candidate && !*candidate) candidate = nullptr;
  ImageWriteProc writer = nullptr;
  if (candidate) {
    const ImageFormat* chosen = FileBrowserFormatOfShell(paint);
    if (chosen)
      writer = FormatWriter(chosen);
    else if (const char* remembered = CanvasSaveFormat(paint))
      writer = WriterOfName(remembered);
  }
  if (candidate && writer) {
    char* copy = XtNewString(candidate);  // the save replaces the stored name
    stdSaveCommonCallback(paint, copy, True, writer);
    XtFree(copy);
    return;
  }
  FileBrowserPopup(paint, FILE_BROWSER_SAVE_IMAGE, candidate, saveFileCallback, nullptr);
}

namespace {

// The file browser and the pattern editor, on the floor below, reach the
// remembered formats and the save command through their links.
[[maybe_unused]] const bool linkedBelow = [] {
  fileBrowserLink.saveFormatOf = CanvasSaveFormat;
  patternEditorLink.save = saveMenuCallback;
  return true;
}();

}  // namespace
