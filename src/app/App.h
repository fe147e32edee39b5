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

// Default size of new canvases, from the size setting; a missing, zero or
// oversized part keeps the built-in default (300 x 200).
void SettingsDefaultSize(int* width, int* height);
// Parses a size setting into width and height (the default for a missing
// part); false when a given part cannot be made.
bool SettingsSizeParse(const char* text, int* width, int* height);
// The rcFile setting, NULL when not given.
String SettingsRcFile();
// Gives a top-level shell an icon window showing the program icon.
void IconWindowInstall(Widget shell);
