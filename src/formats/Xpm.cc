// XPM files. The writer stores the pixmap, mask and colormap the picture
// was taken from, not its pixels; the reader lets the library allocate the
// colours and keeps only their RGB values.
#include "formats/Xpm.h"

#include <X11/xpm.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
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

// The library named the array after the temporary file; give it the
// target's name.
bool XpmRenameArray(const char* tempPath, const char* target) {
  FILE* f = fopen(tempPath, "rb");
  if (!f) return false;
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool readOk = !ferror(f);
  fclose(f);
  if (!readOk) return false;
  std::string from = "static char * " + XpmVariableName(tempPath) + "[]";
  size_t at = text.find(from);
  if (at == std::string::npos) return true;
  text.replace(at, from.size(), "static char * " + XpmVariableName(target) + "[]");
  f = fopen(tempPath, "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0) ok = false;
  return ok;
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
  memset(result->mapColors, 0, (size_t)result->mapSize * 3);
  if (shape) ImageAllocMask(result);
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
  SafeFile out(fileName);
  if (!out.ok() || !out.releaseFile()) {
    errno = out.error();
    return 1;
  }
  XpmAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.valuemask = XpmColormap;
  attributes.colormap = image->fromColormap;
  int status = XpmWriteFileFromPixmap(display, (char*)out.tempPath(), image->fromPixmap,
                                      image->mask ? image->fromMaskPixmap : None, &attributes);
  if (status != XpmSuccess) return 1;
  if (!XpmRenameArray(out.tempPath(), fileName) || !out.commit()) {
    errno = out.error() ? out.error() : errno;
    FormatSetError("%s", strerror(errno ? errno : EIO));
    return 1;
  }
  return 0;
}
