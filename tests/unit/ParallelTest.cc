#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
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

namespace {

// Runnable tasks on the machine, from /proc/loadavg ("0.1 0.2 0.3 4/250 99").
int RunnableTasks() {
  FILE* f = fopen("/proc/loadavg", "r");
  if (!f) return -1;
  double a, b, c;
  int running = -1, total = 0;
  if (fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total) != 5) running = -1;
  fclose(f);
  return running;
}

}  // namespace

// With most cores taken by other runnable work, a pass uses no more
// threads than there are cores left: more would wait behind that work.
// In a child of its own, whose first pass reads the machine afresh.
TEST(Parallel, PassesLeaveBusyCoresAlone) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  ASSERT_GE(cores, 3) << "needs a machine with three cores or more";
  const int spinners = cores - 2;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < spinners; i++)
      busy.emplace_back([&] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
    while (RunnableTasks() < spinners + 1) std::this_thread::yield();
    std::mutex lock;
    std::set<std::thread::id> used;
    ParallelPieces(256, 1, cores, [&](int, int) {
      volatile unsigned spin = 0;
      for (int i = 0; i < 20000; i++) spin = spin + 1;
      std::lock_guard<std::mutex> hold(lock);
      used.insert(std::this_thread::get_id());
    });
    stop = true;
    for (std::thread& t : busy) t.join();
    _exit(static_cast<int>(used.size()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_GE(WEXITSTATUS(status), 1);
  EXPECT_LE(WEXITSTATUS(status), cores - spinners);
}
