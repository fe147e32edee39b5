// Application-wide state and settings, start-up and the event loop.
// Start reading at main.cc; AppMain in Startup.cc does the real work.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <cstdio>

struct AppGlobals {
  Display* display;          // the tool box's connection (second pass)
  XtAppContext xtContext;
  Boolean quitRequested;     // the loop runs while False; nobody sets it
  Time lastButtonTime;       // last ButtonPress/ButtonRelease the loop took
  XVisualInfo visualInfo;    // the chosen visual; belongs to the first connection
};
extern AppGlobals appGlobals;

// The application resources, filled by XtGetApplicationResources.
struct AppSettings {
  String visualType;
  String size;
  String help;     // help topic path for the usage text; NULL = no usage asked
  String rcFile;
  Boolean popped;
  Boolean nowarn;
};
extern AppSettings appSettings;

extern const char versionText[];  // "Dorv/2 980606"

// Default size of new canvases, from the size setting; a missing, zero or
// oversized part keeps the built-in default (300 x 200).
void SettingsDefaultSize(int* width, int* height);
// The rcFile setting, NULL when not given.
String SettingsRcFile();
// Gives a top-level shell an icon window showing the program icon.
void IconWindowInstall(Widget shell);
// Prints the message (if any) and the usage text on stderr, exits with 1.
[[noreturn]] void UsageExit(const char* program, const char* message);
// Picks a visual of the top-level shell's default screen: by id when
// useId, else by class and depth (depth <= 0 = any). Ends the program with
// "No match found for visual" when nothing matches.
XVisualInfo VisualPick(Widget top, int depth, int visualClass, VisualID id, Boolean useId,
                       Boolean* found);

// Result of parsing a visual specification (without asking the server).
struct VisualSpec {
  Boolean isDefault;  // "default": the screen's default visual
  Boolean useId;      // a decimal visual id
  VisualID id;
  int visualClass;    // when !useId
  int depth;          // 0 = any
  const char* className;  // "PseudoColor", ... (NULL for an id)
};
// False when the text is not a valid specification.
Boolean VisualSpecParse(const char* text, VisualSpec* out);

// The colour-loss warning for a depth, written to the stream.
void ColorLossWarningWrite(FILE* stream, int depth);

// Opens the file arguments one per call of the work procedure.
struct OpenFilesJob {
  XtWorkProcId workId;
  Widget toplevel;
  int count;
  int nextIndex;
  char** names;
};
Boolean openNextFileCallback(XtPointer job);

// The whole start-up; does not return.
int AppMain(int argc, char** argv);
// The program's own event loop.
void AppEventLoop();
