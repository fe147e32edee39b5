/*
 * Runs a test body in a forked child under ptrace and asks a callback what to do at the entry of
 * each system call the child makes. The child may first drop from root to an ordinary account,
 * which is created on demand under a lock shared by the test processes. Child and tracer meet at a
 * SIGSTOP; from there the tracer steps from one call stop to the next until the child exits, dies
 * or is killed. The child's report comes back through a pipe that the tracer drains last.
 */
#include "Traced.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace dorvtest {

namespace {

constexpr char kUser[] = "dorvtest";
constexpr char kShared[] = "dorvshare";

// True only when the shell ran and the command exited with 0; a failed start also counts as false.
bool Run(const std::string& command) { return system(command.c_str()) == 0; }

SecondUser MakeUserLocked();

// Test processes run side by side: one of them makes the user, the others
// wait for it on a lock and find it made.
SecondUser MakeUser() {
  if (geteuid() != 0) {
    SecondUser u;
    u.error = "the tests must run as root to make and use a second user";
    return u;
  }
  // The lock belongs to this open descriptor, so closing it, or the death of the process, hands it
  // to the next waiter.
  int lock = open("/tmp/.dorvtest-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) flock(lock, LOCK_EX);
  SecondUser u = MakeUserLocked();
  if (lock >= 0) close(lock);
  return u;
}

// Each step looks in the database before it creates anything, so a repeated run changes nothing.
// On an early return the ids are still 0, which is root: check ok() before using them.
SecondUser MakeUserLocked() {
  SecondUser u;
  if (!getgrnam(kShared) && !Run(std::string("groupadd ") + kShared)) {
    u.error = "groupadd failed";
    return u;
  }
  if (!getpwnam(kUser) &&
      !Run(std::string("useradd -M -N -s /usr/sbin/nologin -G ") + kShared + " " + kUser)) {
    u.error = "useradd failed";
    return u;
  }
  // Looked up again because the entries may have been created just above.
  const passwd* pw = getpwnam(kUser);
  const group* gr = getgrnam(kShared);
  if (!pw || !gr) {
    u.error = "the user or its group is not in the database";
    return u;
  }
  u.uid = pw->pw_uid;
  u.gid = pw->pw_gid;
  u.shared = gr->gr_gid;
  // An existing user may have been made without the group.
  bool member = false;
  for (char** m = gr->gr_mem; *m; m++) member = member || strcmp(*m, kUser) == 0;
  if (!member && !Run(std::string("usermod -a -G ") + kShared + " " + kUser))
    u.error = "usermod failed";
  return u;
}

#if defined(__x86_64__)
constexpr long kWrite = SYS_write, kPwrite = SYS_pwrite64, kWritev = SYS_writev;
constexpr long kRename = SYS_rename, kRenameat = SYS_renameat, kRenameat2 = SYS_renameat2;
constexpr long kFsync = SYS_fsync, kFdatasync = SYS_fdatasync;
constexpr long kUnlink = SYS_unlink, kUnlinkat = SYS_unlinkat;
#else
#error "the tracer reads x86-64 registers"
#endif

}  // namespace

const SecondUser& TestUser() {
  // Made once per process. A child forked after the first call inherits the finished result.
  static const SecondUser user = MakeUser();
  return user;
}

bool BecomeTestUser() {
  const SecondUser& u = TestUser();
  if (!u.ok()) return false;
  gid_t groups[] = {u.gid, u.shared};
  // The order matters: setgroups and setgid need root, so setuid comes last. As root, setuid
  // replaces the real, effective and saved ids, which leaves no way back.
  if (setgroups(2, groups) != 0 || setgid(u.gid) != 0 || setuid(u.uid) != 0) return false;
  // Stays traceable and lets the tracer read its descriptors.
  prctl(PR_SET_DUMPABLE, 1);
  return getuid() == u.uid && geteuid() == u.uid;
}

std::string SyscallEntry::fdPath(int i) const {
  char link[64], to[PATH_MAX];
  snprintf(link, sizeof link, "/proc/%d/fd/%ld", static_cast<int>(pid), args[i]);
  ssize_t n = readlink(link, to, sizeof to - 1);
  // readlink adds no terminator, so the length comes from n. An argument that is no open
  // descriptor has no link in /proc and gives "".
  return n > 0 ? std::string(to, static_cast<size_t>(n)) : "";
}

long long SyscallEntry::fdSize(int i) const {
  char link[64];
  snprintf(link, sizeof link, "/proc/%d/fd/%ld", static_cast<int>(pid), args[i]);
  // stat follows the link to the open file itself, so this works even after the file was renamed
  // or unlinked.
  struct stat st;
  return stat(link, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool IsWrite(const SyscallEntry& e) {
  return e.number == kWrite || e.number == kPwrite || e.number == kWritev;
}
bool IsPwrite(const SyscallEntry& e) { return e.number == kPwrite; }
bool IsRename(const SyscallEntry& e) {
  return e.number == kRename || e.number == kRenameat || e.number == kRenameat2;
}
bool IsFsync(const SyscallEntry& e) { return e.number == kFsync || e.number == kFdatasync; }
bool IsUnlink(const SyscallEntry& e) { return e.number == kUnlink || e.number == kUnlinkat; }

TraceResult RunTraced(const std::function<bool()>& asUser,
                      const std::function<int(int reportFd)>& body,
                      const std::function<TraceDecision(const SyscallEntry&)>& decide) {
  TraceResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    result.error = "pipe failed";
    return result;
  }
  // Text still buffered in stdio would be copied by the fork and could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    result.error = "fork failed";
    return result;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    // The user switch runs before PTRACE_TRACEME, so its own system calls never reach decide.
    if (asUser && !asUser()) _exit(99);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(98);
    // Parks the child until the tracer has set its options; the waitpid in the parent waits for
    // this stop.
    raise(SIGSTOP);
    int status = body(pipeFds[1]);
    close(pipeFds[1]);
    // Skips exit handlers and static destructors, which belong to the parent process.
    _exit(status);
  }
  // With this copy open, the final read loop would never see end of file.
  close(pipeFds[1]);
  int st = 0;
  if (waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) {
    result.error = "the child did not stop for the tracer";
    if (WIFEXITED(st)) result.error += " (status " + std::to_string(WEXITSTATUS(st)) + ")";
    close(pipeFds[0]);
    return result;
  }
  // TRACESYSGOOD marks system call stops with bit 0x80, which tells them from a real SIGTRAP.
  // EXITKILL takes the child down if the tracer dies.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  // Entry and exit of a call stop the child in the same way, so inCall keeps track of which one
  // comes next.
  bool inCall = false;
  int pendingError = 0;
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) !=
        0) {
      result.error = std::string("PTRACE_SYSCALL: ") + strerror(errno);
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    signal = 0;
    if (waitpid(pid, &st, 0) != pid) {
      result.error = "waitpid failed";
      break;
    }
    if (WIFEXITED(st)) {
      result.exited = true;
      result.status = WEXITSTATUS(st);
      break;
    }
    if (WIFSIGNALED(st)) {
      result.error = "the child died of signal " + std::to_string(WTERMSIG(st));
      break;
    }
    if (!WIFSTOPPED(st)) continue;
    if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
      // The child stopped for a signal: it is delivered with the next PTRACE_SYSCALL, except a
      // plain SIGTRAP, which is dropped.
      signal = WSTOPSIG(st) == SIGTRAP ? 0 : WSTOPSIG(st);
      continue;
    }
    user_regs_struct regs;
    ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
    if (inCall) {
      inCall = false;
      if (pendingError) {
        // The raw kernel convention is a negative errno in rax: ENOSPC (28) becomes -28, which
        // libc turns into -1 with errno set.
        regs.rax = static_cast<unsigned long long>(-static_cast<long long>(pendingError));
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        pendingError = 0;
      }
      continue;
    }
    inCall = true;
    SyscallEntry e;
    e.pid = pid;
    e.number = static_cast<long>(regs.orig_rax);
    // The fourth argument is in r10, not rcx, because the syscall instruction overwrites rcx.
    const unsigned long long a[6] = {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8, regs.r9};
    for (int i = 0; i < 6; i++) e.args[i] = static_cast<long>(a[i]);
    TraceDecision d = decide(e);
    if (d.action == TraceAction::Kill) {
      // The child is stopped at the entry, so it dies before this call has done its work.
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      result.killed = true;
      break;
    }
    if (d.action == TraceAction::Fail) {
      // No such call: the kernel skips it, and its exit gets the errno.
      regs.orig_rax = static_cast<unsigned long long>(-1);
      ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      pendingError = d.error;
    }
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.report.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  return result;
}

}  // namespace dorvtest
