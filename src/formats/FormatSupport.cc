#include "formats/FormatSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Memory.h"
#include "app/SafeFile.h"
#include "app/Util.h"

namespace {

// A save's reason comes after the paths it names, which may be long: the
// text is kept whole up to this size.
constexpr size_t ERROR_MAX_TEXT = 65536;
std::string formatErrorText;

}  // namespace

void FormatSetError(const char* format, ...) {
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  char text[512];
  int n = vsnprintf(text, sizeof text, format, ap);
  if (n >= 0 && static_cast<size_t>(n) >= sizeof text) {
    // The arguments may be the old text itself: it changes only after.
    std::vector<char> whole(std::min(static_cast<size_t>(n) + 1, ERROR_MAX_TEXT));
    vsnprintf(whole.data(), whole.size(), format, again);
    formatErrorText.assign(whole.data());
  } else {
    formatErrorText.assign(n < 0 ? "" : text);
  }
  va_end(again);
  va_end(ap);
}

int FormatWriteFailed(const SafeFile& out) {
  errno = out.error();
  FormatSetError("%s", out.message());
  return 1;
}

void FormatClearError() {
  formatErrorText.clear();
  MemoryFailureClear();
}

const char* FormatGetError() {
  // Whatever a reader said after its picture could not be allocated, the
  // memory is the reason.
  if (const char* memory = MemoryFailureText()) return memory;
  if (!formatErrorText.empty()) return formatErrorText.c_str();
  if (errno != 0) return strerror(errno);
  return "";
}

FILE* FormatOpenRegular(const char* fileName) {
  if (!fileName) {
    errno = ENOENT;
    return nullptr;
  }
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
  int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

int FormatReadHead(const char* fileName, unsigned char* buffer, int n) {
  FILE* f = FormatOpenRegular(fileName);
  if (!f) return -1;
  size_t got = fread(buffer, 1, static_cast<size_t>(n), f);
  fclose(f);
  return static_cast<int>(got);
}

void FormatBaseName(const char* fileName, char* out, size_t size) {
  const char* slash = strrchr(fileName, '/');
  snprintf(out, size, "%s", slash ? slash + 1 : fileName);
  if (char* dot = strrchr(out, '.')) *dot = '\0';
  // A line end in a file name would end the line the name is written on.
  for (char* c = out; *c; c++)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '_';
}

std::string FormatIdentifier(const char* name) {
  std::vector<char> id;
  if (!*name || (*name >= '0' && *name <= '9')) id.push_back('_');
  for (const char* c = name; *c; c++) {
    unsigned char u = static_cast<unsigned char>(*c);
    // One '_' for a whole UTF-8 character: its continuation bytes add none.
    if ((u & 0xC0) == 0x80 && c != name && (static_cast<unsigned char>(c[-1]) & 0x80)) continue;
    id.push_back((isalnum(u) && u < 0x80) || u == '_' ? static_cast<char>(u) : '_');
  }
  return std::string(id.begin(), id.end());
}

uint64_t FormatBytesLeft(FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return UINT64_MAX;
  off_t at = ftello(file);
  if (at < 0) return UINT64_MAX;
  return at < st.st_size ? static_cast<uint64_t>(st.st_size - at) : 0;
}

bool FormatFileHolds(uint64_t available, uint64_t least, int width, int height, int bytesPerPixel) {
  if (available < least) {
    FormatSetError("file too short for a %d x %d picture", width, height);
    return false;
  }
  // Refused now rather than after a long decode that takes the machine's
  // last memory, or lets the server's pixmap take it.
  if (!MemoryPictureFits(width, height, bytesPerPixel)) {
    MemoryFailureNote(width, height);
    return false;
  }
  return true;
}

// A deflate block can code a 258-byte match (at distance 1) in two bits, a
// one-bit length code and a one-bit distance code, and nothing codes more
// per bit: at most 1032 bytes out per byte in.
uint64_t FormatDeflateLeast(uint64_t bytes) { return (bytes + 1031) / 1032; }

// Each code adds a table entry one symbol longer than the string before it,
// so the k-th code after a clear yields at most k symbols, and no entry up to
// the last 12-bit code (4095) is longer than 4097 - firstFree symbols. Codes
// narrower than 12 bits yield less per bit still (a w-bit code names fewer
// than 2^w entries). So every bit yields at most (4097 - firstFree) / 12
// symbols, and clearing the table only lowers the rate.
uint64_t FormatLzwLeast(uint64_t symbols, int firstFree) {
  uint64_t longest = static_cast<uint64_t>(4097 - firstFree);
  return (symbols * 12 + 8 * longest - 1) / (8 * longest);
}
