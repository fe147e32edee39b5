/*
 * Hands out temporary files in stack order, so a reader can open another one while its own is
 * still in use, and works out home directories for rc paths. Each TempFileCreate needs one
 * TempFileDiscard, last made first, even when it returned NULL.
 */
#include <X11/Intrinsic.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rc/TempFile.h"

namespace {

// Names of the temporary files still open or being read, top last. A NULL
// entry stands for a file that could not be made.
std::vector<char*> tempNames;

}  // namespace

constexpr size_t TEMP_NAMES_MAX = 10;

FILE* TempFileCreate(char** name) {
  if (name) *name = nullptr;
  if (tempNames.size() >= TEMP_NAMES_MAX) {
    // The NULL entry keeps the matching TempFileDiscard from removing an outer caller's file.
    tempNames.push_back(nullptr);
    return nullptr;
  }
  // An empty TMPDIR would put the file in the root directory.
  const char* dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string path = dir;
  path += "/DorvXXXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) {
    tempNames.push_back(nullptr);
    return nullptr;
  }
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(path.c_str());
    tempNames.push_back(nullptr);
    return nullptr;
  }
  char* copy = XtNewString(path.c_str());
  // The stack owns the name; it is valid until the matching discard.
  tempNames.push_back(copy);
  if (name) *name = copy;
  return f;
}

void TempFileDiscard() {
  if (tempNames.empty()) return;
  char* top = tempNames.back();
  tempNames.pop_back();
  if (top) {
    unlink(top);
    XtFree(top);
  }
}

int TempFileDepth() { return static_cast<int>(tempNames.size()); }

const char* HomeDirectory() {
  // The result lives in a static string that the next call overwrites.
  static std::string home;
  struct passwd* pw = getpwuid(getuid());
  home = pw && pw->pw_dir ? pw->pw_dir : "";
  return home.c_str();
}

const char* PathExpandHome(const char* path) {
  if (!path || path[0] != '~') return path;
  static std::string result;
  const char* user = path + 1;
  const char* slash = strchr(user, '/');
  std::string name(user, slash ? static_cast<size_t>(slash - user) : strlen(user));
  std::string home;
  bool found;
  if (name.empty()) {
    home = HomeDirectory();
    found = !home.empty();
  } else {
    struct passwd* pw = getpwnam(name.c_str());
    found = pw && pw->pw_dir;
    if (found) home = pw->pw_dir;
  }
  if (!found) {
    // For an unknown user only the tilde is dropped: "~nobody/x" becomes "nobody/x".
    result = user;
    return result.c_str();
  }
  result = home + "/" + (slash ? slash : "");
  return result.c_str();
}
