#include "app/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char TEMP_MARK[] = ".dorv-";
constexpr size_t TEMP_MARK_LENGTH = sizeof TEMP_MARK - 1;
constexpr size_t TEMP_RANDOM_LENGTH = 6;  // mkstemp's XXXXXX
// "." + name + mark + random must stay a legal name.
constexpr size_t TEMP_NAME_ROOM = NAME_MAX - 1 - TEMP_MARK_LENGTH - TEMP_RANDOM_LENGTH;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InDirectory(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The start of every temporary name of a target: ".a.ppm.dorv-".
std::string TempNameStem(const std::string& target) {
  std::string stem(".");
  stem += BaseOf(target).substr(0, TEMP_NAME_ROOM);
  stem += TEMP_MARK;
  return stem;
}

bool IsRandomPart(const char* s) {
  for (size_t i = 0; i < TEMP_RANDOM_LENGTH; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return s[TEMP_RANDOM_LENGTH] == '\0';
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
    if (to[0] != '/') to = InDirectory(DirectoryOf(*path), to);
    *path = to;
  }
  return ELOOP;
}

// Whether the user may replace the file's contents. Root passes every
// access() check, so the mode bits decide there, as an editor asks them.
bool MayWrite(const std::string& path, const struct stat& st) {
  if (geteuid() != 0) return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Owner and group where the user may give them (root: both; others: a
// group of their own), then the mode, since a change of owner clears the
// set-id bits. What cannot be kept stays the user's own.
void KeepOwnerAndMode(int fd, const struct stat& original) {
  if (fchown(fd, original.st_uid, original.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
  }
  if (fchmod(fd, original.st_mode & 07777) != 0) {
  }
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) != 0) {
  }  // the rename is done; a directory that cannot be synced changes nothing
  close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies the whole of `from` over the start of `to`; 0 or an errno.
int CopyBytes(int from, int to, off_t size) {
  std::vector<char> buf(1 << 16);
  for (off_t at = 0; at < size;) {
    size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size())));
    ssize_t got = pread(from, buf.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = pwrite(to, buf.data() + done, static_cast<size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : EIO;
      done += put;
    }
    at += got;
  }
  return 0;
}

}  // namespace

bool SafeFile::IsTemporaryName(const char* name) {
  size_t n = strlen(name);
  if (n < 2 + TEMP_MARK_LENGTH + TEMP_RANDOM_LENGTH || name[0] != '.') return false;
  const char* mark = name + n - TEMP_RANDOM_LENGTH - TEMP_MARK_LENGTH;
  return memcmp(mark, TEMP_MARK, TEMP_MARK_LENGTH) == 0 &&
         IsRandomPart(mark + TEMP_MARK_LENGTH);
}

SafeFile::SafeFile(const char* target) : target_(target ? target : "") {
  if (target_.empty()) {
    record(STEP_OPEN, ENOENT);
    return;
  }
  if (int e = FollowLinks(&target_)) {
    record(STEP_OPEN, e);
    return;
  }
  if (lstat(target_.c_str(), &original_) == 0) {
    existed_ = true;
    // Writing "into" a FIFO or a device would replace it by a plain file.
    if (!S_ISREG(original_.st_mode)) {
      errno_ = EINVAL;
      message_ = target_ + ": not a regular file";
      return;
    }
    if (!MayWrite(target_, original_)) {
      record(STEP_OPEN, EACCES);
      return;
    }
  } else if (errno != ENOENT) {
    record(STEP_OPEN, errno);
    return;
  }
  if (createTemporary()) errno = 0;
}

bool SafeFile::createTemporary() {
  const std::string dir = DirectoryOf(target_);
  const std::string stem = InDirectory(dir, TempNameStem(target_));
  int fd = -1;
  // The lock is taken after the name exists: a later save that found the
  // file unlocked in between has removed it, and the name is made again.
  for (int tries = 0; tries < 8 && fd < 0; tries++) {
    std::string path = stem + "XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      record(STEP_CREATE, errno);
      return false;
    }
    struct stat mine, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
        lstat(path.c_str(), &named) == 0 && SameFile(mine, named)) {
      temp_ = path;
    } else {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    record(STEP_CREATE, EEXIST);
    return false;
  }
  lockFd_ = fd;
  if (existed_) {
    KeepOwnerAndMode(fd, original_);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
    }
  }
  int streamFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  file_ = streamFd >= 0 ? fdopen(streamFd, "wb") : nullptr;
  if (!file_) {
    record(STEP_CREATE, errno);
    if (streamFd >= 0) close(streamFd);
    return false;
  }
  constexpr size_t BUFFER_BYTES = size_t{1} << 20;
  buffer_.reset(new char[BUFFER_BYTES]);
  setvbuf(file_, buffer_.get(), _IOFBF, BUFFER_BYTES);
  return true;
}

SafeFile::~SafeFile() {
  if (file_) fclose(file_);
  if (!committed_ && !keepTemp_ && !temp_.empty()) unlink(temp_.c_str());
  if (lockFd_ >= 0) close(lockFd_);
}

void SafeFile::record(Step step, int e) {
  if (errno_) return;
  errno_ = e ? e : EIO;
  const char* why = strerror(errno_);
  switch (step) {
    case STEP_OPEN:
      message_ = "Cannot write " + target_ + ": " + why;
      break;
    case STEP_CREATE:
      message_ = "Cannot create a file in " + DirectoryOf(target_) + ": " + why;
      break;
    case STEP_WRITE:
      message_ = "Error writing " + target_ + ": " + why;
      break;
    case STEP_SYNC:
      message_ = "Cannot sync " + target_ + " to disk: " + why;
      break;
    case STEP_REPLACE:
      message_ = "Cannot replace " + target_ + ": " + why;
      break;
    case STEP_COPY:
      message_ = "Cannot write into " + target_ + ": " + why + "; the new picture is in " + temp_;
      break;
  }
}

void SafeFile::fail(int e) { record(STEP_WRITE, e); }

bool SafeFile::releaseFile() {
  if (!file_) return false;
  bool good = fflush(file_) == 0 && !ferror(file_);
  if (!good) record(STEP_WRITE, errno);
  if (fclose(file_) != 0) record(STEP_WRITE, errno);
  file_ = nullptr;
  return errno_ == 0;
}

bool SafeFile::flushTemporary() {
  if (file_) {
    if (fflush(file_) != 0 || ferror(file_)) record(STEP_WRITE, errno);
    if (fclose(file_) != 0) record(STEP_WRITE, errno);
    file_ = nullptr;
  }
  if (errno_) return false;
  // The bytes reach the disk before the old file goes.
  if (fsync(lockFd_) != 0 && errno != EINVAL) record(STEP_SYNC, errno);
  return errno_ == 0;
}

bool SafeFile::commit() {
  if (temp_.empty() || committed_ || !flushTemporary()) return false;
  // What the target is now decides, not what it was when the write began.
  struct stat now;
  bool linked = false;
  if (stat(target_.c_str(), &now) == 0) {
    if (!S_ISREG(now.st_mode)) {
      errno_ = EINVAL;
      message_ = target_ + ": not a regular file";
      return false;
    }
    linked = now.st_nlink > 1;
  }
  if (linked) {
    if (!copyIntoTarget()) return false;
  } else if (rename(temp_.c_str(), target_.c_str()) != 0) {
    record(STEP_REPLACE, errno);
    return false;
  }
  committed_ = true;
  SyncDirectory(DirectoryOf(target_));
  removeLeftovers();
  return true;
}

// The target keeps its inode, so its other names see the new bytes. Room
// is reserved first: until the old bytes are overwritten a refusal still
// leaves the old file whole; after that the complete new file stays beside
// the target under the name that says whose it is.
bool SafeFile::copyIntoTarget() {
  int out = open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat outSt, newSt;
  if (out < 0 || fstat(out, &outSt) != 0 || fstat(lockFd_, &newSt) != 0) {
    record(STEP_REPLACE, errno);
    if (out >= 0) close(out);
    return false;
  }
  if (!S_ISREG(outSt.st_mode)) {
    errno_ = EINVAL;
    message_ = target_ + ": not a regular file";
    close(out);
    return false;
  }
  if (newSt.st_size > outSt.st_size &&
      fallocate(out, FALLOC_FL_KEEP_SIZE, 0, newSt.st_size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    record(STEP_REPLACE, errno);
    close(out);
    return false;
  }
  int e = CopyBytes(lockFd_, out, newSt.st_size);
  if (!e && ftruncate(out, newSt.st_size) != 0) e = errno;
  if (!e && fsync(out) != 0 && errno != EINVAL) e = errno;
  if (close(out) != 0 && !e) e = errno;
  if (e) {
    keepTemp_ = true;
    record(STEP_COPY, e);
    return false;
  }
  unlink(temp_.c_str());
  return true;
}

// Temporary files of this target that no running save holds: what a
// killed or crashed save left behind.
void SafeFile::removeLeftovers() const {
  const std::string dir = DirectoryOf(target_);
  const std::string stem = TempNameStem(target_);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  int dfd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (strncmp(name, stem.c_str(), stem.size()) != 0 || !IsRandomPart(name + stem.size()))
      continue;
    struct stat before, opened, after;
    if (fstatat(dfd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
      continue;
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (fstat(fd, &opened) == 0 && SameFile(before, opened) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dfd, name, &after, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, after))
      unlinkat(dfd, name, 0);
    close(fd);
  }
  closedir(d);
}
