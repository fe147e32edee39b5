// XPM files. The writer stores the pixmap, mask and colormap the picture
// was taken from, not its pixels; the reader parses the file without
// allocating colours and keeps their RGB values.
#include "formats/Xpm.h"

#include <X11/xpm.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/SafeFile.h"
#include "formats/FormatSupport.h"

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

// The C name of a file's array: the base name, extension included, made an
// identifier (its '.' and '-' become '_', as the library has them).
std::string XpmVariableName(const char* fileName) {
  const char* slash = strrchr(fileName, '/');
  return FormatIdentifier(slash ? slash + 1 : fileName);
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

// The header's width, height, colour count and characters per pixel.
struct XpmValues {
  unsigned long width = 0, height = 0, colors = 0, cpp = 0;
};

// A whole number at text[*at] (after blanks), saturated: a number past the
// range claims more than any file holds. The library refuses other words.
bool XpmNumber(const std::string& text, size_t* at, unsigned long* out) {
  // The library's words are parted by any blank but the line end.
  size_t start = text.find_first_not_of(" \t\r\v\f", *at);
  if (start == std::string::npos || !isdigit(static_cast<unsigned char>(text[start]))) return false;
  size_t end = text.find_first_not_of("0123456789", start);
  if (end == std::string::npos) end = text.size();
  *out =
      end - start > 12 ? ULONG_MAX : strtoul(text.substr(start, end - start).c_str(), nullptr, 10);
  *at = end;
  return true;
}

bool XpmValuesScan(const std::string& text, XpmValues* v) {
  size_t at = 0;
  return XpmNumber(text, &at, &v->width) && XpmNumber(text, &at, &v->height) &&
         XpmNumber(text, &at, &v->colors) && XpmNumber(text, &at, &v->cpp);
}

// The first string from `start` on, outside comments of the given kind ("/*"
// of C, ";" of Lisp, none): the values of XPM 3 and of XPM 2 in C or Lisp.
// The file is read as far as that string, not further.
enum class CommentStyle { C, Lisp };

bool XpmFirstString(FILE* file, long start, CommentStyle comments, std::string* out) {
  if (fseek(file, start, SEEK_SET) != 0) return false;
  int c, last = 0;
  bool comment = false;
  while ((c = getc(file)) != EOF) {
    if (comment) {
      bool ends = comments == CommentStyle::C ? last == '*' && c == '/' : c == '\n';
      if (ends) comment = false, c = 0;
    } else if (comments == CommentStyle::C && last == '/' && c == '*') {
      comment = true, c = 0;
    } else if (comments == CommentStyle::Lisp && c == ';') {
      comment = true;
    } else if (c == '"') {
      while ((c = getc(file)) != EOF && c != '"' && out->size() < 4096)
        out->push_back(static_cast<char>(c));
      return true;
    }
    last = c;
  }
  return false;
}

// XPM 1 keeps its values in "#define name_width 16" lines.
bool XpmDefines(const std::string& head, XpmValues* v) {
  const std::pair<const char*, unsigned long*> keys[] = {{"_width", &v->width},
                                                         {"_height", &v->height},
                                                         {"_ncolors", &v->colors},
                                                         {"_chars_per_pixel", &v->cpp}};
  int found = 0;
  std::istringstream in(head);
  for (std::string word, name, value; in >> word;) {
    if (word != "#define" || !(in >> name >> value)) continue;
    for (const auto& [key, field] : keys) {
      size_t k = strlen(key), at = 0;
      if (name.size() > k && name.compare(name.size() - k, k, key) == 0 &&
          XpmNumber(value, &at, field))
        found++;
    }
  }
  return found >= 4;
}

// The header's values where the library takes them, by the words it looks
// at: "#define" first (XPM 1); else "XPM" second (XPM 3: the first string
// after it outside C comments) or "XPM2" and a type word ("C", "Lisp", or
// nothing: the next line that is no "!" comment). False for a header the
// library refuses before it allocates anything.
bool XpmHeaderValues(FILE* file, XpmValues* v) {
  std::string head(65536, '\0');
  rewind(file);
  head.resize(fread(head.data(), 1, head.size(), file));
  const char* blanks = " \t\r\n\v\f";
  std::vector<std::pair<size_t, size_t>> words;  // start, end
  for (size_t at = 0; words.size() < 3;) {
    size_t start = head.find_first_not_of(blanks, at);
    if (start == std::string::npos) break;
    size_t end = std::min(head.find_first_of(blanks, start), head.size());
    words.push_back({start, end});
    at = end;
  }
  auto word = [&](size_t i) {
    return i < words.size() ? head.substr(words[i].first, words[i].second - words[i].first)
                            : std::string();
  };
  if (word(0) == "#define") return XpmDefines(head, v);
  if (word(1) != "XPM" && word(1) != "XPM2") return false;
  size_t afterKey = words[1].second, line = head.find('\n', afterKey);
  bool typeOnLine = words.size() > 2 && (line == std::string::npos || words[2].first < line);
  if (word(1) == "XPM2" && !typeOnLine) {
    if (line == std::string::npos) return false;
    size_t at = line + 1;
    while (at < head.size() && head[at] == '!') at = std::min(head.find('\n', at), head.size()) + 1;
    if (at >= head.size()) return false;
    size_t end = std::min(head.find('\n', at), head.size());
    return XpmValuesScan(head.substr(at, end - at), v);
  }
  CommentStyle style =
      word(1) == "XPM2" && word(2) == "Lisp" ? CommentStyle::Lisp : CommentStyle::C;
  std::string values;
  bool found =
      XpmFirstString(file, static_cast<long>(afterKey), style, &values) && XpmValuesScan(values, v);
  rewind(file);
  return found;
}

// The claim check before the library allocates: a colour entry holds its
// cpp characters and every pixel its own, so a file shorter than that lies
// about its header; the library's pixel table (an int a pixel) and our
// picture must fit in memory. False with the text set.
bool XpmClaimHolds(FILE* file) {
  const uint64_t bytes = FormatBytesLeft(file);
  XpmValues v;
  if (XpmHeaderValues(file, &v)) {
    if (v.width < 1 || v.height < 1 || v.width > IMAGE_MAX_SIDE || v.height > IMAGE_MAX_SIDE ||
        v.colors < 1 || v.colors > IMAGE_MAX_MAP) {
      FormatSetError("File Invalid");
      return false;
    }
    uint64_t least = 0, pixels = 0, colorBytes = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(v.colors), v.cpp, &colorBytes) ||
        __builtin_mul_overflow(static_cast<uint64_t>(v.width) * v.height, v.cpp, &pixels) ||
        __builtin_add_overflow(colorBytes, pixels, &least))
      least = UINT64_MAX;
    int bytesPerPixel = static_cast<int>(sizeof(unsigned)) + (v.colors > 256 ? 2 : 1);
    if (!FormatFileHolds(bytes, least, static_cast<int>(v.width), static_cast<int>(v.height),
                         bytesPerPixel))
      return false;
  }
  return true;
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
    return FormatWriteFailed(out);
  }
  errno = 0;
  if (fwrite(text.data(), 1, text.size(), out.file()) != text.size()) out.fail(errno);
  if (!out.ok() || !out.commit()) {
    return FormatWriteFailed(out);
  }
  return 0;
}
