// XPM files. The writer stores the pixmap, mask and colormap the picture
// was taken from, not its pixels; the reader parses the file without
// allocating colours and keeps their RGB values.
#include "formats/Xpm.h"

#include <X11/xpm.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/SafeFile.h"
#include "formats/Format.h"

namespace {

const char* XpmStatusText(int status) {
  switch (status) {
    case XpmColorError:
      return "XPM Color Error";
    case XpmOpenFailed:
      return "XPM Open Failed";
    case XpmFileInvalid:
      return "File Invalid";
    case XpmNoMemory:
      return "Not enough memory";
    case XpmColorFailed:
      return "Unable to allocate color";
    default:
      return nullptr;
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
  if (!ImageSizeValid(static_cast<int>(xpm.width), static_cast<int>(xpm.height)) || cpp == 0 ||
      cpp > 8 || xpm.ncolors == 0 || !xpm.colorTable || !xpm.data)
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
    const std::pair<const char*, const char*> keys[] = {{"s", c.symbolic},
                                                        {"m", c.m_color},
                                                        {"g4", c.g4_color},
                                                        {"g", c.g_color},
                                                        {"c", c.c_color}};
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
    const unsigned* row = xpm.data + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; x++) {
      if (row[x] >= xpm.ncolors) return false;
      t.append(codes[row[x]], cpp);
    }
    t += y + 1 < xpm.height ? "\",\n" : "\"};\n";
  }
  return true;
}

// One hex field of "#RGB", "#RRGGBB", ...: scaled to 8 bits.
unsigned XpmHexField(const char* p, int digits) {
  unsigned v = 0;
  for (int i = 0; i < digits; i++) {
    char c = p[i];
    v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  int bits = digits * 4;
  return bits >= 8 ? v >> (bits - 8) : v * 17;
}

// The colour an XPM entry names, by the keys a colour screen prefers.
// "None" is see-through and shows white, the colour of a new canvas.
// Numeric colours need no server; names are looked up on the display.
bool XpmColorValue(const XpmColor& entry, unsigned char out[3], bool* none) {
  const char* name = entry.c_color    ? entry.c_color
                     : entry.g_color  ? entry.g_color
                     : entry.g4_color ? entry.g4_color
                                      : entry.m_color;
  if (!name) return false;
  if (strcasecmp(name, "None") == 0) {
    *none = true;
    out[0] = out[1] = out[2] = 255;
    return true;
  }
  if (name[0] == '#') {
    size_t n = strlen(name + 1);
    bool hex = n > 0 && n % 3 == 0 && n <= 12;
    for (size_t i = 1; hex && i <= n; i++) hex = isxdigit(static_cast<unsigned char>(name[i])) != 0;
    if (hex) {
      int digits = static_cast<int>(n / 3);
      for (int c = 0; c < 3; c++)
        out[c] = static_cast<unsigned char>(XpmHexField(name + 1 + c * digits, digits));
      return true;
    }
  }
  Display* display = appGlobals.display;
  if (!display) return false;
  XColor color;
  if (!XParseColor(display, DefaultColormap(display, DefaultScreen(display)), name, &color))
    return false;
  out[0] = static_cast<unsigned char>(color.red >> 8);
  out[1] = static_cast<unsigned char>(color.green >> 8);
  out[2] = static_cast<unsigned char>(color.blue >> 8);
  return true;
}

// The header's width, height, colour count and characters per pixel, as
// the library will take them: the first string outside comments (XPM 3),
// the line after "! XPM2", or the #define lines of XPM 1. False when the
// head read holds none of them; the library then judges the file itself.
struct XpmValues {
  unsigned long width = 0, height = 0, colors = 0, cpp = 0;
};

bool XpmValuesParse(const std::string& head, XpmValues* v) {
  if (head.compare(0, 6, "! XPM2") == 0) {
    size_t line = head.find('\n');
    if (line == std::string::npos) return false;
    return sscanf(head.c_str() + line + 1, "%lu %lu %lu %lu", &v->width, &v->height, &v->colors,
                  &v->cpp) == 4;
  }
  for (size_t at = 0; at < head.size(); at++) {
    if (head.compare(at, 2, "/*") == 0) {
      at = head.find("*/", at + 2);
      if (at == std::string::npos) return false;
      at++;
    } else if (head[at] == '"') {
      return sscanf(head.c_str() + at + 1, "%lu %lu %lu %lu", &v->width, &v->height, &v->colors,
                    &v->cpp) == 4;
    } else if (head.compare(at, 7, "#define") == 0) {
      // XPM 1: "#define name_width 16" and its siblings, in any order.
      const std::pair<const char*, unsigned long*> keys[] = {{"_width ", &v->width},
                                                             {"_height ", &v->height},
                                                             {"_ncolors ", &v->colors},
                                                             {"_chars_per_pixel ", &v->cpp}};
      for (const auto& [key, out] : keys) {
        size_t found = head.find(key, at);
        if (found == std::string::npos) return false;
        *out = strtoul(head.c_str() + found + strlen(key), nullptr, 10);
      }
      return true;
    }
  }
  return false;
}

// The claim check before the library allocates: a colour entry holds its
// cpp characters and every pixel its own, so a file shorter than that lies
// about its header; the library's pixel table (an int a pixel) and our
// picture must fit in memory. False with the text set.
bool XpmClaimHolds(FILE* file) {
  std::string head(65536, '\0');
  head.resize(fread(head.data(), 1, head.size(), file));
  XpmValues v;
  if (!XpmValuesParse(head, &v)) return true;
  if (v.width < 1 || v.height < 1 || v.width > IMAGE_MAX_SIDE || v.height > IMAGE_MAX_SIDE ||
      v.colors < 1 || v.colors > IMAGE_MAX_MAP) {
    FormatSetError("File Invalid");
    return false;
  }
  uint64_t least = 0, pixels = 0, colorBytes = 0;
  bool overflow = __builtin_mul_overflow(static_cast<uint64_t>(v.colors), v.cpp, &colorBytes) ||
                  __builtin_mul_overflow(static_cast<uint64_t>(v.width) * v.height, v.cpp, &pixels) ||
                  __builtin_add_overflow(colorBytes, pixels, &least);
  if (overflow) least = UINT64_MAX;
  rewind(file);
  int bytesPerPixel = static_cast<int>(sizeof(unsigned)) + (v.colors > 256 ? 2 : 1);
  return FormatFileHolds(FormatBytesLeft(file), least, static_cast<int>(v.width),
                         static_cast<int>(v.height), bytesPerPixel);
}

}  // namespace

int XpmFileTest(const char* fileName) {
  unsigned char head[41];
  int n = FormatReadHead(fileName, head, 40);
  if (n < 2) return 0;
  // Bytes after a NUL still count: look at all of them.
  std::string s(reinterpret_cast<const char*>(head), static_cast<size_t>(n));
  size_t comment = s.find("/*");
  return comment != std::string::npos && s.find("XPM", comment + 1) != std::string::npos;
}

RasterImage* XpmFileRead(const char* fileName) {
  // The library opens the name itself: refuse FIFOs and devices first.
  FILE* probe = FormatOpenRegular(fileName);
  if (!probe) {
    FormatSetError("XPM Open Failed");
    return nullptr;
  }
  bool claimHolds = XpmClaimHolds(probe);
  fclose(probe);
  if (!claimHolds) return nullptr;
  // Parsed only: no colour is allocated, so a full colormap does not
  // matter. The canvas maps the colours through its palette later.
  XpmImage xpm;
  memset(&xpm, 0, sizeof xpm);
  // The library keeps comments it met before a failure only where it can
  // hand them back: take them and free them.
  XpmInfo info;
  memset(&info, 0, sizeof info);
  info.valuemask = XpmReturnComments;
  int status = XpmReadFileToXpmImage(fileName, &xpm, &info);
  auto release = [&]() {
    XpmFreeXpmImage(&xpm);
    XpmFreeXpmInfo(&info);
  };
  if (status != XpmSuccess) {
    const char* text = XpmStatusText(status);
    if (text)
      FormatSetError("%s", text);
    else
      FormatSetError("XPM error %d", status);
    release();
    return nullptr;
  }
  auto fail = [&](const char* text) -> RasterImage* {
    FormatSetError("%s", text);
    release();
    return nullptr;
  };
  if (xpm.width > static_cast<unsigned>(IMAGE_MAX_SIDE) ||
      xpm.height > static_cast<unsigned>(IMAGE_MAX_SIDE) ||
      !ImageSizeValid(static_cast<int>(xpm.width), static_cast<int>(xpm.height)) || !xpm.data ||
      xpm.ncolors < 1 || xpm.ncolors > static_cast<unsigned>(IMAGE_MAX_MAP) || !xpm.colorTable)
    return fail("File Invalid");
  int width = static_cast<int>(xpm.width), height = static_cast<int>(xpm.height),
      ncolors = static_cast<int>(xpm.ncolors);
  std::vector<bool> transparent(static_cast<size_t>(ncolors), false);
  std::vector<unsigned char> rgb(static_cast<size_t>(ncolors) * 3, 255);
  bool anyTransparent = false;
  for (int i = 0; i < ncolors; i++) {
    bool none = false;
    if (!XpmColorValue(xpm.colorTable[i], &rgb[3 * static_cast<size_t>(i)], &none))
      return fail("XPM Color Error");
    transparent[static_cast<size_t>(i)] = none;
    anyTransparent = anyTransparent || none;
  }
  RasterImage* result = ImageCreateMapped(width, height, ncolors);
  if (!result) return fail("Not enough memory");
  memcpy(result->mapColors, rgb.data(), rgb.size());
  if (anyTransparent && !ImageAllocMask(result)) {
    ImageRelease(result);
    return fail("Not enough memory");
  }
  size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t at = 0; at < total; at++) {
    unsigned index = xpm.data[at];
    if (index >= static_cast<unsigned>(ncolors)) index = 0;
    ImageSetIndexAt(result, at, index);
    if (anyTransparent) result->mask[at] = transparent[index] ? 0 : 1;
  }
  release();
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
  int status = XpmCreateXpmImageFromPixmap(
      display, image->fromPixmap, image->mask ? image->fromMaskPixmap : None, &xpm, &attributes);
  std::string text;
  bool laidOut = status == XpmSuccess && XpmImageText(xpm, XpmVariableName(fileName), &text);
  if (status >= XpmSuccess) XpmFreeXpmImage(&xpm);
  if (status == XpmSuccess && !laidOut) {
    FormatSetError("The pixmap gave no usable XPM colour table");
    return 1;
  }
  if (status != XpmSuccess) {
    const char* reason = XpmStatusText(status);
    if (reason)
      FormatSetError("%s", reason);
    else
      FormatSetError("XPM error %d", status);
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
