// The help browser: the topic list beside the topic's text.
#pragma once

#include <X11/Intrinsic.h>

#include "help/Help.h"

// Callback of every "help" menu entry; the closure is the topic path.
// Opens the browser at that topic (the first one when none has the path).
void helpMenuCallback(Widget w, XtPointer path, XtPointer callData);

extern HelpDialogState helpDialogRecord;
// Makes the browser on first use; NULL before HelpSetup.
HelpDialogState* HelpDialogEnsure();
// Shows the topic (NULL: the first) and keeps it in sight in the list.
void HelpDisplayTopic(const HelpTopicNode* topic);
// Registers the PaintHelp action and remembers the browser's parent.
void HelpSetup(Widget toplevel);

// The browser's parent as HelpSetup remembered it.
Widget HelpParent();
