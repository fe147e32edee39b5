// Writing a canvas's picture or region to an image file: the file menu's
// "save", "saveas" and "saveregion", and the common routine behind them.
// Reading a file in whatever format it is (FileReadBestGuess) and the format
// remembered for a canvas opened from a file (SaveFormatForNewCanvas) live
// with the format table and the file browser.
#pragma once

#include <X11/Intrinsic.h>

#include "formats/Format.h"

// Writes the whole picture (whole True) or the region's untransformed
// content with its mask. Every failure is an alert on the widget; True only
// when the file was written. A whole save clears "dirty" and remembers file
// as the canvas's file name. Prints "stdSaveCommonCallback" (no line end).
Boolean stdSaveCommonCallback(Widget paint, const char* file, Boolean whole, ImageWriteProc writer);

// OK procedures of the save browsers (FileBrowserSaveProc).
void saveRegionFileCallback(Widget owner, char* path, ImageWriteProc writer);
// Retitles the window with the path only when the file was written.
void saveFileCallback(Widget owner, char* path, ImageWriteProc writer);

// File menu items; closure is the Paint widget.
void saveRegionMenuCallback(Widget item, XtPointer paint, XtPointer callData);
void saveAsMenuCallback(Widget item, XtPointer paint, XtPointer callData);
// Writes back to the canvas's own file in its remembered format when it has
// both, else asks with the save browser.
void saveMenuCallback(Widget item, XtPointer paint, XtPointer callData);
