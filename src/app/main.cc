// Dorv, a paint program for X on Xt and the Athena widgets.
//
// Where to start reading: AppMain (app/Startup.cc) reads the options,
// chooses the visual, builds the tool box (tools/) and runs the event loop;
// everything else happens in callbacks from that loop. Canvas windows and
// the Paint widget live in canvas/ and paint/, image records and palettes
// in image/, file formats in formats/, filters in filters/, dialogs in
// dialogs/ and the shared helpers (menus, alerts, prompts, busy cursors)
// in app/.
#include "app/App.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
