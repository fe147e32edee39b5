/*
 * Takes the program from its command line to its event loop. The arguments are parsed twice: a
 * first pass on a copy answers help requests and picks the visual, and a second pass on the real
 * argv builds the shell that stays. Both passes fill the shared appSettings, while the chosen
 * visual is kept in appGlobals.visualInfo, so it must be settled before anything reads the depth.
 * Once the tool box is up, file names left in argv are queued as a work procedure, which runs from
 * the event loop. The loop ends when appGlobals.quitRequested is set.
 */
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xresource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/Alert.h"
#include "app/App.h"
#include "app/Settings.h"
#include "app/IconWindow.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "app/XError.h"
#include "canvas/Canvas.h"
#include "canvas/Clipboard.h"
#include "formats/Format.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "image/Image.h"
#include "image/PixelConverter.h"
#include "image/Reduce.h"
#include "resources/Fallback.h"
#include "start/Startup.h"
#include "tools/Brush.h"
#include "tools/Toolbox.h"

namespace {

// Each row gives the field of AppSettings that XtGetApplicationResources fills. XtRImmediate
// stores the default itself, so the string defaults point at literals and must not be freed.
// rcFile and help default to null, which lets the code tell "not given" from a value.
XtResource appSettingsResources[] = {
    {const_cast<char*>("visualType"), const_cast<char*>("VisualType"), XtRString, sizeof(String),
     XtOffsetOf(AppSettings, visualType), XtRImmediate, const_cast<char*>("default")},
    {const_cast<char*>("size"), const_cast<char*>("Size"), XtRString, sizeof(String),
     XtOffsetOf(AppSettings, size), XtRImmediate, const_cast<char*>("300x200")},
    {const_cast<char*>("rcFile"), const_cast<char*>("RcFile"), XtRString, sizeof(String),
     XtOffsetOf(AppSettings, rcFile), XtRImmediate, nullptr},
    {const_cast<char*>("help"), const_cast<char*>("Help"), XtRString, sizeof(String),
     XtOffsetOf(AppSettings, help), XtRImmediate, nullptr},
    {const_cast<char*>("popped"), const_cast<char*>("Popped"), XtRBoolean, sizeof(Boolean),
     XtOffsetOf(AppSettings, popped), XtRImmediate, reinterpret_cast<XtPointer>(False)},
    {const_cast<char*>("nowarn"), const_cast<char*>("NoWarn"), XtRBoolean, sizeof(Boolean),
     XtOffsetOf(AppSettings, nowarn), XtRImmediate, reinterpret_cast<XtPointer>(False)},
};

// NoArg rows store the fixed value shown, SepArg rows take the next word of the command line.
// Several options write the same resource, so "-8" means the same as "-visual cmap8", and the last
// one given wins.
XrmOptionDescRec optionTable[] = {
    {const_cast<char*>("-24"), const_cast<char*>(".visualType"), XrmoptionNoArg,
     const_cast<char*>("true24")},
    {const_cast<char*>("-12"), const_cast<char*>(".visualType"), XrmoptionNoArg,
     const_cast<char*>("cmap12")},
    {const_cast<char*>("-size"), const_cast<char*>(".size"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-rcFile"), const_cast<char*>(".rcFile"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-popped"), const_cast<char*>(".popped"), XrmoptionNoArg,
     const_cast<char*>("True")},
    {const_cast<char*>("-nowarn"), const_cast<char*>(".nowarn"), XrmoptionNoArg,
     const_cast<char*>("True")},
    {const_cast<char*>("-help"), const_cast<char*>(".help"), XrmoptionNoArg,
     const_cast<char*>("command")},
    {const_cast<char*>("+help"), const_cast<char*>(".help"), XrmoptionSepArg, nullptr},
    {const_cast<char*>("-8"), const_cast<char*>(".visualType"), XrmoptionNoArg,
     const_cast<char*>("cmap8")},
    {const_cast<char*>("-visual"), const_cast<char*>(".visualType"), XrmoptionSepArg, nullptr},
};
static_assert(sizeof optionTable / sizeof optionTable[0] == 10);

// One accepted spelling of a visual class. Digits after the prefix replace defaultDepth.
struct VisualPrefix {
  const char* prefix;
  int visualClass;
  int defaultDepth;  // 0 = any
  const char* className;
};
// The first matching row wins, so a longer name must stand before its own prefix. With "true"
// ahead of "truecolor", the text "truecolor" would leave "color" as its depth and give any depth
// instead of 24; with "gray" ahead of "grayscale" the class would change. Prefixes are in lower
// case because the text is lowered before the comparison.
constexpr VisualPrefix visualPrefixes[] = {
    {"cmap", PseudoColor, 0, "PseudoColor"},        {"directcolor", DirectColor, 24, "DirectColor"},
    {"truecolor", TrueColor, 24, "TrueColor"},      {"grayscale", GrayScale, 8, "GrayScale"},
    {"pseudocolor", PseudoColor, 0, "PseudoColor"}, {"staticgray", StaticGray, 8, "StaticGray"},
    {"staticcolor", StaticColor, 8, "StaticColor"}, {"true", TrueColor, 0, "TrueColor"},
    {"gray", StaticGray, 0, "StaticGray"},
};
static_assert(sizeof visualPrefixes / sizeof visualPrefixes[0] == 9);

// Turns appSettings.visualType into appGlobals.visualInfo, or ends the program when the text
// cannot be parsed or no visual matches.
void visualChoose(Widget top, const char* program) {
  Display* dpy = XtDisplay(top);
  VisualSpec spec;
  if (!VisualSpecParse(appSettings.visualType, &spec)) {
    std::string lower = appSettings.visualType ? appSettings.visualType : "";
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    fprintf(stderr, "%s: bad visual type specification '%s'\n", program, lower.c_str());
    exit(1);
  }
  // Only visual and depth are filled for the default; the id, class and masks stay zero.
  if (spec.isDefault) {
    memset(&appGlobals.visualInfo, 0, sizeof appGlobals.visualInfo);
    appGlobals.visualInfo.visual = DefaultVisual(dpy, DefaultScreen(dpy));
    appGlobals.visualInfo.depth = DefaultDepth(dpy, DefaultScreen(dpy));
    return;
  }
  Boolean found = False;
  appGlobals.visualInfo =
      VisualPick(top, spec.depth, spec.visualClass, spec.id, spec.useId, &found);
  // Recorded for completeness in the first connection's database; canvases
  // take their visual from appGlobals.
  XrmDatabase db = XtDatabase(dpy);
  char depthText[16];
  snprintf(depthText, sizeof depthText, "%d", appGlobals.visualInfo.depth);
  // A visual chosen by id has no class name, so only its depth is recorded.
  if (spec.className) XrmPutStringResource(&db, "Canvas*visual", spec.className);
  XrmPutStringResource(&db, "Canvas*depth", depthText);
}

// Frees the array but not the strings in it, which belong to argv.
void openFilesJobFree(OpenFilesJob* job) {
  XtFree(reinterpret_cast<char*>(job->names));
  XtFree(reinterpret_cast<char*>(job));
}

}  // namespace

// Tries "default", then the class prefixes, then a decimal id. "cmap12" gives PseudoColor with
// depth 12, "truecolor" TrueColor with 24, "true" TrueColor with any depth, and "33" the visual id
// 33. A null text counts as "default".
Boolean VisualSpecParse(const char* text, VisualSpec* out) {
  memset(out, 0, sizeof *out);
  if (!text) text = "default";
  if (strcasecmp(text, "default") == 0) {
    out->isDefault = True;
    return True;
  }
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const VisualPrefix& p : visualPrefixes) {
    size_t n = strlen(p.prefix);
    if (lower.compare(0, n, p.prefix) != 0) continue;
    out->visualClass = p.visualClass;
    out->depth = p.defaultDepth;
    out->className = p.className;
    const char* depthText = lower.c_str() + n;
    if (*depthText) {
      int d = atoi(depthText);
      // Text that does not start with a positive number gives 0, any depth, so "truecolor0" drops
      // the default of 24.
      out->depth = d > 0 ? d : 0;
    }
    return True;
  }
  // atol returns 0 both for "0" and for text without digits, so a literal "0" is tested
  // separately.
  long id = atol(lower.c_str());
  if (id > 0 || lower == "0") {
    out->useId = True;
    out->id = static_cast<VisualID>(id);
    return True;
  }
  return False;
}

XVisualInfo VisualPick(Widget top, int depth, int visualClass, VisualID id, Boolean useId,
                       Boolean* found) {
  Display* dpy = XtDisplay(top);
  XVisualInfo tmpl;
  memset(&tmpl, 0, sizeof tmpl);
  tmpl.screen = DefaultScreen(dpy);
  long mask = VisualScreenMask;
  // A search by id asks for all visuals of the screen and compares ids below; otherwise the
  // server's list is narrowed by class and, for a positive depth, by depth.
  if (!useId) {
    tmpl.c_class = visualClass;
    mask |= VisualClassMask;
    if (depth > 0) {
      tmpl.depth = depth;
      mask |= VisualDepthMask;
    }
  }
  int n = 0;
  XVisualInfo* list = XGetVisualInfo(dpy, mask, &tmpl, &n);
  XVisualInfo result;
  memset(&result, 0, sizeof result);
  bool have = false;
  for (int i = 0; list && i < n; i++) {
    if (useId) {
      if (list[i].visualid == id) {
        result = list[i];
        have = true;
      }
    } else {
      // By class the first match in the list is taken.
      result = list[i];
      have = true;
      break;
    }
  }
  // The result is a copy, and its visual pointer leads into the Display, not into this list.
  if (list) XFree(list);
  if (!have) {
    fprintf(stderr, "No match found for visual\n");
    exit(1);
  }
  // A failed search has already ended the program, so False is never stored here.
  if (found) *found = True;
  return result;
}

void UsageExit(const char* program, const char* message) {
  if (message) fprintf(stderr, "%s\n", message);
  fprintf(stderr, "Usage for %s (Dorv %s):\n", program, versionText);
  HelpWriteTopic(stderr, appSettings.help ? appSettings.help : "command");
  exit(1);
}

void ColorLossWarningWrite(FILE* stream, int depth) {
  HelpWriteTopic(stream, "data_loss");
  fprintf(stream, "\nYour canvas depth is %d bits.\n\n", depth);
  // A depth outside these groups, such as 30, gets just the help topic and the depth line above.
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 15:
    case 16: {
      const char* rule = "     ================================================================\n";
      fputs(rule, stream);
      fputs("     WARNING!  Most color-mapped (palette) and true-color images will\n", stream);
      fputs("     lose information irreversibly!\n", stream);
      fputs(rule, stream);
      fputs("\n", stream);
      break;
    }
    case 8:
    case 12: {
      const char* rule = "     =============================================================\n";
      fputs(rule, stream);
      fputs("     WARNING!  Most true-color images will suffer major data loss!\n", stream);
      fputs(rule, stream);
      fputs("\n", stream);
      break;
    }
    case 24:
    case 32:
      fputs("     Normal images (color-mapped, 8-bit grayscale, 24-bit true-color)\n", stream);
      fputs("     will not lose any color info, but non-true-color images may be\n", stream);
      fputs("     promoted to 24-bit mode.\n\n", stream);
      break;
    default:
      break;
  }
}

// An Xt work procedure is called again while it returns False and is dropped once it returns True.
// With three names it returns False, False, True, and events can be handled between the files. It
// reads a name before it compares the index, so the job must hold at least one.
Boolean openNextFileCallback(XtPointer closure) {
  OpenFilesJob* job = static_cast<OpenFilesJob*>(closure);
  char* name = job->names[job->nextIndex];
  BusyAnimateAll(True);
  RasterImage* image = FileReadBestGuess(name);
  if (image)
    canvasOpenFileCallback(job->toplevel, name, image);
  else
    AlertPrintf(job->toplevel, "Unable to open input file \"%s\"\n\t%s", name, FormatGetError());
  BusyAnimateAll(False);
  // Moves on after a failure too, so an unreadable file is reported once and the next one is
  // tried.
  job->nextIndex++;
  if (job->nextIndex >= job->count) {
    // The job may go here because returning True ends the calls that use it.
    openFilesJobFree(job);
    return True;
  }
  return False;
}

// Replaces XtAppMainLoop so that quitRequested can end the loop. The flag is tested between
// events, so a callback that sets it still finishes first.
void AppEventLoop() {
  XEvent ev;
  while (!appGlobals.quitRequested) {
    XtAppNextEvent(appGlobals.xtContext, &ev);
    // Press and release share the XButtonEvent layout. The time is stored before the dispatch, so
    // handlers already see that of their own event.
    if (ev.type == ButtonPress || ev.type == ButtonRelease)
      appGlobals.lastButtonTime = ev.xbutton.time;
    XtDispatchEvent(&ev);
  }
}

namespace {

// First pass: the help options and the visual, on a copy of the arguments.
// Returns the first connection, which stays open: visualInfo.visual points
// into it.
Display* FirstPassChooseVisual(int argc, char** argv, const char* program) {
  int argc1 = argc;
  // The extra zeroed slot keeps the copy ending in NULL, as argv does.
  char** argv1 = reinterpret_cast<char**>(XtCalloc(static_cast<Cardinal>(argc) + 1, sizeof(char*)));
  for (int i = 0; i < argc; i++) argv1[i] = XtNewString(argv[i]);
  // The toolkit takes the options it knows out of the copy: free the
  // strings through pointers kept before it did.
  std::vector<char*> copies(argv1, argv1 + argc);
  XtAppContext app1;
  Widget top1 = XtAppInitialize(&app1, "Zembra", optionTable, XtNumber(optionTable), &argc1, argv1,
                                fallbackResources, nullptr, 0);
  XtGetApplicationResources(top1, &appSettings, appSettingsResources,
                            XtNumber(appSettingsResources), nullptr, 0);
  // Tested before the visual is chosen, so help is printed even when the visual option is wrong.
  if (appSettings.help) UsageExit(program, nullptr);
  visualChoose(top1, program);
  Display* firstDisplay = XtDisplay(top1);
  // Destroying the shell leaves its connection open.
  XtDestroyWidget(top1);
  for (char* copy : copies) XtFree(copy);
  XtFree(reinterpret_cast<char*>(argv1));
  return firstDisplay;
}

// The file arguments open one per call of a work procedure.
void OpenFilesStart(Widget top, XtAppContext app, int argc, char** argv) {
  // With argc 3, count is 2 and names holds argv[1] and argv[2]. The strings are borrowed from
  // argv, which lasts as long as the program; the job itself is freed by the work procedure after
  // the last file.
  OpenFilesJob* job = reinterpret_cast<OpenFilesJob*>(XtMalloc(sizeof(OpenFilesJob)));
  job->toplevel = top;
  job->count = argc - 1;
  job->nextIndex = 0;
  job->names = reinterpret_cast<char**>(XtCalloc(static_cast<Cardinal>(argc), sizeof(char*)));
  for (int i = 1; i < argc; i++) job->names[i - 1] = argv[i];
  job->workId = XtAppAddWorkProc(app, openNextFileCallback, job);
}

}  // namespace

int AppMain(int argc, char** argv) {
  // One-line traces must arrive in order when stdout is a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  XErrorHandlerInstall();
  PixelConverterRegister();
  const char* program = argv[0];

  // Takes argc and argv unchanged, since the second pass must see the same options again.
  Display* firstDisplay = FirstPassChooseVisual(argc, argv, program);

  // Second pass: the real top-level shell.
  XtAppContext app;
  // This time the toolkit removes its options from the real argv, leaving the program name and the
  // file names.
  Widget top = XtAppInitialize(&app, "Zembra", optionTable, XtNumber(optionTable), &argc, argv,
                               fallbackResources, nullptr, 0);
  appGlobals.xtContext = app;
  // Again, in case the toolkit set a handler of its own while it started.
  XErrorHandlerInstall();
  XtGetApplicationResources(top, &appSettings, appSettingsResources, XtNumber(appSettingsResources),
                            nullptr, 0);
  // Known options are gone by now, so a leading '-' here marks one that nobody recognised.
  if (argc > 1 && argv[1][0] == '-') UsageExit(program, "Invalid option");
  Boolean iconic = False;
  XtVaGetValues(top, XtNiconic, &iconic, nullptr);
  if (iconic) {
    XrmDatabase db = XtDatabase(firstDisplay);
    XrmPutStringResource(&db, "Canvas.iconic", "on");
  }

  int w, h;
  // The message prints w and h after a failure, so SettingsSizeParse has to set both in that case
  // as well.
  if (!SettingsSizeParse(appSettings.size, &w, &h))
    fprintf(stderr, "%s: size \"%s\" cannot be made; new canvases are %dx%d\n", program,
            appSettings.size, w, h);

  ClipboardReset();
  if (!appSettings.nowarn) ColorLossWarningWrite(stderr, appGlobals.visualInfo.depth);

  appGlobals.quitRequested = False;
  appGlobals.xtContext = XtWidgetToApplicationContext(top);
  appGlobals.display = XtDisplay(top);

  ToolboxCreate(top);
  BrushTableInit(top);
  HelpSetup(top);
  srand48(time(nullptr));
  IconWindowInstall(top);

  printf("\n %s\n", versionText);
  char title[64];
  // A longer version text is cut to 63 characters.
  snprintf(title, sizeof title, " %s", versionText);
  XtVaSetValues(top, XtNtitle, title, nullptr);
  // Realized after the title is set and the tool box built, so the window first appears complete.
  XtRealizeWidget(top);

  // File names take precedence: with at least one, -popped opens no empty canvas.
  if (argc > 1) {
    OpenFilesStart(top, app, argc, argv);
  } else if (appSettings.popped) {
    canvasNewCallback(top, nullptr, nullptr);
  }

  AppEventLoop();
  return 0;
}
