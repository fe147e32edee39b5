#include "app/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links (dangling ones too) to the name the bytes belong
// under, so the link itself survives the rename. 0 or an errno.
int FollowLinks(std::string* path) {
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::vector<char> buf(st.st_size > 0 && st.st_size < PATH_MAX
                              ? static_cast<size_t>(st.st_size) + 1
                              : static_cast<size_t>(PATH_MAX));
    ssize_t n = readlink(path->c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= buf.size()) return ENAMETOOLONG;
    std::string to(buf.data(), static_cast<size_t>(n));
    if (to.empty()) return ENOENT;
    if (to[0] != '/') {
      std::string dir = DirectoryOf(*path);
      to = (dir == "/" ? "/" : dir + "/") + to;
    }
    *path = to;
  }
  return ELOOP;
}

// Whether the user may replace the file's contents. Root passes every
// access() check, so the mode bits decide there, as an editor asks them.
bool MayWrite(const std::string& path, const struct stat& st) {
  if (geteuid() != 0) return access(path.c_str(), W_OK) == 0;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

SafeFile::SafeFile(const char* target) : target_(target ? target : "") {
  if (target_.empty()) {
    errno_ = ENOENT;
    return;
  }
  if (int e = FollowLinks(&target_)) {
    errno_ = e;
    return;
  }
  struct stat existing;
  if (stat(target_.c_str(), &existing) == 0 && !MayWrite(target_, existing)) {
    errno_ = EACCES;
    return;
  }
  std::string dir = DirectoryOf(target_);
  std::string tmpl = dir + (dir == "/" ? "" : "/") + ".dorvXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    errno_ = errno;
    return;
  }
  temp_ = tmpl;
  // A new file gets the usual permissions; an existing one keeps its own.
  struct stat st;
  mode_t mode;
  if (stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    errno_ = errno;
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return;
  }
  fd_ = fd;
}

SafeFile::~SafeFile() {
  if (file_) fclose(file_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool SafeFile::releaseFile() {
  if (!file_) return false;
  bool good = fflush(file_) == 0 && !ferror(file_);
  if (!good && !errno_) errno_ = errno ? errno : EIO;
  if (fclose(file_) != 0 && !errno_) errno_ = errno;
  file_ = nullptr;
  fd_ = -1;
  closedOk_ = errno_ == 0;
  return closedOk_;
}

bool SafeFile::commit() {
  if (temp_.empty() || committed_) return false;
  if (file_) {
    if (fflush(file_) != 0 || ferror(file_)) {
      if (!errno_) errno_ = errno ? errno : EIO;
    } else if (fsync(fileno(file_)) != 0 && errno != EINVAL) {
      if (!errno_) errno_ = errno;
    }
    if (fclose(file_) != 0 && !errno_) errno_ = errno;
    file_ = nullptr;
    fd_ = -1;
  } else if (closedOk_ && !errno_) {
    // A library wrote and closed the file itself: its bytes still have to
    // reach the disk before the old file goes.
    int fd = open(temp_.c_str(), O_RDONLY);
    if (fd < 0 || (fsync(fd) != 0 && errno != EINVAL)) errno_ = errno;
    if (fd >= 0) close(fd);
  }
  if (errno_) return false;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    errno_ = errno;
    return false;
  }
  committed_ = true;
  return true;
}
