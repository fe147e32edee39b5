#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/Parallel.h"

namespace {

// Sum of 0..count-1 through ParallelPieces.
long long PieceSum(int count, int threads) {
  std::vector<long long> part(static_cast<size_t>(count), 0);
  ParallelPieces(count, 1, threads, [&](int b, int e) {
    for (int i = b; i < e; i++) part[static_cast<size_t>(i)] = i;
  });
  long long s = 0;
  for (long long v : part) s += v;
  return s;
}

}  // namespace

// Every item is visited once, whatever the thread count, and a pass run
// from inside a piece (on a worker or on the caller) completes on its own.
TEST(Parallel, NestedPassesFinish) {
  for (int threads : {1, 2, 16}) EXPECT_EQ(PieceSum(1000, threads), 999LL * 1000 / 2);
  std::atomic<long long> total{0};
  ParallelPieces(64, 1, 16, [&](int b, int e) {
    for (int i = b; i < e; i++) total += PieceSum(100, 8);
  });
  EXPECT_EQ(total.load(), 64LL * 4950);
}

// Two threads that start passes at once both get every item.
TEST(Parallel, PassesFromTwoThreadsAtOnce) {
  std::atomic<int> wrong{0};
  auto run = [&] {
    for (int k = 0; k < 200; k++)
      if (PieceSum(5000, 16) != 4999LL * 5000 / 2) wrong++;
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A forked child has none of its parent's workers; its passes still run.
TEST(Parallel, ForkedChildRunsPasses) {
  ASSERT_EQ(PieceSum(1000, 16), 999LL * 1000 / 2);  // the parent's workers exist
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(PieceSum(100000, 16) == 99999LL * 100000 / 2 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A child whose address space has room for few thread stacks or none makes
// its workers there: the passes run on the threads it could start.
TEST(Parallel, PassesRunWhenThreadsCannotBeStarted) {
  // 1 MiB: no stack of 8 MiB; 20 MiB: one or two.
  for (uint64_t headroom : {UINT64_C(1) << 20, UINT64_C(20) << 20}) {
    SCOPED_TRACE(headroom >> 20);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FILE* status = fopen("/proc/self/status", "r");
      char line[256];
      unsigned long long kb = 0;
      while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "VmSize: %llu", &kb) == 1) break;
      if (status) fclose(status);
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(kb * 1024 + headroom);
      if (kb == 0 || setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
      _exit(PieceSum(100000, 16) == 99999LL * 100000 / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The busy hook runs on the calling thread only, between pieces.
TEST(Parallel, BusyHookOnlyOnTheCaller) {
  static std::atomic<int> calls{0}, offCaller{0};
  static std::thread::id caller;
  caller = std::this_thread::get_id();
  calls = offCaller = 0;
  void (*saved)() = filterBusyTick;
  filterBusyTick = [] {
    calls++;
    if (std::this_thread::get_id() != caller) offCaller++;
  };
  // Pieces long enough that the caller takes some of them.
  ParallelPieces(
      256, 1, 16,
      [](int, int) {
        volatile unsigned spin = 0;
        for (int i = 0; i < 200000; i++) spin = spin + 1;
        ParallelBusyTick();
      },
      ParallelBusyTick);
  filterBusyTick = saved;
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(offCaller.load(), 0);
}

// Back-to-back passes of different sizes: every item of every pass runs
// exactly once, and only inside its own pass (a worker that comes late to
// one pass must not run the next pass's job with the old bounds, nor run a
// piece twice).
TEST(Parallel, EveryItemOnceAcrossManyShortPasses) {
  std::vector<std::atomic<int>> hits(4096);
  int wrong = 0;
  for (int pass = 0; pass < 3000; pass++) {
    const int count = 1 + (pass * 379) % 4096;
    const int grain = 1 + pass % 7;
    for (int i = 0; i < count; i++) hits[static_cast<size_t>(i)].store(0);
    std::atomic<int> outside{0};
    ParallelPieces(count, grain, 16, [&](int b, int e) {
      if (b < 0 || e > count || b >= e) outside++;
      for (int i = b; i < e && i < 4096; i++) hits[static_cast<size_t>(i)]++;
    });
    for (int i = 0; i < count; i++) wrong += hits[static_cast<size_t>(i)].load() != 1;
    wrong += outside.load();
  }
  EXPECT_EQ(wrong, 0);
}
