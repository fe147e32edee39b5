#include "app/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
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
  const std::string base = BaseOf(target);
  std::string stem(".");
  if (base.size() <= TEMP_NAME_ROOM) {
    stem += base;
  } else {
    // Cut short, the name could be another file's: a sum of the whole name
    // keeps a later save of that file from taking this one's for its own.
    uint32_t sum = 2166136261u;
    for (unsigned char c : base) sum = (sum ^ c) * 16777619u;
    char tail[16];
    snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(sum));
    stem += base.substr(0, TEMP_NAME_ROOM - strlen(tail));
    stem += tail;
  }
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

// Why the user may not replace the file's contents, 0 when they may: the
// system's answer (a read-only disk, an immutable file, no permission).
// Root passes the permission check, so the mode bits decide there, as an
// editor asks them. An append-only file may only grow.
int WriteRefusal(const std::string& path, const struct stat& st) {
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if (geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes & sx.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)))
    return EPERM;
  return 0;
}

// Six characters as mkstemp picks them.
std::string RandomPart() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[TEMP_RANDOM_LENGTH];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned long counter = 0;
    unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^
                         (static_cast<unsigned long>(getpid()) << 16) ^ (++counter * 2654435761u);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 5);
  }
  std::string part;
  for (unsigned char b : bytes) part += letters[b % (sizeof letters - 1)];
  return part;
}

// A new file of its own in the directory `dir` under stem + six random
// characters, made with `mode` so that the umask or the directory's
// default ACL applies to it as to any new file there. The descriptor, or
// -1 with errno.
int CreateUnique(int dir, const std::string& stem, mode_t mode, std::string* name) {
  for (int tries = 0; tries < 100; tries++) {
    *name = stem + RandomPart();
    int fd = openat(dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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

// The names of a file's extended attributes, from listxattr() or
// flistxattr() as `list` calls it.
template <typename List>
std::vector<std::string> AttributeNames(List list) {
  std::vector<std::string> names;
  for (int tries = 0; tries < 4; tries++) {
    ssize_t size = list(nullptr, 0);
    if (size <= 0) return names;
    std::vector<char> buf(std::min<size_t>(static_cast<size_t>(size), XATTR_LIST_MAX));
    ssize_t got = list(buf.data(), buf.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    for (size_t at = 0; got > 0 && at < static_cast<size_t>(got);) {
      size_t n = strnlen(buf.data() + at, static_cast<size_t>(got) - at);
      if (n) names.emplace_back(buf.data() + at, n);
      at += n + 1;
    }
    return names;
  }
  return names;
}

// One attribute's value; false when it cannot be read.
bool AttributeValue(const std::string& path, const std::string& name, std::vector<char>* value) {
  for (int tries = 0; tries < 4; tries++) {
    ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0 || static_cast<size_t>(size) > XATTR_SIZE_MAX) return false;
    value->resize(static_cast<size_t>(size));
    ssize_t got = getxattr(path.c_str(), name.c_str(), value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The extended attributes of `from` (user.*, the ACL, and what the user
// may set besides) on the new file, after its owner and mode so the ACL and
// the mode agree. Those the new file got by itself and the original lacks
// (the directory's default ACL) go; the security module's labels stay.
void KeepAttributes(const std::string& from, int fd) {
  const std::vector<std::string> wanted =
      AttributeNames([&](char* buf, size_t size) { return listxattr(from.c_str(), buf, size); });
  const std::vector<std::string> got =
      AttributeNames([&](char* buf, size_t size) { return flistxattr(fd, buf, size); });
  for (const std::string& name : got)
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        std::string_view(name).substr(0, 9) != "security." && fremovexattr(fd, name.c_str()) != 0) {
    }
  std::vector<char> value;
  for (const std::string& name : wanted)
    if (AttributeValue(from, name, &value) &&
        fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
    }  // refused by the filesystem or for want of privilege: best effort
}

// The inode flags the owner sets with chattr and a new file would not have.
constexpr int KEPT_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOMP_FL;

void KeepFlags(const std::string& from, int fd) {
  int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return;
  int want = 0, have = 0;
  if (ioctl(in, FS_IOC_GETFLAGS, &want) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &have) == 0) {
    int flags = (have & ~KEPT_FLAGS) | (want & KEPT_FLAGS);
    if (flags != have && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    }
  }
  close(in);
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
  struct stat original;
  if (lstat(target_.c_str(), &original) == 0) {
    existed_ = true;
    // Writing "into" a FIFO or a device would replace it by a plain file.
    if (!S_ISREG(original.st_mode)) {
      errno_ = EINVAL;
      message_ = target_ + ": not a regular file";
      return;
    }
    if (int e = WriteRefusal(target_, original)) {
      record(STEP_OPEN, e);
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
  // The temporary file is named within its directory only: its full path
  // may be longer than any path where the target's is not.
  dirFd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    record(STEP_CREATE, errno);
    return false;
  }
  const std::string stem = TempNameStem(target_);
  int fd = -1;
  // The lock is taken after the name exists: a later save that found the
  // file unlocked in between has removed it, and the name is made again.
  for (int tries = 0; tries < 8 && fd < 0; tries++) {
    std::string name;
    // Private while it is written when it is to take another file's place.
    fd = CreateUnique(dirFd_, stem, existed_ ? 0600 : 0666, &name);
    if (fd < 0) {
      record(STEP_CREATE, errno);
      return false;
    }
    struct stat mine, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
        fstatat(dirFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named)) {
      tempName_ = name;
      temp_ = InDirectory(dir, name);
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
  if (!committed_ && !keepTemp_ && !temp_.empty()) unlinkat(dirFd_, tempName_.c_str(), 0);
  if (lockFd_ >= 0) close(lockFd_);
  if (dirFd_ >= 0) close(dirFd_);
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

int SafeFile::descriptor() const {
  return lockFd_ >= 0 ? fcntl(lockFd_, F_DUPFD_CLOEXEC, 0) : -1;
}

bool SafeFile::closeStream() {
  if (file_) {
    if (fflush(file_) != 0 || ferror(file_)) record(STEP_WRITE, errno);
    if (fclose(file_) != 0) record(STEP_WRITE, errno);
    file_ = nullptr;
  }
  return errno_ == 0;
}

bool SafeFile::commit() {
  if (temp_.empty() || committed_ || !closeStream()) return false;
  // What the target is now decides, not what it was when the write began.
  // Its owner and mode are set after the last write, which would clear
  // the set-id bits of a file of the user's.
  struct stat now;
  bool inPlace = false;
  const bool there = stat(target_.c_str(), &now) == 0;
  if (there) {
    if (!S_ISREG(now.st_mode)) {
      errno_ = EINVAL;
      message_ = target_ + ": not a regular file";
      return false;
    }
    // A file with other names takes the new bytes into its own inode.
    // Otherwise the new file gets what of owner, group and mode the user
    // may give it, and the rest stays the user's own.
    inPlace = now.st_nlink > 1;
    if (!inPlace) {
      KeepOwnerAndMode(lockFd_, now);
      KeepAttributes(target_, lockFd_);
      KeepFlags(target_, lockFd_);
    }
  }
  // The bytes reach the disk before the old file goes.
  if (fsync(lockFd_) != 0 && errno != EINVAL) {
    record(STEP_SYNC, errno);
    return false;
  }
  if (inPlace) {
    if (!copyIntoTarget()) return false;
  } else if (!tempStillOurs()) {
    return false;
  } else if (renameat(dirFd_, tempName_.c_str(), dirFd_, BaseOf(target_).c_str()) != 0) {
    // Another's file in a sticky folder, and a file mounted over its name,
    // may be written but not replaced. An append-only folder takes a new
    // name for the file but gives up none, the temporary one included.
    const int e = errno;
    if (!there && e == EPERM &&
        linkat(dirFd_, tempName_.c_str(), dirFd_, BaseOf(target_).c_str(), 0) == 0) {
      unlinkat(dirFd_, tempName_.c_str(), 0);
    } else if ((e != EPERM && e != EBUSY) || !there || !copyIntoTarget()) {
      record(STEP_REPLACE, e);
      return false;
    }
  }
  committed_ = true;
  SyncDirectory(DirectoryOf(target_));
  removeLeftovers();
  // Refusals on the way (an owner the user may not give) are no failure.
  errno = 0;
  return true;
}

// Whether the temporary name still holds our file: whoever may write in
// the directory can put something else there, which the rename would put
// in the target's place.
bool SafeFile::tempStillOurs() {
  struct stat mine, named;
  if (fstat(lockFd_, &mine) == 0 &&
      fstatat(dirFd_, tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, named))
    return true;
  errno_ = EEXIST;
  message_ = "Cannot replace " + target_ + ": another program replaced " + temp_;
  return false;
}

// The target keeps its inode, so its other names see the new bytes and it
// keeps whatever else it has (owner, ACL, attributes). Room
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
  unlinkat(dirFd_, tempName_.c_str(), 0);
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
