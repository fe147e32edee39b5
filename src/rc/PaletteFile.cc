/*
 * Writes a list of pots as text in the form RcParseFile reads, and looks up the swatch size in the
 * resource database. The write goes through a SafeFile, and only its commit puts the result in
 * place.
 */
#include "rc/PaletteFile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/SafeFile.h"
#include "formats/Format.h"
#include "formats/Ppm.h"

int PaletteFileWrite(const char* path, const PaletteEntry* entries, int count) {
  SafeFile out(path);
  if (!out.ok()) return out.error() ? out.error() : EIO;
  FILE* f = out.file();
  // Cleared so that a failed write doesn't report an older error; if none is set, EIO stands in.
  errno = 0;
  bool good = fputs("reset\n\n", f) >= 0;
  for (int i = 0; good && i < count; i++) {
    const PaletteEntry& e = entries[i];
    if (!e.pattern) {
      // Keeps the high byte of each channel: 0xabcd is written as ab.
      good = fprintf(f, "solid #%02x%02x%02x\n", e.red >> 8, e.green >> 8, e.blue >> 8) > 0;
    } else {
      good = fputs("pattern BeginData\n", f) >= 0 && PnmStreamWritePlain(f, e.pattern) == 0 &&
             fputs("\nEndData\n", f) >= 0;
    }
  }
  if (!good) return errno ? errno : EIO;
  if (!out.commit()) return out.error() ? out.error() : EIO;
  return 0;
}

int PotSwatchSizeRead(XrmDatabase db) {
  char* type = nullptr;
  XrmValue value = {0, nullptr};
  // Name and class must have the same number of components.
  if (!db || !XrmGetResource(db, "Zembra.patternsize", "Zembra.Patternsize", &type, &value) ||
      !value.addr)
    return POT_SWATCH_DEFAULT;
  // The copy is bounded by value.size, so the text need not end in a null byte.
  std::string text((const char*)value.addr, strnlen((const char*)value.addr, value.size));
  const char* s = text.c_str();
  while (isspace((unsigned char)*s)) s++;
  if (!isdigit((unsigned char)*s) && *s != '+' && *s != '-') return POT_SWATCH_DEFAULT;
  char* end = nullptr;
  errno = 0;
  long n = strtol(s, &end, 10);
  if (errno || end == s) return POT_SWATCH_DEFAULT;
  while (isspace((unsigned char)*end)) end++;
  // Text after the number refuses the whole value: "16 " gives 16, "16px" the default.
  if (*end || n < 4 || n > 64) return POT_SWATCH_DEFAULT;
  return (int)n;
}
