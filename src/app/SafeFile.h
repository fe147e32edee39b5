// Every file the program writes goes through here: the bytes go to a
// temporary file beside the target, and only a complete, closed file is
// renamed over it, so a failure never destroys what was there.
#pragma once

#include <cstdio>
#include <string>

class SafeFile {
 public:
  // Creates the temporary file in the target's directory. A symbolic link
  // is followed (the link stays, the file it names is replaced); a file the
  // user may not write is refused with EACCES.
  explicit SafeFile(const char* target);
  ~SafeFile();  // removes the temporary file unless committed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  bool ok() const { return file_ != nullptr || (fd_ < 0 && !temp_.empty() && closedOk_); }
  FILE* file() const { return file_; }
  const char* tempPath() const { return temp_.c_str(); }
  const char* target() const { return target_.c_str(); }
  // errno of the first failure, 0 when none.
  int error() const { return errno_; }

  // For libraries that open the path themselves: closes our stream first.
  // The caller then writes tempPath() and closes it before commit().
  bool releaseFile();
  // Flushes and closes (checked), keeps the original's permissions, renames
  // over the target. False (with error() set) leaves the target untouched.
  bool commit();

 private:
  std::string target_, temp_;
  FILE* file_ = nullptr;
  int fd_ = -1;
  int errno_ = 0;
  bool closedOk_ = false;
  bool committed_ = false;
};
