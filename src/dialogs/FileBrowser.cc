#include "dialogs/FileBrowser.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xaw/Viewport.h>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/Alert.h"
#include "app/Busy.h"
#include "app/SafeFile.h"
#include "app/TextPaste.h"
#include "app/Util.h"

FileBrowserLink fileBrowserLink = {};

// Begins with "../" because NameOrder, the list callback and the OK callback recognise the entry
// by that prefix and cut it back to "../".
const char FILE_BROWSER_UP_ENTRY[] = "../ (Go up 1 directory level)";

namespace {

FileBrowser* fileBrowserList = nullptr;
// Null until a format dialog is accepted, and null again after "Best Guess" is accepted.
const char* lastChosenFormatName = nullptr;
std::string canonicalPath;  // the static buffer handed to callers

// Installed on the name field by BuildDialog, so Return typed there works the OK button.
const char* const okAccelerators =
    "#override\n\t\t\t\t\t <Key>Return: set() notify() unset()\n\t\t\t\t\t <Key>Linefeed: set() "
    "notify() unset()";
// Keeps Return and its control-key equivalents from putting a line break into the one-line name.
// The accelerators are installed later and take Return and Linefeed over from these no-ops.
const char* const nameTranslations =
    "<Key>Return: no-op()\n<Key>Linefeed: no-op()\nCtrl<Key>M: no-op()\nCtrl<Key>J: no-op()";
// Uses set rather than toggle, so pressing the button that is already on cannot leave the group
// with no format selected.
const char* const toggleTranslations = "<BtnDown>,<BtnUp>: set() notify()";

// Orders the up entry first, then names ending in "/", then the rest, each group by byte value. So
// "src/" comes before "Makefile" although "M" sorts before "s".
int NameOrder(const char* a, const char* b) {
  auto rank = [](const char* s) {
    if (strncmp(s, "../", 3) == 0) return 0;
    size_t n = strlen(s);
    return n > 0 && s[n - 1] == '/' ? 1 : 2;
  };
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra - rb;
  return strcmp(a, b);
}

// Falls back to "/" when the working directory cannot be read; free accepts the null pointer of
// that case.
std::string CurrentDirectory() {
  char* here = getcwd(nullptr, 0);  // sized by the C library, no fixed buffer
  std::string s = here ? here : "/";
  free(here);
  return s;
}

// Follows symbolic links, so a link to a directory counts as one. A path that cannot be examined
// counts as not a directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// --- pure parts ---

bool FileBrowserCanonicalize(const char* cwd, const char* name, std::string* out) {
  // A null name means the directory of the process, not the cwd argument.
  if (!name) {
    *out = CurrentDirectory();
    return true;
  }
  // The work is purely textual: nothing is looked up on disk, so ".." removes the previous
  // component even if that is a symbolic link. With cwd "/usr/lib", the name "../share//x/." goes
  // through "/usr/", "/usr/share/" and "/usr/share/x/" and ends as "/usr/share/x".
  std::string result;
  const char* p = name;
  if (*p == '~') {
    p++;
    const struct passwd* pw;
    if (*p == '\0' || *p == '/') {
      // With no usable home directory for the current user the path starts at "/". Only an unknown
      // "~user" makes the call fail, and then *out is not written.
      pw = getpwuid(getuid());
    } else {
      const char* end = strchr(p, '/');
      std::string user(p, end ? static_cast<size_t>(end - p) : strlen(p));
      p += user.size();
      pw = getpwnam(user.c_str());
      if (!pw) return false;
    }
    if (pw && pw->pw_dir && *pw->pw_dir)
      result = pw->pw_dir;
    else
      result.assign(1, '/');
    while (*p == '/') p++;
  } else if (*p == '/') {
    result.assign(1, '/');
    p++;
  } else {
    result = cwd && *cwd ? cwd : CurrentDirectory();
  }
  // From here on result ends in "/" whenever a component is about to be handled; the ".." step and
  // the plain append both depend on it.
  if (result.empty() || result.back() != '/') result += '/';
  while (*p) {
    const char* end = strchr(p, '/');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    std::string comp(p, len);
    p += len;
    bool slash = *p == '/';
    while (*p == '/') p++;
    if (comp == ".") continue;
    if (comp == "..") {
      // At the root ".." has no effect. Elsewhere the final slash goes first, so that rfind finds
      // the one before the last component: "/usr/lib/" becomes "/usr/lib" and then "/usr/".
      if (result != "/") {
        result.pop_back();
        result.erase(result.rfind('/') + 1);
      }
      continue;
    }
    result += comp;
    // Only a last component can lack a slash, so the loop never appends to a result without one.
    if (slash) result += '/';
  }
  // Drops the closing slash except for the root, whose whole path is that slash.
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  *out = result;
  return true;
}

bool FileBrowserListDirectory(const char* dir, std::vector<std::string>* entries, int* directories,
                              int* files) {
  if (!dir || !IsDirectory(dir)) return false;
  DIR* d = opendir(dir);
  if (!d) return false;
  // One pass into a growing list: a directory that changes while it is
  // read cannot overrun anything.
  entries->clear();
  *directories = *files = 0;
  std::string base = dir;
  if (base.empty() || base.back() != '/') base += '/';
  while (const dirent* e = readdir(d)) {
    const char* n = e->d_name;
    // A save's temporary file is no file of the user's.
    if (strcmp(n, ".") == 0 || SafeFile::IsTemporaryName(n)) continue;
    if (strcmp(n, "..") == 0) {
      entries->push_back(FILE_BROWSER_UP_ENTRY);
      continue;
    }
    struct stat st;
    if (stat((base + n).c_str(), &st) != 0) {
      entries->push_back(n);
    } else if (S_ISDIR(st.st_mode)) {
      entries->push_back(std::string(n) + "/");
      ++*directories;
    } else {
      entries->push_back(n);
      ++*files;
    }
  }
  closedir(d);
  std::sort(entries->begin(), entries->end(), [](const std::string& a, const std::string& b) {
    const char* pair[2] = {a.c_str(), b.c_str()};
    return FileBrowserCompareNames(&pair[0], &pair[1]) < 0;
  });
  return true;
}

// Has the signature qsort expects: the arguments point at elements of a char* array, not at the
// characters.
int FileBrowserCompareNames(const void* a, const void* b) {
  return NameOrder(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

const char* FileBrowserLastChosenFormat() { return lastChosenFormatName; }

// The format last accepted in a dialog wins over the one last detected.
const char* SaveFormatForNewCanvas() {
  return lastChosenFormatName ? lastChosenFormatName : FormatLastDetected();
}

// --- the dialog ---

char* FileBrowserCanonicalPath(FileBrowser* browser, const char* name) {
  // Built in a local string first, so name may itself point into the static buffer from an earlier
  // call, and a failure leaves that buffer unchanged.
  std::string path;
  if (!FileBrowserCanonicalize(browser ? browser->cwd : nullptr, name, &path)) return nullptr;
  canonicalPath = path;
  return canonicalPath.data();
}

// While listIsInitial is set, the call only clears the flag and frees nothing; otherwise it frees
// each string and then the array. Clearing the pointer and count makes a second call harmless.
void FileBrowserFreeList(FileBrowser* b) {
  if (b->listIsInitial) {
    b->listIsInitial = False;
    return;
  }
  if (!b->listItems) return;
  for (int i = 0; i < b->listCount; i++) XtFree(b->listItems[i]);
  XtFree(reinterpret_cast<char*>(b->listItems));
  b->listItems = nullptr;
  b->listCount = 0;
}

// The caller's fits test decides what is short enough. If 14 characters fit,
// "/usr/local/share/doc" fails whole, ".../local/share/doc" (19) fails too, and ".../share/doc"
// (13) is returned. If not even one final character fits, the result is "..." alone, whether or
// not that fits.
std::string FileBrowserPathTail(const std::string& path,
                                const std::function<bool(const std::string&)>& fits) {
  if (fits(path)) return path;
  const std::string dots = "...";
  // Whole components first: the longest tail that starts at a "/".
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (fits(dots + path.substr(at))) return dots + path.substr(at);
  // Not even the last one: as many of its final characters as fit.
  size_t from = path.size();
  while (from > 0 && fits(dots + path.substr(from - 1))) from--;
  return dots + path.substr(from);
}

namespace {

// The directory label keeps its width; a long path shows its end, which
// names the directory itself.
void ShowDirectory(FileBrowser* b) {
  XFontStruct* font = nullptr;
  Dimension width = 0, inner = 0;
  XtVaGetValues(b->cwdLabel, XtNfont, &font, XtNwidth, &width, XtNinternalWidth, &inner, nullptr);
  // The label has an internal margin on both sides, hence twice inner. Without a font nothing can
  // be measured, and the path is shown whole.
  const int room = static_cast<int>(width) - 2 * static_cast<int>(inner);
  std::string shown = FileBrowserPathTail(b->cwd, [&](const std::string& text) {
    return !font || XTextWidth(font, text.c_str(), static_cast<int>(text.size())) <= room;
  });
  XtVaSetValues(b->cwdLabel, XtNlabel, shown.c_str(), nullptr);
}

}  // namespace

void FileBrowserSetDirectory(FileBrowser* b, const char* dir) {
  std::string target = dir ? dir : b->cwd;
  std::vector<std::string> entries;
  int directories, files;
  BusyWatchAll(True);
  if (!FileBrowserListDirectory(target.c_str(), &entries, &directories, &files)) {
    BusyWatchAll(False);
    return;
  }
  // The widget keeps pointing at the old strings until XawListChange.
  char** items = reinterpret_cast<char**>(
      XtMalloc(static_cast<Cardinal>((entries.size() + 1) * sizeof(char*))));
  for (size_t i = 0; i < entries.size(); i++) items[i] = XtNewString(entries[i].c_str());
  items[entries.size()] = nullptr;
  char** oldItems = b->listItems;
  int oldCount = b->listCount;
  bool oldInitial = b->listIsInitial;
  b->listItems = items;
  b->listCount = static_cast<int>(entries.size());
  b->listIsInitial = False;

  char* oldCwd = b->cwd;
  b->cwd = XtNewString(target.c_str());
  XtFree(oldCwd);
  ShowDirectory(b);
  XtVaSetValues(b->fileList, XtNdefaultColumns, ListColumns(b->fileList, b->listCount), nullptr);
  XawListChange(b->fileList, const_cast<const char**>(b->listItems), b->listCount, 0, True);
  if (!oldInitial && oldItems) {
    for (int i = 0; i < oldCount; i++) XtFree(oldItems[i]);
    XtFree(reinterpret_cast<char*>(oldItems));
  }
  XtVaSetValues(b->nameText, XtNstring, "", nullptr);
  char info[256];
  snprintf(info, sizeof info, "%d Directories, %d Files", directories, files);
  XtVaSetValues(b->infoLabel, XtNlabel, info, nullptr);

  if (Widget bar = XtNameToWidget(b->vport, "vertical")) {
    XawScrollbarSetThumb(bar, 0.0, -1.0);
    float top = 0.0f;
    XtCallCallbacks(bar, XtNjumpProc, &top);
  }
  BusyWatchAll(False);
}

namespace {

// Only hides the dialog. The widgets, directory and chosen format stay for the next popup.
void PopDown(FileBrowser* b) {
  b->poppedUp = False;
  XtPopdown(b->shell);
}

void fileBrowserCancelCallback(Widget, XtPointer closure, XtPointer) {
  PopDown(static_cast<FileBrowser*>(closure));
}

void fileBrowserCloseCallback(Widget, XtPointer closure, XEvent*) {
  PopDown(static_cast<FileBrowser*>(closure));
}

// A typed name takes precedence over the list selection, and with neither the button does nothing.
// A directory is entered with the dialog left up; any other path closes it and goes to okProc,
// whether or not the file exists.
void fileBrowserOkCallback(Widget w, XtPointer closure, XtPointer) {
  FileBrowser* b = static_cast<FileBrowser*>(closure);
  String typed = nullptr;
  XtVaGetValues(b->nameText, XtNstring, &typed, nullptr);
  // Copied at once, since the widget owns the typed string and FileBrowserSetDirectory empties the
  // field.
  std::string text = typed ? typed : "";
  if (text.empty()) {
    XawListReturnStruct* current = XawListShowCurrent(b->fileList);
    if (current && current->list_index != XAW_LIST_NONE && current->string) text = current->string;
    if (strncmp(text.c_str(), "../", 3) == 0) text = "../";
  }
  if (text.empty()) return;
  char* path = FileBrowserCanonicalPath(b, text.c_str());
  if (!path) {
    AlertPrintf(w, "No such file or directory:\n\t    %s", text.c_str());
    return;
  }
  // A private copy, so that later use of the static buffer cannot change the path in mid-callback.
  std::string full = path;
  if (IsDirectory(full)) {
    FileBrowserSetDirectory(b, full.c_str());
    return;
  }
  size_t slash = full.rfind('/');
  // "/tmp/a.png" gives "/tmp". For "/a.png" the slash is at 0 and the substring would be empty, so
  // the root is named outright.
  std::string parent = slash == 0 ? "/" : full.substr(0, slash);
  // Leaves the browser in the directory of the chosen file for its next popup.
  if (IsDirectory(parent)) FileBrowserSetDirectory(b, parent.c_str());
  PopDown(b);
  // Listing used no path buffer; hand over a fresh copy all the same.
  canonicalPath = full;
  path = canonicalPath.data();

  if (b->isPlain) {
    // okProc is stored under one type and cast back here. The plain form takes the closure before
    // the path; the image forms get no closure at all.
    if (b->okProc) (reinterpret_cast<FileBrowserPlainProc>(b->okProc))(b->owner, b->closure, path);
    return;
  }
  const char* chosen = FormatName(b->format);
  // "Best Guess" names no real format, so it is stored as null and SaveFormatForNewCanvas falls
  // back to the detected one. This is set before okProc runs, so okProc already sees the new
  // choice.
  lastChosenFormatName = chosen && strcmp(chosen, "Best Guess") != 0 ? chosen : nullptr;
  BusyAnimateAll(True);
  if (b->okProc) {
    if (b->type == FILE_BROWSER_SAVE_IMAGE) {
      ImageWriteProc writer = FormatWriter(b->format);
      (reinterpret_cast<FileBrowserSaveProc>(b->okProc))(b->owner, path, writer);
    } else {
      ImageReadProc reader = FormatReader(b->format);
      // The image is read here, before okProc is called, and is then passed on; nothing in this
      // function frees it. A missing reader and a failed read end in the same alert.
      RasterImage* image = reader ? reader(path) : nullptr;
      if (image)
        (reinterpret_cast<FileBrowserLoadProc>(b->okProc))(b->owner, path, image);
      else
        AlertPrintf(b->owner, "Unable to open input file \"%s\"\n\t%s", path, FormatGetError());
    }
  }
  BusyAnimateAll(False);
}

// The first click copies the entry into the name field. Clicking it again finds the same text
// there and acts as OK, so two clicks on "src/" open that directory; a typed name that matches the
// entry has the same effect.
void fileBrowserListCallback(Widget, XtPointer closure, XtPointer callData) {
  FileBrowser* b = static_cast<FileBrowser*>(closure);
  XawListReturnStruct* chosen = static_cast<XawListReturnStruct*>(callData);
  if (!chosen || !chosen->string) return;
  std::string text = chosen->string;
  if (strncmp(text.c_str(), "../", 3) == 0) text = "../";
  String current = nullptr;
  XtVaGetValues(b->nameText, XtNstring, &current, nullptr);
  if (current && text == current) {
    fileBrowserOkCallback(b->fileList, b, nullptr);
    return;
  }
  XtVaSetValues(b->nameText, XtNstring, text.c_str(), nullptr);
  XawTextSetInsertionPoint(b->nameText, static_cast<XawTextPosition>(text.size()));
}

// Works because BuildDialog gives each toggle the format's name as its widget name.
void fileBrowserFormatCallback(Widget toggle, XtPointer closure, XtPointer) {
  (static_cast<FileBrowser*>(closure))->format = FormatFindByName(XtName(toggle));
}

// Runs when the shell the browser was made for is destroyed, and releases everything the browser
// owns.
void fileBrowserDestroyCallback(Widget, XtPointer closure, XtPointer) {
  FileBrowser* b = static_cast<FileBrowser*>(closure);
  // Walking the links rather than the nodes lets the head and the middle of the list be unlinked
  // in the same way.
  for (FileBrowser** p = &fileBrowserList; *p; p = &(*p)->next)
    if (*p == b) {
      *p = b->next;
      break;
    }
  // The popup may already be going down along with the key shell, so it is destroyed only if that
  // has not begun.
  if (b->shell && !b->shell->core.being_destroyed) XtDestroyWidget(b->shell);
  // With the flag set, FileBrowserFreeList would return without freeing.
  b->listIsInitial = False;  // the list is ours whatever the widget did
  FileBrowserFreeList(b);
  XtFree(b->cwd);
  XtFree(reinterpret_cast<char*>(b));
}

// The common part: title, name field, list, directory and count labels.
Widget FileBrowserBuild(Widget form, const char* title, FileBrowser* b) {
  Widget browser =
      XtVaCreateManagedWidget("broswer", formWidgetClass, form, XtNborderWidth, 0, XtNleft,
                              XtChainLeft, XtNright, XtChainRight, XtNtop, XtChainTop, nullptr);
  Widget label = XtVaCreateManagedWidget("title", labelWidgetClass, browser, XtNlabel, title,
                                         XtNborderWidth, 0, XtNjustify, XtJustifyLeft, nullptr);
  b->nameText = XtVaCreateManagedWidget("name", asciiTextWidgetClass, browser, XtNfromVert, label,
                                        XtNeditType, XawtextEdit, XtNwrap, XawtextWrapNever,
                                        XtNwidth, 250, XtNstring, "", nullptr);
  XtOverrideTranslations(b->nameText, XtParseTranslationTable(nameTranslations));
  TextPasteInPieces(b->nameText);
  b->vport = XtVaCreateManagedWidget("vport", viewportWidgetClass, browser, XtNfromVert,
                                     b->nameText, XtNwidth, 250, XtNheight, 200, XtNallowVert, True,
                                     XtNallowHoriz, True, XtNuseBottom, True, XtNuseRight, True,
                                     XtNforceBars, False, nullptr);
  b->fileList = XtVaCreateManagedWidget("files", listWidgetClass, b->vport, XtNdefaultColumns, 1,
                                        XtNforceColumns, True, XtNverticalList, True,
                                        XtNborderWidth, 1, nullptr);
  XtAddCallback(b->fileList, XtNcallback, fileBrowserListCallback, b);
  b->listIsInitial = True;
  // As wide as the list: the dialog does not grow with the path.
  Dimension listWidth = 0, listBorder = 0;
  XtVaGetValues(b->vport, XtNwidth, &listWidth, XtNborderWidth, &listBorder, nullptr);
  b->cwdLabel =
      XtVaCreateManagedWidget("cwd", labelWidgetClass, browser, XtNfromVert, b->vport, XtNjustify,
                              XtJustifyLeft, XtNresize, False, XtNwidth, listWidth, nullptr);
  b->infoLabel =
      XtVaCreateManagedWidget("info", labelWidgetClass, browser, XtNfromVert, b->cwdLabel,
                              XtNjustify, XtJustifyLeft, XtNresizable, True, nullptr);
  b->cwd = XtNewString(CurrentDirectory().c_str());
  ShowDirectory(b);
  FileBrowserSetDirectory(b, nullptr);
  return browser;
}

// Shell, form, common part, OK and Cancel, and the toggles of names.
Widget BuildDialog(Widget w, FileBrowser* b, const char* title, const char* const* names,
                   const char* preselect) {
  Arg args[4];
  Cardinal n = 0;
  b->shell = PopupShellCreate(const_cast<char*>("filebrowser"), transientShellWidgetClass,
                              WidgetRootOf(w), args, n);
  Widget form =
      XtVaCreateManagedWidget("form", formWidgetClass, b->shell, XtNborderWidth, 0, nullptr);
  Widget browser = FileBrowserBuild(form, title, b);
  Widget ok =
      XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNfromHoriz, browser,
                              XtNaccelerators, XtParseAcceleratorTable(okAccelerators), nullptr);
  Widget cancel =
      XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNfromHoriz, ok, nullptr);
  XtAddCallback(ok, XtNcallback, fileBrowserOkCallback, b);
  XtAddCallback(cancel, XtNcallback, fileBrowserCancelCallback, b);
  if (names) {
    // The first toggle is created without a group and then serves as the group for the rest, which
    // makes them exclude one another.
    Widget group = nullptr, above = ok;
    XtTranslations trans = XtParseTranslationTable(toggleTranslations);
    for (int i = 0; names[i]; i++) {
      Widget t = XtVaCreateManagedWidget(names[i], toggleWidgetClass, form, XtNfromHoriz, browser,
                                         XtNfromVert, above, XtNvertDistance, i == 0 ? 100 : 4,
                                         XtNradioGroup, group, XtNradioData, names[i],
                                         XtNtranslations, trans, nullptr);
      XtAddCallback(t, XtNcallback, fileBrowserFormatCallback, b);
      // Without a preselected name the first toggle is turned on. Setting the state does not run
      // fileBrowserFormatCallback, so b->format keeps what the build function stored.
      bool set = preselect ? strcmp(names[i], preselect) == 0 : i == 0;
      if (set) XtVaSetValues(t, XtNstate, True, nullptr);
      if (!group) group = t;
      above = t;
    }
  }
  ShellOnClose(b->shell, fileBrowserCloseCallback, b);
  // Keys pressed anywhere in the form go to the name field, where the accelerators installed next
  // catch Return.
  XtSetKeyboardFocus(form, b->nameText);
  XtInstallAccelerators(b->nameText, ok);
  return b->shell;
}

Widget FileBrowserBuildOpen(Widget w, FileBrowser* b) {
  b->isLoad = True;
  b->isPlain = False;
  b->format = nullptr;
  return BuildDialog(w, b, "Open File Named:", FormatReaderNames(), nullptr);
}

Widget FileBrowserBuildSave(Widget w, FileBrowser* b) {
  b->isLoad = False;
  b->isPlain = False;
  b->format = nullptr;
  const char* preselect = nullptr;
  const ImageFormat* row =
      FormatFindByName(fileBrowserLink.saveFormatOf ? fileBrowserLink.saveFormatOf(w) : nullptr);
  if (row && row->writer) {
    b->format = row;
    preselect = row->name;
  }
  return BuildDialog(w, b, "Save In File:", FormatWriterNames(), preselect);
}

// Passes no format names, so the dialog has no toggles; save changes only the title.
Widget FileBrowserBuildPlain(Widget w, FileBrowser* b, bool save) {
  b->isLoad = False;
  b->isPlain = True;
  b->format = nullptr;
  return BuildDialog(w, b, save ? "Save In File:" : "Load from File:", nullptr, nullptr);
}

}  // namespace

// There is at most one browser for each pair of shell and type, so a second request from the same
// window gets the first one back with its directory and format.
FileBrowser* FileBrowserFind(Widget w, int type, bool* isNew) {
  Widget key = WidgetShellOf(w);
  for (FileBrowser* b = fileBrowserList; b; b = b->next)
    if (b->keyShell == key && b->type == type) {
      if (isNew) *isNew = false;
      return b;
    }
  FileBrowser* b = reinterpret_cast<FileBrowser*>(XtMalloc(sizeof(FileBrowser)));
  // The build functions rely on zeroed fields: FileBrowserSetDirectory, for one, reads the old
  // list pointer and count before it sets them.
  memset(b, 0, sizeof *b);
  b->keyShell = key;
  b->type = type;
  switch (type) {
    case FILE_BROWSER_OPEN_IMAGE:
      FileBrowserBuildOpen(w, b);
      break;
    case FILE_BROWSER_SAVE_IMAGE:
      FileBrowserBuildSave(w, b);
      break;
    case FILE_BROWSER_SAVE_FILE:
      FileBrowserBuildPlain(w, b, true);
      break;
    default:
      FileBrowserBuildPlain(w, b, false);
      break;
  }
  b->next = fileBrowserList;
  fileBrowserList = b;
  // Ties the browser's life to the shell that asked for it, not to its own popup shell.
  XtAddCallback(key, XtNdestroyCallback, fileBrowserDestroyCallback, b);
  if (isNew) *isNew = true;
  return b;
}

// If the shell has both an open and a save browser, the one created later is found first, because
// new browsers go to the front of the list. Null can mean either no such browser or one with no
// format stored.
const ImageFormat* FileBrowserFormatOfShell(Widget w) {
  Widget key = WidgetShellOf(w);
  for (FileBrowser* b = fileBrowserList; b; b = b->next)
    if (b->keyShell == key &&
        (b->type == FILE_BROWSER_OPEN_IMAGE || b->type == FILE_BROWSER_SAVE_IMAGE))
      return b->format;
  return nullptr;
}

// Shows the browser near the owner's shell and returns at once; the answer comes later through
// okProc. The procedure, owner and closure are replaced on each call, so the latest caller gets
// the answer.
void FileBrowserPopup(Widget owner, int type, const char* initialName, FileBrowserProc okProc,
                      XtPointer closure) {
  Position x = 0, y = 0;
  XtVaGetValues(WidgetShellOf(owner), XtNx, &x, XtNy, &y, nullptr);
  bool isNew = false;
  FileBrowser* b = FileBrowserFind(owner, type, &isNew);
  b->closure = closure;
  XtVaSetValues(b->shell, XtNx, x + 24, XtNy, y + 24, nullptr);
  if (initialName && *initialName) {
    std::string name = initialName, dirPart, base = name;
    size_t slash = name.rfind('/');
    if (slash == 0) {
      dirPart = name;  // "/x": whole, and also the directory part
    } else if (slash != std::string::npos) {
      // "img/a.png" splits into the directory "img" and the name "a.png"; a name without a slash
      // leaves dirPart empty.
      dirPart = name.substr(0, slash);
      base = name.substr(slash + 1);
    }
    // Only a new browser follows the directory of the initial name. One that is used again stays
    // where the user left it and takes just the last part.
    if (isNew && !dirPart.empty()) {
      std::string dir;
      if (FileBrowserCanonicalize(b->cwd, dirPart.c_str(), &dir))
        FileBrowserSetDirectory(b, dir.c_str());
    }
    // Must come after FileBrowserSetDirectory, which clears the field.
    XtVaSetValues(b->nameText, XtNstring, base.c_str(), nullptr);
    XawTextSetInsertionPoint(b->nameText, static_cast<XawTextPosition>(base.size()));
  } else if (!isNew) {
    // A browser used again may show an old listing, so it is read afresh; a new one was listed
    // while it was built.
    FileBrowserSetDirectory(b, nullptr);
  }
  b->okProc = okProc;
  b->owner = owner;
  b->poppedUp = True;
  XtPopup(b->shell, XtGrabNone);
}
