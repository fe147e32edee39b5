#include "app/Parallel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

#include "app/Busy.h"

void (*filterBusyTick)() = BusyTick;

namespace {

thread_local bool onWorker = false;

// Workers live for the whole run: starting threads for every pass cost
// more than the short passes themselves.
class Pool {
 public:
  explicit Pool(int workers) : slots_(static_cast<size_t>(workers)) {
    for (int i = 0; i < workers; i++) std::thread([this, i] { Work(i); }).detach();
  }
  int workers() const { return static_cast<int>(slots_.size()); }

  // Runs job on the caller and on `helpers` workers; returns when all are done.
  void Run(int helpers, const std::function<void(bool)>& job) {
    job_ = &job;
    helpers_ = helpers;
    left_.store(helpers, std::memory_order_relaxed);
    // Woken as a tree: the caller wakes two, each of them two more, and
    // the caller is at work after two wake-ups instead of all of them.
    Wake(0);
    Wake(1);
    job(true);
    for (int n = left_.load(std::memory_order_acquire); n != 0;
         n = left_.load(std::memory_order_acquire))
      left_.wait(n, std::memory_order_acquire);
  }

 private:
  struct Slot {
    std::binary_semaphore go{0};
  };
  void Wake(int i) {
    if (i < helpers_) slots_[static_cast<size_t>(i)].go.release();
  }
  void Work(int i) {
    onWorker = true;
    Slot& s = slots_[static_cast<size_t>(i)];
    for (;;) {
      s.go.acquire();
      Wake(2 * i + 2);
      Wake(2 * i + 3);
      (*job_)(false);
      if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_one();
    }
  }
  std::vector<Slot> slots_;
  const std::function<void(bool)>* job_ = nullptr;
  int helpers_ = 0;
  std::atomic<int> left_{0};
};

std::atomic<bool> poolBusy{false};

// Made on first use and never destroyed: its threads outlive every static.
// A forked child has none of the parent's threads and makes its own.
Pool* ThePool() {
  static Pool* pool = nullptr;
  static pid_t owner = 0;
  if (!pool || owner != getpid()) {
    const unsigned hw = std::thread::hardware_concurrency();
    pool = new Pool(hw > 1 ? static_cast<int>(hw) - 1 : 0);
    owner = getpid();
  }
  return pool;
}

void Serial(int count, int grain, const std::function<void(int, int)>& body,
            const std::function<void()>& betweenPieces) {
  for (int b = 0; b < count; b += grain) {
    body(b, b + grain < count ? b + grain : count);
    if (betweenPieces) betweenPieces();
  }
}

}  // namespace

void ParallelPieces(int count, int grain, int threads, const std::function<void(int, int)>& body,
                    const std::function<void()>& betweenPieces) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  const int maxPieces = (count + grain - 1) / grain;
  if (threads > maxPieces) threads = maxPieces;
  if (threads <= 1 || onWorker || poolBusy.exchange(true, std::memory_order_acquire)) {
    Serial(count, grain, body, betweenPieces);
    return;
  }
  Pool* pool = ThePool();
  if (threads - 1 > pool->workers()) threads = pool->workers() + 1;
  // A few pieces per thread even out uneven rows.
  const int pieces = threads * 4 < maxPieces ? threads * 4 : maxPieces;
  std::atomic<int> next{0};
  pool->Run(threads - 1, [&](bool caller) {
    for (;;) {
      const int p = next.fetch_add(1, std::memory_order_relaxed);
      if (p >= pieces) return;
      body(static_cast<int>(static_cast<long long>(count) * p / pieces),
           static_cast<int>(static_cast<long long>(count) * (p + 1) / pieces));
      if (caller && betweenPieces) betweenPieces();
    }
  });
  poolBusy.store(false, std::memory_order_release);
}

int ParallelThreadsFor(size_t bytes, int limit) {
  // Waking a worker costs some microseconds, in which one thread streams
  // a few hundred kilobytes.
  constexpr size_t PER_THREAD = size_t{1} << 20;
  const unsigned hw = std::thread::hardware_concurrency();
  size_t n = bytes / PER_THREAD;
  if (n < 1) n = 1;
  if (hw && n > hw) n = hw;
  if (limit >= 1 && n > static_cast<size_t>(limit)) n = static_cast<size_t>(limit);
  return static_cast<int>(n);
}

void ParallelBusyTick() {
  if (filterBusyTick && !onWorker) filterBusyTick();
}

bool ParallelOnWorker() { return onWorker; }

void MemoryPreferHugePages(void* p, size_t n) {
  constexpr uintptr_t HUGE_PAGE = 2u << 20;
  if (!p || n < 4 * HUGE_PAGE) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE - 1);
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}
