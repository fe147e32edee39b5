// Application-wide state and settings, shared by every floor.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <cstdio>

struct AppGlobals {
  Display* display;  // the tool box's connection (second pass)
  XtAppContext xtContext;
  Boolean quitRequested;   // the loop runs while False; nobody sets it
  Time lastButtonTime;     // last ButtonPress/ButtonRelease the loop took
  XVisualInfo visualInfo;  // the chosen visual; belongs to the first connection
};
extern AppGlobals appGlobals;

// The application resources, filled by XtGetApplicationResources.
struct AppSettings {
  String visualType;
  String size;
  String help;  // help topic path for the usage text; NULL = no usage asked
  String rcFile;
  Boolean popped;
  Boolean nowarn;
};
extern AppSettings appSettings;

extern const char versionText[];  // "Dorv/2 980606"
