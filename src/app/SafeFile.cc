#include "app/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

SafeFile::SafeFile(const char* target) : target_(target ? target : "") {
  if (target_.empty()) {
    errno_ = ENOENT;
    return;
  }
  std::string dir = ".";
  size_t slash = target_.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target_.substr(0, slash);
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
  }
  if (errno_) return false;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    errno_ = errno;
    return false;
  }
  committed_ = true;
  return true;
}
