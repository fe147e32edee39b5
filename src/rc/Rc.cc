#include "rc/Rc.h"
#include "rc/TempFile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "app/Util.h"
#include "formats/Format.h"
#include "image/Image.h"

RcContents* RcCreate() {
  RcContents* rc = reinterpret_cast<RcContents*>(XtMalloc(sizeof(RcContents)));
  memset(rc, 0, sizeof(*rc));
  return rc;
}

void RcDispose(RcContents* rc) {
  if (!rc) return;
  for (int i = 0; i < rc->solidCount; i++) XtFree(rc->solidNames[i]);
  XtFree(reinterpret_cast<char*>(rc->solidNames));
  XtFree(rc->solidMarks);
  XtFree(reinterpret_cast<char*>(rc->solidPixels));
  for (int i = 0; i < rc->patternCount; i++) ImageRelease(rc->patternImages[i]);
  XtFree(reinterpret_cast<char*>(rc->patternImages));
  for (int i = 0; i < rc->brushCount; i++) ImageRelease(rc->brushImages[i]);
  XtFree(reinterpret_cast<char*>(rc->brushImages));
  XtFree(reinterpret_cast<char*>(rc));
}

namespace {

// Appends one slot; a file with INT_MAX entries gets no more. The room
// doubles whenever the count reaches a power of two (from 4), so a long
// palette is not copied over again at every line.
template <typename T>
bool Append(T** array, int* count, T value) {
  if (*count >= INT_MAX / static_cast<int>(sizeof(T)) / 2) return false;
  int n = *count;
  bool full = n == 0 || (n >= 4 && (n & (n - 1)) == 0);
  if (full) {
    size_t room = n == 0 ? 4 : 2 * static_cast<size_t>(n);
    *array = reinterpret_cast<T*>(
        XtRealloc(reinterpret_cast<char*>(*array), static_cast<Cardinal>(sizeof(T) * room)));
  }
  (*array)[(*count)++] = value;
  return true;
}

}  // namespace

void RcAddColor(RcContents* rc, const char* text) {
  String copy = XtNewString(text);
  if (!Append(&rc->solidNames, &rc->solidCount, copy)) XtFree(copy);
}

void RcAddImage(RcContents* rc, RasterImage* image, Boolean brush) {
  if (!image) return;
  bool kept = brush ? Append(&rc->brushImages, &rc->brushCount, image)
                    : Append(&rc->patternImages, &rc->patternCount, image);
  if (!kept) ImageRelease(image);
}

namespace {

// Opens only regular files: a FIFO or a device named in an rc file must not
// hang or feed the reader.
FILE* OpenRegular(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

RasterImage* ReadImageFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return FileReadBestGuess(path);
}

// Reads a file in pieces of at most RC_PIECE bytes, remembering whether
// each piece starts a line, so the tail of a long line is never taken for
// a keyword or for the end of inline data.
class PieceReader {
 public:
  explicit PieceReader(FILE* f) : f_(f) {}

  // False at the end of the file.
  bool next() {
    head_ = lineStart_;
    length_ = 0;
    int c = 0;
    while (length_ < static_cast<size_t>(RC_PIECE) && (c = getc(f_)) != EOF) {
      buffer_[length_++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    buffer_[length_] = '\0';
    if (length_ == 0) return false;
    bool complete = buffer_[length_ - 1] == '\n' || c == EOF;
    if (!complete) {
      int peek = getc(f_);
      if (peek == EOF)
        complete = true;
      else
        ungetc(peek, f_);
    }
    complete_ = complete;
    lineStart_ = complete;
    return true;
  }

  bool head() const { return head_; }          // the piece begins a line
  bool complete() const { return complete_; }  // the piece ends its line
  char* text() { return buffer_; }
  size_t length() const { return length_; }

 private:
  FILE* f_;
  char buffer_[RC_PIECE + 1];
  size_t length_ = 0;
  bool lineStart_ = true;
  bool head_ = true;
  bool complete_ = true;
};

// Copies the lines up to "EndData" into a temporary file and reads that as
// an image. The data is consumed even when no temporary file can be made.
void ReadInlineImage(PieceReader& in, RcContents* rc, Boolean brush) {
  char* name = nullptr;
  FILE* out = TempFileCreate(&name);
  bool good = out != nullptr;
  while (in.next()) {
    if (in.head() && in.length() >= 7 && memcmp(in.text(), "EndData", 7) == 0) break;
    if (out && fwrite(in.text(), 1, in.length(), out) != in.length()) good = false;
  }
  if (out && fclose(out) != 0) good = false;
  if (good) RcAddImage(rc, ReadImageFile(name), brush);
  TempFileDiscard();
}

}  // namespace

Boolean RcParseFile(RcContents** rc, const char* path) {
  FILE* f = OpenRegular(path);
  if (!f) return False;
  PieceReader in(f);
  while (in.next()) {
    // Lines longer than a piece are left out whole: their words may be cut.
    if (!in.head() || !in.complete()) continue;
    char* line = in.text();
    if (line[0] == '#' || line[0] == '!') continue;
    char* words[3];
    int count = 0;
    TokenSplit(line, &count, words, 2);
    if (count == 0) continue;
    const char* keyword = words[0];
    if (strcasecmp(keyword, "reset") == 0) {
      RcDispose(*rc);
      *rc = RcCreate();
    } else if (strcasecmp(keyword, "solid") == 0) {
      if (count >= 2) RcAddColor(*rc, words[1]);
    } else if (strcasecmp(keyword, "pattern") == 0 || strcasecmp(keyword, "brush") == 0) {
      if (count < 2) continue;
      Boolean brush = strcasecmp(keyword, "brush") == 0;
      if (strcasecmp(words[1], "BeginData") == 0)
        ReadInlineImage(in, *rc, brush);
      else
        RcAddImage(*rc, ReadImageFile(PathExpandHome(words[1])), brush);
    }
  }
  fclose(f);
  return True;
}

RcContents* RcLoadFile(const char* path) {
  RcContents* rc = RcCreate();
  if (!RcParseFile(&rc, path)) {
    RcDispose(rc);
    return nullptr;
  }
  return rc;
}
