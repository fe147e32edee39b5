// XPM files. The writer stores the pixmap, mask and colormap the picture
// was taken from, not its pixels; the reader lets the library allocate the
// colours and keeps only their RGB values.
#include "formats/Xpm.h"

#include <X11/xpm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/SafeFile.h"
#include "formats/Format.h"

namespace {

const char* XpmStatusText(int status) {
  switch (status) {
    case XpmColorError: return "XPM Color Error";
    case XpmOpenFailed: return "XPM Open Failed";
    case XpmFileInvalid: return "File Invalid";
    case XpmNoMemory: return "Not enough memory";
    case XpmColorFailed: return "Unable to allocate color";
    default: return nullptr;
  }
}

// The C name the library gives a file: the base name with '.' and '-'
// turned into '_'.
std::string XpmVariableName(const char* fileName) {
  const char* slash = strrchr(fileName, '/');
  std::string name = slash ? slash + 1 : fileName;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name;
}

// The text of an XPM 3 file, as the library's file writer lays it out.
bool XpmImageText(const XpmImage& xpm, const std::string& name, std::string* out) {
  const unsigned cpp = xpm.cpp;
  if (!ImageSizeValid((int)xpm.width, (int)xpm.height) || cpp == 0 || cpp > 8 ||
      xpm.ncolors == 0 || !xpm.colorTable || !xpm.data)
    return false;
  std::string& t = *out;
  char line[64];
  snprintf(line, sizeof line, "\"%u %u %u %u\",\n", xpm.width, xpm.height, xpm.ncolors, cpp);
  t = "/* XPM */\nstatic char * " + name + "[] = {\n" + line;
  std::vector<const char*> codes(xpm.ncolors);
  for (unsigned i = 0; i < xpm.ncolors; i++) {
    const XpmColor& c = xpm.colorTable[i];
    if (!c.string || strlen(c.string) != cpp) return false;
    codes[i] = c.string;
    t += '"';
    t += c.string;
    const std::pair<const char*, const char*> keys[] = {
        {"s", c.symbolic}, {"m", c.m_color}, {"g4", c.g4_color}, {"g", c.g_color}, {"c", c.c_color}};
    for (const auto& [key, value] : keys)
      if (value && *value) {
        t += '\t';
        t += key;
        t += ' ';
        t += value;
      }
    t += "\",\n";
  }
  const size_t width = xpm.width;
  for (unsigned y = 0; y < xpm.height; y++) {
    t += '"';
    const unsigned* row = xpm.data + (size_t)y * width;
    for (size_t x = 0; x < width; x++) {
      if (row[x] >= xpm.ncolors) return false;
      t.append(codes[row[x]], cpp);
    }
    t += y + 1 < xpm.height ? "\",\n" : "\"};\n";
  }
  return true;
}

}  // namespace

int XpmFileTest(const char* fileName) {
  unsigned char head[41];
  int n = FormatReadHead(fileName, head, 40);
  if (n < 2) return 0;
  // Bytes after a NUL still count: look at all of them.
  std::string s((const char*)head, (size_t)n);
  size_t comment = s.find("/*");
  return comment != std::string::npos && s.find("XPM", comment + 1) != std::string::npos;
}

RasterImage* XpmFileRead(const char* fileName) {
  Display* display = appGlobals.display;
  if (!display) {
    FormatSetError("No display to read XPM files with");
    return nullptr;
  }
  // The library opens the name itself: refuse FIFOs and devices first.
  FILE* probe = FormatOpenRegular(fileName);
  if (!probe) {
    FormatSetError("XPM Open Failed");
    return nullptr;
  }
  fclose(probe);
  XpmAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.valuemask = XpmReturnPixels;
  XImage* image = nullptr;
  XImage* shape = nullptr;
  int status = XpmReadFileToImage(display, (char*)fileName, &image, &shape, &attributes);
  Colormap colormap = DefaultColormap(display, DefaultScreen(display));
  auto cleanup = [&]() {
    if (attributes.npixels > 0)
      XFreeColors(display, colormap, attributes.pixels, (int)attributes.npixels, 0);
    if (image) XDestroyImage(image);
    if (shape) XDestroyImage(shape);
    XpmFreeAttributes(&attributes);
  };
  if (status != XpmSuccess) {
    const char* text = XpmStatusText(status);
    if (text) FormatSetError("%s", text);
    else FormatSetError("XPM error %d", status);
    cleanup();
    return nullptr;
  }
  int width = (int)attributes.width, height = (int)attributes.height;
  int npixels = (int)attributes.npixels;
  if (!image || !ImageSizeValid(width, height) || image->width < width ||
      image->height < height || npixels > IMAGE_MAX_MAP) {
    FormatSetError("File Invalid");
    cleanup();
    return nullptr;
  }
  // A picture that is all "None" allocates no colour: keep one entry.
  RasterImage* result = ImageCreateMapped(width, height, npixels > 0 ? npixels : 1);
  if (!result) {
    cleanup();
    return nullptr;  // the reason is MemoryFailureText()
  }
  memset(result->mapColors, 0, (size_t)result->mapSize * 3);
  if (shape && !ImageAllocMask(result)) {
    ImageRelease(result);
    cleanup();
    return nullptr;
  }
  std::unordered_map<unsigned long, unsigned> position;
  if (npixels > 0) {
    std::vector<XColor> colors((size_t)npixels);
    for (int i = 0; i < npixels; i++) {
      colors[(size_t)i].pixel = attributes.pixels[i];
      colors[(size_t)i].flags = DoRed | DoGreen | DoBlue;
      position.emplace(attributes.pixels[i], (unsigned)i);
    }
    XQueryColors(display, colormap, colors.data(), npixels);
    for (int i = 0; i < npixels; i++) {
      result->mapColors[3 * i] = (unsigned char)(colors[(size_t)i].red >> 8);
      result->mapColors[3 * i + 1] = (unsigned char)(colors[(size_t)i].green >> 8);
      result->mapColors[3 * i + 2] = (unsigned char)(colors[(size_t)i].blue >> 8);
    }
  }
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t at = (size_t)y * (size_t)width + (size_t)x;
      unsigned index = 0;
      bool opaque = true;
      if (shape) {
        unsigned long s = XGetPixel(shape, x, y);
        result->mask[at] = (unsigned char)s;
        opaque = s != 0;
      }
      if (opaque) {
        auto it = position.find(XGetPixel(image, x, y));
        if (it != position.end()) index = it->second;
      }
      ImageSetIndexAt(result, at, index);
    }
  cleanup();
  return result;
}

int XpmFileWrite(const char* fileName, RasterImage* image) {
  Display* display = appGlobals.display;
  if (!display || image->fromPixmap == None) {
    FormatSetError("Only pictures taken from the screen can be written as XPM");
    return 1;
  }
  // The library's own file writing checks nothing, and its in-memory text
  // (XpmCreateBufferFromXpmImage) fails on some builds: let it read the
  // pixmap and name the colours, then write the text like every other format.
  XpmAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.valuemask = XpmColormap;
  attributes.colormap = image->fromColormap;
  XpmImage xpm;
  memset(&xpm, 0, sizeof xpm);
  int status = XpmCreateXpmImageFromPixmap(display, image->fromPixmap,
                                           image->mask ? image->fromMaskPixmap : None, &xpm,
                                           &attributes);
  std::string text;
  bool laidOut = status == XpmSuccess && XpmImageText(xpm, XpmVariableName(fileName), &text);
  if (status >= XpmSuccess) XpmFreeXpmImage(&xpm);
  if (status == XpmSuccess && !laidOut) {
    FormatSetError("The pixmap gave no usable XPM colour table");
    return 1;
  }
  if (status != XpmSuccess) {
    const char* reason = XpmStatusText(status);
    if (reason) FormatSetError("%s", reason);
    else FormatSetError("XPM error %d", status);
    return 1;
  }
  SafeFile out(fileName);
  if (!out.ok()) {
    FormatSetError("%s", strerror(out.error()));
    return 1;
  }
  errno = 0;
  bool wrote = fwrite(text.data(), 1, text.size(), out.file()) == text.size();
  int writeError = errno ? errno : EIO;
  if (!wrote || !out.commit()) {
    FormatSetError("%s", strerror(out.error() ? out.error() : writeError));
    return 1;
  }
  return 0;
}
