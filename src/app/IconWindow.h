// The program icon in every top-level window's icon window.
#pragma once

#include <X11/Intrinsic.h>

// Gives a top-level shell an icon window showing the program icon.
void IconWindowInstall(Widget shell);
