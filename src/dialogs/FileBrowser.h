// The file dialog: one cached dialog per (owner shell, type) that lists a
// directory, takes a typed or picked name and hands an absolute path on.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/Format.h"

enum {
  FILE_BROWSER_OPEN_IMAGE = 0,
  FILE_BROWSER_SAVE_IMAGE = 1,
  FILE_BROWSER_SAVE_FILE = 2,
  FILE_BROWSER_LOAD_FILE = 3,
};

// The path is a static buffer, valid until the next path operation.
typedef void (*FileBrowserLoadProc)(Widget owner, char* path,
                                    RasterImage* image);  // takes the image
typedef void (*FileBrowserSaveProc)(Widget owner, char* path, ImageWriteProc writer);
typedef void (*FileBrowserPlainProc)(Widget owner, XtPointer closure, char* path);
typedef void (*FileBrowserProc)();

struct FileBrowser {
  FileBrowserProc okProc;
  const ImageFormat* format;  // NULL: "Best Guess" to read, GIF to write
  unsigned char isLoad;
  unsigned char isPlain;
  Widget owner;
  Widget nameText;
  Widget vport;
  XtPointer closure;
  char* cwd;  // XtMalloc'd, any length
  Widget fileList;
  Widget cwdLabel;
  Widget infoLabel;
  int listIsInitial;
  unsigned char poppedUp;
  Widget keyShell;
  int type;
  FileBrowser* next;
  Widget shell;
  char** listItems;  // XtMalloc'd strings, NULL-terminated
  int listCount;
};

void FileBrowserPopup(Widget owner, int type, const char* initialName, FileBrowserProc okProc,
                      XtPointer closure);
inline void FileBrowserPopup(Widget owner, int type, const char* initialName,
                             FileBrowserLoadProc okProc, XtPointer closure) {
  FileBrowserPopup(owner, type, initialName, reinterpret_cast<FileBrowserProc>(okProc), closure);
}
inline void FileBrowserPopup(Widget owner, int type, const char* initialName,
                             FileBrowserSaveProc okProc, XtPointer closure) {
  FileBrowserPopup(owner, type, initialName, reinterpret_cast<FileBrowserProc>(okProc), closure);
}
inline void FileBrowserPopup(Widget owner, int type, const char* initialName,
                             FileBrowserPlainProc okProc, XtPointer closure) {
  FileBrowserPopup(owner, type, initialName, reinterpret_cast<FileBrowserProc>(okProc), closure);
}

FileBrowser* FileBrowserFind(Widget w, int type, bool* isNew);
// A Save browser preselects the format the canvas of its owner remembers;
// the canvases, on a floor above, fill this in as the program loads.
struct FileBrowserLink {
  const char* (*saveFormatOf)(Widget w);  // NULL when there is none
};
extern FileBrowserLink fileBrowserLink;
// The format chosen in the Open or Save dialog of the widget's shell.
const ImageFormat* FileBrowserFormatOfShell(Widget w);
// Absolute form of name (NULL: the current directory) in a static buffer;
// NULL for "~user" of an unknown user.
char* FileBrowserCanonicalPath(FileBrowser* browser, const char* name);
void FileBrowserSetDirectory(FileBrowser* browser, const char* dir);
int FileBrowserCompareNames(const void* a, const void* b);
void FileBrowserFreeList(FileBrowser* browser);

// Name of the format chosen at the last OK of an Open or Save dialog; NULL
// for "Best Guess" or none.
const char* FileBrowserLastChosenFormat();
// The format to remember for a canvas opened from a file.
const char* SaveFormatForNewCanvas();

// --- the pure parts, without widgets ---

// False when name starts "~user" and the user is unknown.
bool FileBrowserCanonicalize(const char* cwd, const char* name, std::string* out);
// The entries as the list shows them, sorted; false when dir is no
// readable directory.
bool FileBrowserListDirectory(const char* dir, std::vector<std::string>* entries, int* directories,
                              int* files);
extern const char FILE_BROWSER_UP_ENTRY[];  // "../ (Go up 1 directory level)"
// The path as a label of limited width shows it: whole when it fits, else
// "..." and the longest end that fits, from a "/" where one allows.
std::string FileBrowserPathTail(const std::string& path,
                                const std::function<bool(const std::string&)>& fits);
