// The help text and the help browser.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdio>

void HelpWriteTopic(FILE* stream, const char* path);
void HelpSetup(Widget toplevel);
void helpMenuCallback(Widget w, XtPointer path, XtPointer callData);
