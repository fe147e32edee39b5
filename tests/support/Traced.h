// Work in a forked child, under a second real user and under ptrace: the
// tracer sees every system call the child enters and may let it run, fail
// it with an errno, or SIGKILL the child right there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace dorvtest {

// The ordinary user of the tests and a group of its own besides its
// primary one, made with useradd/groupadd when missing (tests run as root).
struct SecondUser {
  uid_t uid = 0;
  gid_t gid = 0;       // primary group
  gid_t shared = 0;    // a further group the user is in
  std::string error;   // why the user could not be made, "" when it was
  bool ok() const { return error.empty(); }
};
const SecondUser& TestUser();
// Gives up root for good in a forked child: groups, gid, uid.
bool BecomeTestUser();

// One system call as it is entered.
struct SyscallEntry {
  pid_t pid;
  long number;
  long args[6];
  // The file behind descriptor argument i, "" when none.
  std::string fdPath(int i) const;
  // Size of the file behind descriptor argument i, -1 when none.
  long long fdSize(int i) const;
};

enum class TraceAction { Run, Fail, Kill };
struct TraceDecision {
  TraceAction action = TraceAction::Run;
  int error = 0;  // for Fail
};

struct TraceResult {
  bool killed = false;    // by the tracer's SIGKILL
  bool exited = false;
  int status = -1;        // exit status when exited
  std::string report;     // what the child wrote to its report pipe
  std::string error;      // why tracing went wrong, "" when it did not
};

// Runs `asUser` (when set; false there ends the child with status 99)
// then `body` in a traced child. The child may write a report to the
// descriptor it is given; its return value is its exit status.
TraceResult RunTraced(const std::function<bool()>& asUser,
                      const std::function<int(int reportFd)>& body,
                      const std::function<TraceDecision(const SyscallEntry&)>& decide);

// The x86-64 system calls the decisions look for.
bool IsWrite(const SyscallEntry& e);      // write, pwrite64, writev: fd in args[0]
bool IsRename(const SyscallEntry& e);     // rename, renameat, renameat2
bool IsFsync(const SyscallEntry& e);      // fsync, fdatasync: fd in args[0]
bool IsUnlink(const SyscallEntry& e);     // unlink, unlinkat
bool IsPwrite(const SyscallEntry& e);     // pwrite64: fd, buf, count, offset

}  // namespace dorvtest
