/*
 * Keeps one parsed palette configuration and builds it again when its sources change. If the
 * rcFile setting names a file that can be found, that file alone is read; otherwise the built-in
 * text, the home .Dorvrc and the one in the current directory are read in that order, and a
 * "reset" in a later one drops what came before. A build that yields no colours or patterns gets a
 * few basic colours. Rebuilding and flushing both free the old contents, so a pointer from
 * RcCurrent is good only until then.
 */
#include <sys/stat.h>

#include <string>

#include "app/App.h"
#include "app/Settings.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"
#include "rc/TempFile.h"

namespace {

struct RcCache {
  RcContents* contents = nullptr;
  timespec time = {0, 0};   // newest modification time it was built from
  bool fromRcFile = false;  // built from the rcFile setting alone
  // The two existence flags let SourcesChanged notice a file that appeared or vanished, whatever
  // its time.
  bool homeExisted = false;
  bool localExisted = false;
  bool homeKnown = false;
  std::string homeFile;  // "" when there is no home directory
};

RcCache cache;
std::string homeOverride;
bool homeOverridden = false;

const char LOCAL_RC[] = ".Dorvrc";

// Nanoseconds count only when the seconds are equal; equal times are not newer.
bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool StatFile(const char* path, struct stat* st) { return *path && stat(path, st) == 0; }

void AddFallbackColors() {
  // Brushes alone do not count: without a colour or pattern the fallback is still added.
  if (cache.contents->solidCount || cache.contents->patternCount) return;
  static const char* const fallback[] = {"black", "white", "red",     "green",
                                         "blue",  "cyan",  "magenta", "yellow"};
  for (const char* name : fallback) RcAddColor(cache.contents, name);
}

// The built-in text goes through a temporary file like any rc file; a file
// that cannot be made or written leaves it out.
void ReadDefaultText() {
  char* name = nullptr;
  FILE* f = TempFileCreate(&name);
  if (f) {
    bool good = true;
    for (const char* line : DefaultRC)
      if (fputs(line, f) < 0 || putc('\n', f) == EOF) good = false;
    if (fclose(f) != 0) good = false;
    if (good) RcParseFile(&cache.contents, name);
  }
  // Must follow the parse, as it deletes the file and frees name. It is also due when no file
  // could be made.
  TempFileDiscard();
}

void Rebuild() {
  RcDispose(cache.contents);
  cache.contents = RcCreate();
  cache.fromRcFile = false;
  struct stat home, local;
  // The times are taken before the files are read, so an edit made during the read looks newer at
  // the next call.
  cache.homeExisted = StatFile(cache.homeFile.c_str(), &home);
  cache.localExisted = StatFile(LOCAL_RC, &local);
  if (cache.homeExisted && cache.localExisted)
    cache.time = Newer(home.st_mtim, local.st_mtim) ? home.st_mtim : local.st_mtim;
  else if (cache.homeExisted)
    cache.time = home.st_mtim;
  else if (cache.localExisted)
    cache.time = local.st_mtim;
  ReadDefaultText();
  if (!cache.homeFile.empty()) RcParseFile(&cache.contents, cache.homeFile.c_str());
  // Started in the home directory, both names are the same file: read once.
  bool sameFile = cache.homeExisted && cache.localExisted && home.st_dev == local.st_dev &&
                  home.st_ino == local.st_ino;
  // Reading the same file twice would add its entries twice.
  if (!sameFile) RcParseFile(&cache.contents, LOCAL_RC);
}

bool SourcesChanged() {
  struct stat st;
  bool home = StatFile(cache.homeFile.c_str(), &st);
  if (home != cache.homeExisted || (home && Newer(st.st_mtim, cache.time))) return true;
  bool local = StatFile(LOCAL_RC, &st);
  return local != cache.localExisted || (local && Newer(st.st_mtim, cache.time));
}

}  // namespace

RcContents* RcCurrent() {
  if (!cache.homeKnown) {
    std::string home = homeOverridden ? homeOverride : HomeDirectory();
    cache.homeFile = home.empty() ? "" : home + "/" + LOCAL_RC;
    cache.homeKnown = true;
  }
  const char* rcFile = SettingsRcFile();
  struct stat st;
  if (rcFile && StatFile(rcFile, &st)) {
    if (cache.contents && cache.fromRcFile && !Newer(st.st_mtim, cache.time)) return cache.contents;
    RcDispose(cache.contents);
    cache.contents = RcCreate();
    // If the file cannot be opened the contents stay empty and the fallback colours fill them.
    RcParseFile(&cache.contents, rcFile);
    cache.time = st.st_mtim;
    cache.fromRcFile = true;
  } else if (rcFile || !cache.contents || cache.fromRcFile || SourcesChanged()) {
    Rebuild();
  } else {
    return cache.contents;
  }
  AddFallbackColors();
  return cache.contents;
}

void RcCacheFlush() {
  RcDispose(cache.contents);
  // The home override lives outside the cache, so it survives this.
  cache = RcCache();
}

void RcUseHomeDirectory(const char* dir) {
  homeOverridden = dir != nullptr;
  homeOverride = dir ? dir : "";
  RcCacheFlush();
}
