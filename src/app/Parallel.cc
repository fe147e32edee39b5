#include "app/Parallel.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include "app/Busy.h"

void (*filterBusyTick)() = BusyTick;

namespace {

thread_local bool onWorker = false;

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value,
                 nullptr, nullptr, 0);
}

// Tells the core that this thread is spinning.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Workers live for the whole run: starting threads for every pass cost
// more than the short passes themselves. A call wakes the helpers it
// wants all at once; pieces are taken one at a time by whoever is free,
// and the caller waits only for threads that hold a piece: one that the
// scheduler wakes late or takes off its core between pieces holds up
// nothing.
class Pool {
 public:
  static constexpr int MOST_PIECES = 0xffff;

  // Short of memory, a thread's stack may not be had: the pool then works
  // with the threads it could start, the caller alone at the worst.
  explicit Pool(int workers) {
    for (; workers_ < workers; workers_++) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  int workers() const { return workers_; }

  // Runs piece(0 .. pieces-1), each once, on the caller and on up to
  // `helpers` workers; afterPiece runs on the caller after each of its own.
  void Run(int pieces, int helpers, const std::function<void(int)>& piece,
           const std::function<void()>& afterPiece) {
    job_ = &piece;
    pieces_.store(static_cast<uint64_t>(pieces) << PIECES_SHIFT, std::memory_order_seq_cst);
    // The caller's first piece is taken before the wake-ups: the helpers
    // may take its core from it for a while, and then they do not take
    // every piece meanwhile. Waking fourteen holds the caller for about a
    // tenth of a millisecond under a virtual machine, but they work
    // meanwhile: waking them as a tree, or before that first piece, saved
    // nothing on any filter.
    int p = 0;
    bool mine = Claim(&p);
    wake_.fetch_add(1, std::memory_order_seq_cst);
    Futex(&wake_, FUTEX_WAKE, static_cast<uint32_t>(helpers));
    for (; mine; mine = Claim(&p)) {
      piece(p);
      Release();
      if (afterPiece) afterPiece();
    }
    // The last pieces are short: spin a little before sleeping on them.
    uint64_t s = pieces_.load(std::memory_order_seq_cst);
    for (int spin = 0; (s & HOLDERS) && spin < 4000; spin++) {
      CpuRelax();
      s = pieces_.load(std::memory_order_seq_cst);
    }
    while (s & HOLDERS) {
      const uint32_t d = done_.load(std::memory_order_seq_cst);
      s = pieces_.load(std::memory_order_seq_cst);
      if (s & HOLDERS) Futex(&done_, FUTEX_WAIT, d);
    }
  }

 private:
  // pieces_: the call's piece count, the next piece to hand out, and the
  // threads holding a piece, in one word so that a claim is one exchange.
  static constexpr uint64_t HOLDERS = 0xffff;
  static constexpr int NEXT_SHIFT = 16, PIECES_SHIFT = 32;
  static int Field(uint64_t s, int shift) { return static_cast<int>(s >> shift & 0xffff); }

  bool Claim(int* piece) {
    uint64_t s = pieces_.load(std::memory_order_seq_cst);
    while (Field(s, NEXT_SHIFT) < Field(s, PIECES_SHIFT))
      if (pieces_.compare_exchange_weak(s, s + (uint64_t{1} << NEXT_SHIFT) + 1,
                                        std::memory_order_seq_cst)) {
        *piece = Field(s, NEXT_SHIFT);
        return true;
      }
    return false;
  }
  void Release() {
    const uint64_t s = pieces_.fetch_sub(1, std::memory_order_seq_cst);
    if ((s & HOLDERS) == 1 && Field(s, NEXT_SHIFT) >= Field(s, PIECES_SHIFT)) {
      done_.fetch_add(1, std::memory_order_seq_cst);
      Futex(&done_, FUTEX_WAKE, 1);
    }
  }
  void Work() {
    onWorker = true;
    for (;;) {
      const uint32_t seen = wake_.load(std::memory_order_seq_cst);
      // The call's job is read only while holding one of its pieces: the
      // caller cannot have returned.
      for (int p; Claim(&p);) {
        (*job_)(p);
        Release();
      }
      Futex(&wake_, FUTEX_WAIT, seen);
    }
  }
  int workers_ = 0;
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<uint64_t> pieces_{0};
  std::atomic<uint32_t> wake_{0};
  std::atomic<uint32_t> done_{0};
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
  // Many small pieces, taken as threads come free: a thread that starts
  // late or loses its core holds up only the piece it has.
  int pieces = threads * 16 < maxPieces ? threads * 16 : maxPieces;
  if (pieces > Pool::MOST_PIECES) pieces = Pool::MOST_PIECES;
  pool->Run(
      pieces, threads - 1,
      [&](int p) {
        body(static_cast<int>(static_cast<long long>(count) * p / pieces),
             static_cast<int>(static_cast<long long>(count) * (p + 1) / pieces));
      },
      betweenPieces);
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

namespace {

constexpr uintptr_t HUGE_PAGE = 2u << 20;
// Below this a buffer is not worth the advice nor the threads.
constexpr size_t BIG_BUFFER = 4 * HUGE_PAGE;

}  // namespace

void MemoryPreferHugePages(void* p, size_t n) {
  if (!p || n < BIG_BUFFER) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE - 1);
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

void MemoryFaultIn(void* p, size_t n) {
  constexpr uintptr_t PIECE = HUGE_PAGE;
  if (!p || n < BIG_BUFFER) return;
  const uintptr_t page =
      static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(p) + n;
  const int pieces = static_cast<int>((last - first + PIECE - 1) / PIECE);
  ParallelPieces(pieces, 1, static_cast<int>(std::thread::hardware_concurrency()),
                 [&](int b, int e) {
                   const uintptr_t from = first + static_cast<uintptr_t>(b) * PIECE;
                   const uintptr_t to = std::min(last, first + static_cast<uintptr_t>(e) * PIECE);
#ifdef MADV_POPULATE_WRITE
                   if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0)
                     return;
#endif
                   // Older kernels: a write to each page. The bytes are not the caller's yet.
                   for (uintptr_t a = std::max(from, reinterpret_cast<uintptr_t>(p)); a < to;
                        a = (a & ~(page - 1)) + page)
                     *reinterpret_cast<volatile unsigned char*>(a) = 0;
                 });
}
