/*
 * Cuts a range into pieces that the calling thread and short-lived helpers take from one atomic
 * counter until it runs out, and advises the kernel about large buffers.
 */
#include "app/Parallel.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

void ParallelPieces(int count, int grain, int threads, const std::function<void(int, int)>& body,
                    const std::function<void()>& betweenPieces) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  const int maxPieces = (count + grain - 1) / grain;
  if (threads > maxPieces) threads = maxPieces;
  if (threads <= 1) {
    for (int b = 0; b < count; b += grain) {
      body(b, b + grain < count ? b + grain : count);
      if (betweenPieces) betweenPieces();
    }
    return;
  }
  // A few pieces per thread even out uneven rows.
  const int pieces = threads * 4 < maxPieces ? threads * 4 : maxPieces;
  std::atomic<int> next{0};
  auto run = [&](bool caller) {
    for (;;) {
      const int p = next.fetch_add(1);
      if (p >= pieces) return;
      // Ten items in 4 pieces get the bounds 0, 2, 5, 7, 10: neighbours share a bound, so no item
      // is skipped or done twice. The product is taken in long long because count * p can pass the
      // range of int.
      body(static_cast<int>(static_cast<long long>(count) * p / pieces),
           static_cast<int>(static_cast<long long>(count) * (p + 1) / pieces));
      if (caller && betweenPieces) betweenPieces();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads - 1));
  for (int t = 1; t < threads; t++) pool.emplace_back(run, false);
  run(true);
  for (auto& t : pool) t.join();
}

void MemoryPreferHugePages(void* p, size_t n) {
  constexpr uintptr_t HUGE_PAGE = 2u << 20;
  if (!p || n < 4 * HUGE_PAGE) return;
  // Rounds the start up and the end down to 2 MB, so the advice covers only whole huge pages
  // inside the buffer.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE - 1);
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}
