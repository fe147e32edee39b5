// Dorv, a paint program for X on Xt and the Athena widgets.
//
// Where to start reading: AppMain (start/Startup.cc) reads the options,
// chooses the visual, builds the tool box and runs the event loop;
// everything else happens in callbacks from that loop.
//
// The house has floors; each folder uses only the floors below it:
//   resources/  fallback resources, icons and brush bitmaps (data only)
//   app/        shared services: menus, alerts, prompts, busy cursors,
//               X errors, safe files, allocation and widget utilities
//   image/      image records, palettes, colour reduction, tree hash
//   formats/    one file per image format, the format table (no widgets)
//   filters/    pure functions from image record to image record
//   rc/ help/   palette configuration files (their images come through
//               formats/); the help text and its browser
//   paint/      the Paint and Colormap widgets, the drawing-operation
//               registry, the region, undo and the list of paint widgets
//   tools/ canvas/ dialogs/
//               the tool box and tools; canvas windows and their commands;
//               colour, font, pattern dialogs and the file browser
//   start/      start-up, the composition root that uses everything
#include "start/Startup.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
