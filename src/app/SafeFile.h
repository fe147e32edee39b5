// Every file the program writes goes through here: the bytes go to a
// temporary file beside the target, and only a complete, synced file takes
// the target's place, so a failure or a crash never destroys what was there.
//
// The temporary file is named after its target (".a.ppm.dorv-XXXXXX") and
// locked while its writer runs; a later successful save of the same target
// removes the ones nobody holds any more. Only the picture changes: the
// new file takes the target's owner, group and mode (where the user may
// give them), extended attributes (its ACL among them) and inode flags. A
// target with more than one hard link, or one that may be written but not
// replaced (another's file in a sticky folder, a file mounted over its
// name), gets the new bytes copied into its own inode instead, so every
// name shows the new picture and the file keeps the rest; until that copy
// is done the complete new file stays beside it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

class SafeFile {
 public:
  // Creates the temporary file in the target's directory. A symbolic link
  // is followed (the link stays, the file it names is replaced). Refused: a
  // target that is not a regular file, and a file the user may not write
  // (an immutable or append-only one too), with the system's reason.
  explicit SafeFile(const char* target);
  ~SafeFile();  // removes the temporary file unless committed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  bool ok() const { return errno_ == 0 && !temp_.empty(); }
  FILE* file() const { return file_; }
  const char* tempPath() const { return temp_.c_str(); }
  const char* target() const { return target_.c_str(); }
  // errno of the first failure, 0 when none.
  int error() const { return errno_; }
  // The first failure for an alert: the step, the file or directory it
  // concerned and the system's text; "" when none.
  const char* message() const { return message_.c_str(); }
  // For a writer whose library found the write failing (errno e, or EIO
  // when 0): recorded as a write failure unless one is recorded already.
  void fail(int e);

  // For libraries that write through a descriptor of their own: closes our
  // stream first. The caller then writes through descriptor() and closes
  // that before commit().
  bool releaseFile();
  // A new descriptor of the temporary file, -1 when there is none. Never
  // the path: a name can be swapped for a link to another file.
  int descriptor() const;
  // Flushes, syncs and closes (checked), then puts the new bytes in the
  // target's place, keeping everything else about the target. False (with
  // error() and message() set) leaves the target as it was, except after a
  // failed copy into the target's inode, when the complete new file stays
  // at tempPath().
  bool commit();

  // Whether a directory entry is one of our temporary files.
  static bool IsTemporaryName(const char* name);

 private:
  enum Step { STEP_OPEN, STEP_CREATE, STEP_WRITE, STEP_SYNC, STEP_REPLACE, STEP_COPY };
  void record(Step step, int e);
  bool createTemporary();
  bool closeStream();
  bool tempStillOurs();
  bool copyIntoTarget();
  void removeLeftovers() const;

  // temp_ is the temporary file's path for messages; tempName_ its name
  // in dirFd_, the target's directory, through which it is reached.
  std::string target_, temp_, tempName_, message_;
  FILE* file_ = nullptr;
  // The stream's buffer: big writes of a picture go out in few calls.
  std::unique_ptr<char[]> buffer_;
  int lockFd_ = -1;  // holds the lock for as long as this object lives
  int dirFd_ = -1;
  int errno_ = 0;
  bool existed_ = false;
  bool committed_ = false;
  bool keepTemp_ = false;
};
