// Work that splits into independent pieces, on a few threads; and memory
// advice for the big buffers such work fills.
#pragma once

#include <cstddef>
#include <functional>

// Runs body(begin, end) over [0, count) cut into consecutive pieces of at
// least grain items, on at most threads threads (the caller's among them).
// Every piece must write only its own output, so the result is the same
// for any number of threads. betweenPieces, when given, runs on the
// caller's thread after each piece it takes (a busy cursor).
void ParallelPieces(int count, int grain, int threads, const std::function<void(int, int)>& body,
                    const std::function<void()>& betweenPieces = nullptr);

// Asks for huge pages under a buffer of several megabytes that is about to
// be filled once: most faults of its first touch go away. It is still freed
// as it was allocated.
void MemoryPreferHugePages(void* p, size_t n);
