// Dorv, a paint program for X on Xt and the Athena widgets.
//
// Where to start reading: AppMain (start/Startup.cc) reads the options,
// chooses the visual, builds the tool box and runs the event loop;
// everything else happens in callbacks from that loop.
//
// The house has floors, bottom up; each folder uses only the floors below
// it (one library per folder, linked only with the floors below, so a call
// that reaches up does not link; tests/house/check-floors names an include
// that does):
//   resources/  fallback resources, icons and brush bitmaps (data only)
//   app/        shared services: menus, alerts, prompts, busy cursors,
//               X errors, safe files, allocation and widget utilities
//   image/      image records, palettes, colour reduction, tree hash
//   formats/    one file per image format, the format table (no widgets)
//   filters/    pure functions from image record to image record; on the
//               floor of formats/, and neither knows the other
//   rc/         palette configuration files (their images come through
//               formats/)
//   help/       the help text and its browser
//   paint/      the Paint and Colormap widgets, the drawing-operation
//               registry, the region, undo and the list of paint widgets
//   dialogs/    colour, font and pattern dialogs and the file browser
//   canvas/     canvas windows and their commands
//   tools/      the tool box window, its settings and the tools
//   start/      start-up, the composition root that uses everything
// Where a lower floor must reach one above (a canvas asks the tool box for
// its settings, the pattern editor hands its pattern to the pot rack), it
// holds a link: a record of procedures in its own header, empty until the
// floor above fills it in as the program loads (canvas/ToolboxLink.h,
// PatternEditorLink, FontSelectLink, FileBrowserLink, ChromaLink).
//
// Inside a folder the files are layered too, each using only files below
// it in its folder (check-floors names a circle), bottom up:
//   canvas/  CanvasWindow (the canvas record), CanvasRead, CanvasMenuBar,
//            ToolboxLink, FilterFrame; Clipboard, PotRack, SaveLoad; Edit;
//            FatBits; SizeDialog; CanvasMenu; Canvas
//   tools/   ToolSupport, Gradient, Fractal; the tools, Fill among them;
//            Brush; BrushChooser; DrawSettings; ToolMenus; ToolTable;
//            Toolbox
//   paint/   Paint (the widget class), Colormap, PaintList,
//            RegionTransform; PaintOp; Undo; PaintRender; RegionWindow;
//            RegionReshape; RegionEvents; Region; Crop
//   help/    Help; HelpBrowser, HelpText
//   rc/      PaletteFile, TempFile; Rc; DefaultRcText, RcCurrent
//   app/     App (the records), Busy, SafeFile, XError; Memory, Parallel,
//            Util; Alert, IconWindow, Menu, PixelStrip, Prompt, Settings
//   formats/ FormatSupport; the formats; Ppm; Format (the format table)
// The same links serve there: the Paint class reaches the drawing, the
// undo ring and the region through paintLink, the option-menu callbacks
// the tool table's menus through toolMenuLink.
#include "start/Startup.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
