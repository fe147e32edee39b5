// Start-up: options, the visual, the tool box, the file arguments and the
// program's own event loop. Uses every floor; nothing below includes it.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <cstdio>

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
  int visualClass;        // when !useId
  int depth;              // 0 = any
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
