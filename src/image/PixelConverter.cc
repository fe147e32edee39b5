/*
 * Converts colour names in toolkit resources to pixels that agree with the palette of the widget's
 * colormap. PixelConverterRegister installs the converter along with the arguments it needs, and
 * the toolkit then calls it with the widget's screen and colormap. A colormap with a palette is
 * served by that palette; any other is allocated from directly.
 */
#include "image/PixelConverter.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/StringDefs.h>

#include <cstddef>
#include <cstring>

#include "image/Palette.h"

namespace {

// The toolkit's own colour conversion arguments: screen, then colormap.
XtConvertArgRec pixelConvertArgs[] = {
    {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.screen)),
     sizeof(Screen*)},
    {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.colormap)),
     sizeof(Colormap)},
};

}  // namespace

void PixelConverterRegister() {
  XtSetTypeConverter(XtRString, XtRPixel, stringToPixelCallback, pixelConvertArgs,
                     XtNumber(pixelConvertArgs), XtCacheByDisplay | XtCacheRefCount, nullptr);
}

Boolean stringToPixelCallback(Display* display, XrmValue* args, Cardinal* argCount, XrmValue* from,
                              XrmValue* to, XtPointer*) {
  if (!argCount || *argCount != 2 || !from || !from->addr) return False;
  // The index follows the order of pixelConvertArgs, where the colormap comes second.
  Colormap colormap = *reinterpret_cast<Colormap*>(args[1].addr);
  const char* name = static_cast<const char*>(from->addr);
  if (strcmp(name, "XtDefaultBackground") == 0)
    name = "white";
  else if (strcmp(name, "XtDefaultForeground") == 0)
    name = "black";

  Pixel pixel;
  if (ColorPalette* palette = PaletteForColormap(display, colormap)) {
    XColor exact, screen;
    Colormap cm = palette->colormap;
    if (!palette->display) {
      // The bitmap palette has no colormap of its own to parse names with.
      cm = DefaultColormap(display, DefaultScreen(display));
    }
    // Names are tried first; XParseColor then takes numeric forms such as #RRGGBB.
    if (!XLookupColor(display, cm, name, &exact, &screen) &&
        !XParseColor(display, cm, name, &exact))
      return False;
    // The exact colour is passed on because the palette does its own rounding and matching.
    pixel = PalettePixelOf(palette, &exact);
  } else {
    XColor screen, exact;
    if (XAllocNamedColor(display, colormap, name, &screen, &exact)) {
      pixel = screen.pixel;
    } else {
      if (!XParseColor(display, colormap, name, &screen)) return False;
      if (!XAllocColor(display, colormap, &screen)) return False;
      pixel = screen.pixel;
    }
  }

  // Static because the toolkit may read the value through to->addr after this function returns;
  // the next conversion overwrites it.
  static Pixel result;
  result = pixel;
  if (!to->addr) {
    to->addr = reinterpret_cast<XPointer>(&result);
    to->size = sizeof(Pixel);
    return True;
  }
  if (to->size < sizeof(Pixel)) return False;
  *reinterpret_cast<Pixel*>(to->addr) = pixel;
  to->size = sizeof(Pixel);
  return True;
}
