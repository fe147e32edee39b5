// Helpers of the format tests: a private scratch directory, byte files,
// pictures of each kind, and a plain reference GIF encoder.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/Format.h"
#include "image/Image.h"

namespace fmttest {

typedef std::vector<unsigned char> Bytes;

// Owns the directory from construction to destruction. Do not copy one: both copies would name the
// same directory, and the first to go would delete it under the other.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/dorvfmtXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() {
    // Goes one level deep. unlink takes files and FIFOs but not directories, and rmdir succeeds
    // only on an empty directory, so tests should put no subdirectories here.
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") unlink((path_ + "/" + n).c_str());
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  // Only joins the names; nothing is created, which the tests of missing files and FIFOs count on.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Returns void because gtest's ASSERT macros cannot be used in a function that returns a value.
inline void WriteBytes(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // data() of an empty vector may be null, so fwrite is skipped. The file still comes into being
  // with length 0.
  if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

inline void WriteText(const std::string& path, const std::string& s) {
  WriteBytes(path, Bytes(s.begin(), s.end()));
}

// A file that cannot be opened gives the same empty result as an empty file, so callers check the
// size before they index.
inline Bytes ReadBytes(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  // An int, so that the byte 0xFF (255) stays distinct from EOF.
  int c;
  while ((c = getc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
  fclose(f);
  return b;
}

// Returns what the command prints on standard output. A failed start gives an empty string and the
// exit status is dropped, so callers judge by the files the command leaves.
inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The lookup is done by the shell, with the same PATH that RunCommand's shell gets.
inline bool HaveTool(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// ImageMagick proper, by its full name: a stand-in earlier on the path may
// change what it writes.
inline const char kMagick[] = "/usr/bin/convert";
inline bool HaveMagick() { return access(kMagick, X_OK) == 0; }

// Runs a command that must make a file: an empty result fails the test
// with what the command said.
inline ::testing::AssertionResult Made(const std::string& cmd, const std::string& path) {
  std::string said = RunCommand("(" + cmd + ") 2>&1");
  FILE* f = fopen(path.c_str(), "rb");
  bool some = f && getc(f) != EOF;
  if (f) fclose(f);
  if (some) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no file from: " << cmd << ": " << said;
}

// Resident memory at its peak since the last reset, in bytes; 0 when the
// system does not tell.
inline size_t PeakResident(bool reset) {
  if (reset) {
    // On Linux, writing 5 here sets the recorded peak back to the present resident size. The
    // stream is buffered, so an error may appear only at fclose, and both results count.
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f) return 0;
    bool ok = fputs("5", f) >= 0;
    if (fclose(f) != 0 || !ok) return 0;
  }
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  size_t kb = 0;
  // The literal part of the pattern matches just the VmHWM line. "VmHWM: 5120 kB" gives 5120 and a
  // result of 5242880 bytes; without such a line kb stays 0.
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
  fclose(f);
  return kb * 1024;
}

enum class Kind { Bilevel, Grey, SmallMap, Map256, Rgb };

// These words become part of gtest parameter names, so they may hold only letters, digits and
// underscores.
inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::Bilevel:
      return "bilevel";
    case Kind::Grey:
      return "grey";
    case Kind::SmallMap:
      return "smallmap";
    case Kind::Map256:
      return "map256";
    default:
      return "rgb";
  }
}

// A deterministic picture of the given kind; the RGB one has at most 200
// colours so that the GIF writer's reduction is exact.
inline RasterImage* MakeImage(Kind kind, int w, int h) {
  RasterImage* im = nullptr;
  switch (kind) {
    case Kind::Bilevel:
      im = ImageCreateBilevel(w, h);
      break;
    case Kind::Grey:
      im = ImageCreateGrey(w, h);
      break;
    case Kind::SmallMap:
      // Five colours, a count that is not a power of two, so a GIF has to pad its table to 8
      // entries. Entry 4 is (200, 95, 71).
      im = ImageCreateMapped(w, h, 5);
      for (int i = 0; i < 5; i++) {
        im->mapColors[3 * i] = static_cast<unsigned char>(i * 50);
        im->mapColors[3 * i + 1] = static_cast<unsigned char>(255 - i * 40);
        im->mapColors[3 * i + 2] = static_cast<unsigned char>(i * 17 + 3);
      }
      break;
    // Red equals the index, so the 256 entries are all different. Green wraps at 256: entry 100 is
    // (100, 188, 155).
    case Kind::Map256:
      im = ImageCreateMapped(w, h, 256);
      for (int i = 0; i < 256; i++) {
        im->mapColors[3 * i] = static_cast<unsigned char>(i);
        im->mapColors[3 * i + 1] = static_cast<unsigned char>(i * 7);
        im->mapColors[3 * i + 2] = static_cast<unsigned char>(255 - i);
      }
      break;
    case Kind::Rgb:
      im = ImageCreateRgb(w, h);
      break;
  }
  // The seed is fixed, so the same kind and size give the same picture on each call. The
  // arithmetic is unsigned, where overflow wraps, and next() takes high bits because the low bits
  // of such a generator repeat quickly.
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      size_t off = static_cast<size_t>(y) * w + x;
      // Runs and noise, so the LZW tables both grow and repeat.
      unsigned r = (x / 3 + y) % 7 == 0 ? next() : static_cast<unsigned>(x * 3 + y * 5);
      // The remainders keep each index inside its map. At x=4, y=2 there is no noise and r = 12 +
      // 10 = 22: bilevel 0, small map index 2, and RGB (110, 242, 126), the last from 638 - 512.
      switch (kind) {
        case Kind::Bilevel:
          im->pixels[off] = static_cast<unsigned char>(r & 1);
          break;
        case Kind::Grey:
          im->pixels[off] = static_cast<unsigned char>(r);
          break;
        case Kind::SmallMap:
          im->pixels[off] = static_cast<unsigned char>(r % 5);
          break;
        case Kind::Map256:
          im->pixels[off] = static_cast<unsigned char>(r);
          break;
        case Kind::Rgb: {
          unsigned c = r % 200;
          im->pixels[off * 3] = static_cast<unsigned char>(c * 5);
          im->pixels[off * 3 + 1] = static_cast<unsigned char>(c * 11);
          im->pixels[off * 3 + 2] = static_cast<unsigned char>(c * 29);
          break;
        }
      }
    }
  return im;
}

// An RGB picture given as rows of 0xRRGGBB values.
inline RasterImage* RgbRows(int w, int h, const std::vector<unsigned long>& rgb) {
  RasterImage* im = ImageCreateRgb(w, h);
  for (size_t i = 0; i < rgb.size() && i < static_cast<size_t>(w) * h; i++) {
    im->pixels[3 * i] = static_cast<unsigned char>(rgb[i] >> 16);
    im->pixels[3 * i + 1] = static_cast<unsigned char>(rgb[i] >> 8);
    im->pixels[3 * i + 2] = static_cast<unsigned char>(rgb[i]);
  }
  return im;
}

// A smooth picture of the kind: lossy coding keeps it within a few levels.
inline RasterImage* SmoothPicture(Kind kind, int w, int h) {
  RasterImage* im = nullptr;
  if (kind == Kind::Grey)
    im = ImageCreateGrey(w, h);
  else if (kind == Kind::Rgb)
    im = ImageCreateRgb(w, h);
  else {
    im = ImageCreateMapped(w, h, 64);
    for (int i = 0; i < 64; i++) {
      im->mapColors[3 * i] = static_cast<unsigned char>(i * 4);
      im->mapColors[3 * i + 1] = static_cast<unsigned char>(100 + i);
      im->mapColors[3 * i + 2] = static_cast<unsigned char>(200 - i * 2);
    }
  }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      size_t off = static_cast<size_t>(y) * w + x;
      int v = (x * 255) / (w > 1 ? w - 1 : 1);
      if (kind == Kind::Grey)
        im->pixels[off] = static_cast<unsigned char>(v);
      else if (kind == Kind::Rgb) {
        im->pixels[3 * off] = static_cast<unsigned char>(v);
        im->pixels[3 * off + 1] = static_cast<unsigned char>((y * 255) / (h > 1 ? h - 1 : 1));
        im->pixels[3 * off + 2] = 128;
      } else
        im->pixels[off] = static_cast<unsigned char>(v / 4);
    }
  return im;
}

inline double MeanError(const RasterImage* a, const RasterImage* b) {
  double sum = 0;
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++) {
      const unsigned char* p = ImagePixelColor(a, x, y);
      const unsigned char* q = ImagePixelColor(b, x, y);
      for (int c = 0; c < 3; c++) sum += std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c]));
    }
  return sum / (3.0 * a->width * a->height);
}

// True when both pictures show the same colours everywhere.
inline ::testing::AssertionResult SamePixels(const RasterImage* a, const RasterImage* b) {
  // Sizes come first: the loops run over a's size and would otherwise read outside a smaller b.
  if (a->width != b->width || a->height != b->height)
    return ::testing::AssertionFailure()
           << "size " << a->width << "x" << a->height << " vs " << b->width << "x" << b->height;
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++) {
      // Comparing colours and not indexes lets pictures with different maps match, such as a
      // 5-colour picture and its GIF with an 8-entry table.
      const unsigned char* p = ImagePixelColor(a, x, y);
      const unsigned char* q = ImagePixelColor(b, x, y);
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << ": " << static_cast<int>(p[0]) << " "
               << static_cast<int>(p[1]) << " " << static_cast<int>(p[2]) << " vs "
               << static_cast<int>(q[0]) << " " << static_cast<int>(q[1]) << " "
               << static_cast<int>(q[2]);
    }
  return ::testing::AssertionSuccess();
}

// Writes with a lent reference and keeps the picture for comparing; the
// reference rule itself is checked on its own.
inline int WriteWith(ImageWriteProc writer, const std::string& path, RasterImage* im) {
  int before = im->references;
  // The writer uses up one reference. Without this extra one, the caller's last reference would go
  // and im could not be used afterwards.
  im->references++;
  int r = writer(path.c_str(), im);
  im->references = before;
  return r;
}

// The plainest valid LZW stream: a clear code before every pixel keeps the
// code width fixed and the table empty. Independent of the program's encoder.
inline Bytes PlainLzw(const std::vector<int>& pixels, int minCodeSize) {
  // For a code size of 2 the clear code is 4, the end code 5 and codes are 3 bits wide. Each pixel
  // has to be below the clear code.
  int clear = 1 << minCodeSize, width = minCodeSize + 1;
  std::vector<int> codes;
  for (int p : pixels) {
    codes.push_back(clear);
    codes.push_back(p);
  }
  codes.push_back(clear + 1);
  Bytes data;
  unsigned long acc = 0;
  int bits = 0;
  for (int c : codes) {
    // Codes are packed from the lowest bit upwards. The default pixels {0, 1, 1, 0} make nine
    // codes with the clears and the end, so 27 bits: three full bytes and a fourth holding the
    // last 3 bits.
    acc |= static_cast<unsigned long>(c) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(static_cast<unsigned char>(acc));
  Bytes out;
  out.push_back(static_cast<unsigned char>(minCodeSize));
  // A sub-block's length is one byte, so it holds at most 255 bytes; 600 bytes are sent as 255,
  // 255 and 90. The zero length added after the loop ends the data.
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

// The defaults alone make a valid 2x2 file, so a test sets just the fields it is about. Nothing
// checks that they agree: too few pixels, or indexes past the table, go into the file as they are,
// and several tests use that.
struct GifLayout {
  int width = 2, height = 2;
  int globalBits = 1;  // table of 2^bits entries; 0 = none
  std::vector<int> pixels = {0, 1, 1, 0};
  bool interlaced = false;
  // GIF wants at least 2 here, even for the two-colour default.
  int minCodeSize = 2;
  const char* version = "89a";
  Bytes beforeImage;  // extensions
  Bytes afterImage;   // more images
};

// Low byte first, for values from 0 to 65535: 40000 is 0x9C40 and gives 0x40, 0x9C.
inline void PutWord(Bytes& b, int v) {
  b.push_back(static_cast<unsigned char>(v & 0xFF));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// localBits is 0 for no local table, or 1 to 8 for 2^localBits entries; 2 gives the flag bits 0x81
// and four colours. Local colours start at (200, 0, 9), unlike the global ones, so a test can tell
// which table was used.
inline Bytes ImageBlock(const GifLayout& s, int localBits = 0) {
  Bytes b;
  b.push_back(',');
  PutWord(b, 0);
  PutWord(b, 0);
  PutWord(b, s.width);
  PutWord(b, s.height);
  // Sets the flag and nothing more: the pixels are not reordered, so an interlaced layout lists
  // its rows in stored order.
  unsigned char flags = s.interlaced ? 0x40 : 0;
  if (localBits) flags |= static_cast<unsigned char>(0x80 | (localBits - 1));
  b.push_back(flags);
  for (int i = 0; i < (localBits ? 1 << localBits : 0); i++) {
    b.push_back(static_cast<unsigned char>(200 - i));
    b.push_back(static_cast<unsigned char>(i));
    b.push_back(9);
  }
  Bytes lzw = PlainLzw(s.pixels, s.minCodeSize);
  b.insert(b.end(), lzw.begin(), lzw.end());
  return b;
}

// Global colour i is (i*10, 255-i, i).
inline Bytes BuildGif(const GifLayout& s) {
  Bytes b = {'G', 'I', 'F'};
  for (const char* v = s.version; *v; v++) b.push_back(static_cast<unsigned char>(*v));
  PutWord(b, s.width);
  PutWord(b, s.height);
  // The low three bits hold the exponent less one, so globalBits = 2 gives 0x81 and four entries.
  // Signature and screen descriptor take 13 bytes, which puts the table at offset 13 and the first
  // block right after it.
  b.push_back(s.globalBits ? static_cast<unsigned char>(0x80 | (s.globalBits - 1)) : 0);
  b.push_back(0);
  b.push_back(0);
  for (int i = 0; i < (s.globalBits ? 1 << s.globalBits : 0); i++) {
    b.push_back(static_cast<unsigned char>(i * 10));
    b.push_back(static_cast<unsigned char>(255 - i));
    b.push_back(static_cast<unsigned char>(i));
  }
  b.insert(b.end(), s.beforeImage.begin(), s.beforeImage.end());
  Bytes img = ImageBlock(s);
  b.insert(b.end(), img.begin(), img.end());
  b.insert(b.end(), s.afterImage.begin(), s.afterImage.end());
  b.push_back(';');
  return b;
}

// Codes of a GIF LZW stream (the sub-blocks joined), decoded with the code
// width rule of the format; used to look at what the writer emitted.
inline std::vector<int> LzwCodes(const Bytes& file, size_t dataStart, int minCodeSize,
                                 size_t limit = 1u << 30) {
  Bytes data;
  size_t i = dataStart;
  // dataStart is the offset of the first length byte, just past the code size. The sub-blocks have
  // to be joined first, because a code may run across their border. The file is expected to be
  // complete.
  while (i < file.size() && file[i] != 0) {
    size_t n = file[i];
    data.insert(data.end(), file.begin() + i + 1, file.begin() + i + 1 + n);
    i += n + 1;
  }
  std::vector<int> codes;
  // next is the number of the next table entry. After the clear and end codes the first free one
  // is clear + 2.
  int clear = 1 << minCodeSize, width = minCodeSize + 1, next = clear + 2;
  size_t bit = 0;
  bool first = true;
  while (bit + width <= data.size() * 8 && codes.size() < limit) {
    int code = 0;
    for (int k = 0; k < width; k++, bit++)
      if (data[bit / 8] & (1 << (bit % 8))) code |= 1 << k;
    codes.push_back(code);
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == clear + 1) break;
    // The first code after a clear has no predecessor to form a string with, so it adds no entry.
    if (first) {
      first = false;
      continue;
    }
    if (next < 4096) next++;
    // The width grows once next no longer fits. With a code size of 2, next starts at 6: the
    // second code after a clear makes it 7 and the third 8, so the following code is 4 bits wide.
    // It stays at 12 bits once the table is full.
    if (next == (1 << width) && width < 12) width++;
  }
  return codes;
}

// The densest LZW stream there is: one colour, no clear, every code the
// entry made last (one pixel longer each time), then the longest entry
// over and over. Its codes yield as many pixels per bit as any can. All
// pixels are colour 1, so a stream cut short shows as 0.
inline Bytes DensestGif(int width, int height) {
  const int minCodeSize = 2, clear = 4, end = 5;
  uint64_t left = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  std::vector<std::pair<int, int>> codes;  // code, width
  int codeWidth = minCodeSize + 1, next = clear + 2, growAt = 2 * clear;
  codes.push_back({clear, codeWidth});
  codes.push_back({1, codeWidth});
  left--;
  int lastLength = 1;
  while (left > 0) {
    int code, length;
    if (next < 4096) {
      code = next, length = lastLength + 1;
    } else {
      code = 4095, length = lastLength;
    }
    if (static_cast<uint64_t>(length) > left) {
      length = static_cast<int>(left);
      code = length == 1 ? 1 : clear + 2 + (length - 2);
    }
    codes.push_back({code, codeWidth});
    left -= static_cast<uint64_t>(length);
    lastLength = length;
    if (next < 4096) {
      next++;
      if (next >= growAt && growAt < 4096) {
        growAt *= 2;
        codeWidth++;
      }
    }
  }
  codes.push_back({end, codeWidth});
  Bytes data;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, w] : codes) {
    acc |= static_cast<uint64_t>(code) << bits;
    bits += w;
    while (bits >= 8) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(static_cast<unsigned char>(acc));
  GifLayout s;
  s.width = width, s.height = height;
  Bytes b = BuildGif(s);
  b.resize(13 + 6 + 10);
  b.push_back(minCodeSize);
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    b.push_back(static_cast<unsigned char>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  b.push_back(0);
  b.push_back(';');
  return b;
}

// Reads the file as an open from the tool box does, in a child whose address
// space ends `headroom` bytes above what it uses (not under the address
// sanitizer, whose shadow memory needs more: LimitedChildHasLimit() tells).
// The child reports the reader's message, or "an image"; a reader that ends
// the program (as XtMalloc does when memory runs out) reports nothing and
// gives false.
inline bool LimitedChildHasLimit() {
#ifdef __SANITIZE_ADDRESS__
  return false;
#else
  return true;
#endif
}

inline std::string FileText(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// A new memory control group below this process's own, v1 or v2, limited
// to `limit` bytes; removed when it goes out of scope. ok() is false when
// none could be made.
class MemoryGroup {
 public:
  explicit MemoryGroup(uint64_t limit) {
    std::string own, mount, root;
    bool v2 = false;
    std::istringstream groups(FileText("/proc/self/cgroup"));
    for (std::string line; std::getline(groups, line);) {
      size_t a = line.find(':'), b = line.find(':', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
      if (controllers.find(",memory,") != std::string::npos) own = line.substr(b + 1);
      if (own.empty() && line.compare(0, 3, "0::") == 0) own = line.substr(3), v2 = true;
    }
    std::istringstream mounts(FileText("/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream w(line);
      std::vector<std::string> f;
      for (std::string s; w >> s;) f.push_back(s);
      auto dash = std::find(f.begin(), f.end(), "-");
      if (f.size() < 5 || f.end() - dash < 4) continue;
      bool memory = ("," + dash[3] + ",").find(",memory,") != std::string::npos;
      if ((v2 && dash[1] == "cgroup2") || (!v2 && dash[1] == "cgroup" && memory))
        root = f[3], mount = f[4];
    }
    if (mount.empty() || own.compare(0, root.size(), root) != 0) return;
    std::string below = own.substr(root == "/" ? 0 : root.size());
    dir_ = mount + (below == "/" ? "" : below) + "/dorvtest-" + std::to_string(getpid());
    if (mkdir(dir_.c_str(), 0755) != 0) {
      dir_.clear();
      return;
    }
    procs_ = dir_ + "/cgroup.procs";
    ok_ = Put(dir_ + (v2 ? "/memory.max" : "/memory.limit_in_bytes"), std::to_string(limit));
    if (v2) Put(dir_ + "/memory.swap.max", "0");
  }
  ~MemoryGroup() {
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  bool ok() const { return ok_; }
  // Moves the calling process into the group.
  bool enter() const { return Put(procs_, std::to_string(getpid())); }

 private:
  static bool Put(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok;
  }
  std::string dir_, procs_;
  bool ok_ = false;
};

// The child's bound: an address space ending `headroom` above what it uses,
// or a memory control group of `headroom` bytes.
enum class Bound { AddressSpace, MemoryGroup };

inline bool ReadInLimitedChild(const std::string& path, std::string* message, ImageReadProc reader,
                               uint64_t headroom, Bound bound = Bound::AddressSpace) {
  std::unique_ptr<MemoryGroup> group;
  if (bound == Bound::MemoryGroup) {
    group = std::make_unique<MemoryGroup>(headroom);
    if (!group->ok()) {
      *message = "no memory control group could be made";
      return false;
    }
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (group && !group->enter()) _exit(5);
    if (!group && LimitedChildHasLimit()) {
      std::string text = FileText("/proc/self/status");
      size_t at = text.find("VmSize:");
      uint64_t inUse = at == std::string::npos ? 0 : strtoull(text.c_str() + at + 7, nullptr, 10);
      rlim_t limit = static_cast<rlim_t>(inUse * 1024 + headroom);
      struct rlimit rl = {limit, limit};
      if (inUse == 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
    }
    if (!freopen("/dev/null", "w", stderr)) _exit(3);
    FormatReader(nullptr);
    RasterImage* im = reader(path.c_str());
    std::string text = im ? "an image" : FormatGetError();
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) message->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace fmttest
