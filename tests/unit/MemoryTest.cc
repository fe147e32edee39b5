// What a new picture may take: the machine's available memory, the room the
// control group's limits leave (v1 and v2, on trees of files made here) and
// the room under the address-space limit of a real child.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FormatTestUtil.h"
#include "XServer.h"
#include "app/Memory.h"
#include "formats/Format.h"

using namespace fmttest;

namespace {

// Creates the missing parent directories through the shell before writing, so path needs a slash
// and must not hold a single quote. A failed ASSERT returns from this helper only; the calling
// test goes on.
void Put(const std::string& path, const std::string& text) {
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  WriteText(path, text);
}

TEST(Memory, MeminfoAvailableInBytes) {
  EXPECT_EQ(MemoryMeminfoAvailable("MemTotal:       23000000 kB\nMemFree:         1000 kB\n"
                                   "MemAvailable:    2048 kB\nBuffers: 5 kB\n"),
            2048u * 1024);
  // Only the key at the start of a line.
  EXPECT_EQ(MemoryMeminfoAvailable("XMemAvailable: 5 kB\nMemFree: 7 kB\n"), UINT64_MAX);
  // UINT64_MAX stands for "no bound known", so that taking the least of several rooms ignores a
  // source that says nothing.
  EXPECT_EQ(MemoryMeminfoAvailable(""), UINT64_MAX);
}

TEST(Memory, AddressSpaceRoomFromLimitsAndStatus) {
  const std::string status = "Name:\tXvfb\nVmPeak:\t  9000 kB\nVmSize:\t  4096 kB\n";
  const std::string head =
      "Limit                     Soft Limit           Hard Limit           Units\n";
  // The soft limit counts, less VmSize and not VmPeak: 10485760 - 4194304 leaves 6291456 bytes.
  EXPECT_EQ(
      MemoryAddressSpaceRoom(
          head + "Max address space         10485760             unlimited            bytes\n",
          status),
      10485760u - 4096u * 1024);
  EXPECT_EQ(
      MemoryAddressSpaceRoom(
          head + "Max address space         unlimited            unlimited            bytes\n",
          status),
      UINT64_MAX);
  // Over its limit already: no room.
  EXPECT_EQ(
      MemoryAddressSpaceRoom(
          head + "Max address space         1024                 1024                 bytes\n",
          status),
      0u);
  EXPECT_EQ(MemoryAddressSpaceRoom("", status), UINT64_MAX);
}

// Each case is a tree of group files below a scratch mount point, the
// process's /proc/self/cgroup, and the room expected.
TEST(Memory, CgroupRoomIsTheLeastOverTheGroupAndItsParents) {
  ScratchDir scratch;
  const std::string top = scratch.path() + "/cg";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // below top
    std::string mountLine;                                   // "%s" is top
    std::string procCgroup;
    // Limit less usage, where inactive file cache does not count as used: 1000000 - (900000 -
    // 500000) is 600000. For v1 the total_ figure is the one taken, so 400000 of cache gives
    // 500000 and the group's own 1000 plays no part. A parent can be tighter than its leaf, as
    // 5000 - 4000 against "max" shows. UINT64_MAX means that no limit applies.
    uint64_t room;
  } cases[] = {
      {"v2 leaf limit",
       {{"/a/b/memory.max", "1000000\n"}, {"/a/b/memory.current", "400000\n"}},
       "46 36 0:42 / %s rw,relatime - cgroup2 cgroup2 rw",
       "0::/a/b\n",
       600000},
      {"v2 parent is tighter, leaf says max",
       {{"/a/b/memory.max", "max\n"},
        {"/a/b/memory.current", "100\n"},
        {"/a/memory.max", "5000\n"},
        {"/a/memory.current", "4000\n"}},
       "46 36 0:42 / %s rw,relatime - cgroup2 cgroup2 rw",
       "0::/a/b\n",
       1000},
      {"inactive page cache is room",
       {{"/a/memory.max", "1000000\n"},
        {"/a/memory.current", "900000\n"},
        {"/a/memory.stat", "anon 100000\nfile 800000\nactive_file 300000\ninactive_file 500000\n"}},
       "46 36 0:42 / %s rw - cgroup2 cgroup2 rw",
       "0::/a\n",
       600000},
      {"v1 counts the hierarchy's inactive cache",
       {{"/job/memory.limit_in_bytes", "1000000\n"},
        {"/job/memory.usage_in_bytes", "900000\n"},
        {"/job/memory.stat", "inactive_file 1000\ntotal_inactive_file 400000\n"}},
       "40 36 0:36 / %s rw - cgroup cgroup rw,memory",
       "4:memory:/job\n",
       500000},
      {"v2 over its limit leaves none",
       {{"/a/memory.max", "5000\n"}, {"/a/memory.current", "6000\n"}},
       "46 36 0:42 / %s rw - cgroup2 cgroup2 rw",
       "0::/a\n",
       0},
      {"v1 memory controller",
       {{"/job/memory.limit_in_bytes", "3000000\n"},
        {"/job/memory.usage_in_bytes", "1000000\n"},
        {"/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/memory.usage_in_bytes", "9000000\n"}},
       "40 36 0:36 / %s rw,relatime - cgroup cgroup rw,memory",
       "9:pids:/\n4:memory:/job\n0::/\n",
       2000000},
      {"v1 without memory in the mount's options is no limit",
       {{"/job/memory.limit_in_bytes", "3000000\n"}, {"/job/memory.usage_in_bytes", "0\n"}},
       "40 36 0:36 / %s rw,relatime - cgroup cgroup rw,cpu",
       "4:memory:/job\n",
       UINT64_MAX},
      {"a mount of part of the hierarchy",
       {{"/memory.limit_in_bytes", "800\n"}, {"/memory.usage_in_bytes", "300\n"}},
       "40 36 0:36 /docker/x %s rw - cgroup cgroup rw,memory",
       "4:memory:/docker/x\n",
       500},
      {"no limits anywhere",
       {{"/a/memory.max", "max\n"}},
       "46 36 0:42 / %s rw - cgroup2 cgroup2 rw",
       "0::/a\n",
       UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty tree; a memory.max left under /a by the case before would
    // otherwise bound the next one too.
    ASSERT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    for (const auto& [path, text] : c.files) Put(top + path, text);
    std::string mount = c.mountLine;
    // Each mountLine must contain "%s": without it find gives npos and replace throws.
    mount.replace(mount.find("%s"), 2, top);
    // The ext4 line comes first, so the parser has to pass over a mount that is no control group.
    std::string mountinfo = "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + mount + "\n";
    EXPECT_EQ(MemoryCgroupRoom(mountinfo, c.procCgroup), c.room);
  }
  ASSERT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
}

// The address space in use now, from the kernel.
uint64_t AddressSpaceInUse() {
  std::string status = dorvtest::ReadFile("/proc/self/status");
  size_t at = status.find("VmSize:");
  return at == std::string::npos ? 0 : strtoull(status.c_str() + at + 7, nullptr, 10) * 1024;
}

// In a child whose address space ends 256 MB above what it uses: the room
// is about that, a picture needing more is refused before anything is
// allocated with the alert's text, and a small one passes.
TEST(Memory, AddressSpaceLimitRefusesThePictureBeforeItIsMade) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The limit is set in a child because it holds for the whole process: here it would bind every
  // later test, and an unprivileged process cannot raise a lowered hard limit again.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child reports through the pipe and its exit status, since a gtest failure recorded here
  // would stay in its own copy of memory. It leaves by _exit, which skips the exit handlers and
  // does not flush stdio buffers inherited from the parent.
  if (pid == 0) {
    close(fds[0]);
    rlim_t limit = AddressSpaceInUse() + (static_cast<rlim_t>(256) << 20);
    struct rlimit rl = {limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
    if (!freopen("/dev/null", "w", stderr)) _exit(3);
    char report[300];
    uint64_t room = MemoryAddressSpaceRoom(dorvtest::ReadFile("/proc/self/limits"),
                                           dorvtest::ReadFile("/proc/self/status"));
    FormatReader(nullptr);
    // 400 million pixels take about 381 MiB even at one byte each, more than the 256 MiB left; the
    // later 1000 x 1000 at three bytes needs only 3 MB.
    bool big = FormatFileHolds(UINT64_MAX, 0, 20000, 20000, 1);
    // The text is copied before the second check can change it, and a null becomes "" because a
    // std::string cannot be built from a null pointer.
    std::string text = MemoryFailureText() ? MemoryFailureText() : "";
    FormatReader(nullptr);
    bool small = FormatFileHolds(UINT64_MAX, 0, 1000, 1000, 3);
    // Five fields parted by '|': the room in MiB, the big picture's answer and text, then the
    // small one's. The last is expected empty, so the refusal's text must not linger into the
    // second check.
    int n = snprintf(report, sizeof report, "%llu|%d|%s|%d|%s",
                     static_cast<unsigned long long>(room >> 20), big, text.c_str(), small,
                     MemoryFailureText() ? MemoryFailureText() : "");
    if (write(fds[1], report, static_cast<size_t>(n)) != n) _exit(2);
    _exit(0);
  }
  // The parent has to close its own write end, or the read loop below would never see end of file
  // once the child is gone.
  close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Exit status 3 means that the child's setup failed, 2 that its report was not written whole.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // strtoul stops at the first '|', which leaves just the room.
  unsigned long roomMb = strtoul(got.c_str(), nullptr, 10);
  // The child's own work after the measurement, such as reading /proc, may take some address
  // space, so up to 16 MiB less than the 256 is accepted.
  EXPECT_GE(roomMb, 240u) << got;
  EXPECT_LE(roomMb, 256u) << got;
  EXPECT_EQ(got.substr(got.find('|')), "|0|Not enough memory for a 20000 x 20000 picture|1|");
}

}  // namespace
