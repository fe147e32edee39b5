// Work that splits into independent pieces, on a few threads; the busy
// hook that long loops call; and memory advice for the big buffers such
// work fills.
#pragma once

#include <cstddef>
#include <functional>

// Runs body(begin, end) over [0, count) cut into consecutive pieces of at
// least grain items, on at most threads threads (the caller's among them).
// Every piece must write only its own output, so the result is the same
// for any number of threads. betweenPieces, when given, runs on the
// caller's thread after each piece it takes (a busy cursor). The workers
// are started once and wait between calls; a call made while they are
// busy (from a worker, or from a second thread) runs on its own thread.
void ParallelPieces(int count, int grain, int threads, const std::function<void(int, int)>& body,
                    const std::function<void()>& betweenPieces = nullptr);

// Threads worth using for a pass over `bytes` bytes of memory: one more
// per slice of memory that a thread covers in about the time it takes to
// wake it, up to the machine's cores and `limit`.
int ParallelThreadsFor(size_t bytes, int limit);

// The step of the busy cursor that long loops of the filters and of the
// picture conversions call; the filter frame may point it elsewhere.
extern void (*filterBusyTick)();
// filterBusyTick(), except on a worker thread: only the thread that owns
// the display may talk to it.
void ParallelBusyTick();
// True on the pool's worker threads.
bool ParallelOnWorker();

// Asks for huge pages under a buffer of several megabytes that is about to
// be filled once: most faults of its first touch go away. It is still freed
// as it was allocated.
void MemoryPreferHugePages(void* p, size_t n);

// Faults in a fresh buffer of several megabytes on all threads, before a
// single thread fills it. Under a virtual machine that hands freed memory
// back to its host, each first touch of a page waits for the host: on one
// thread a big picture's pages cost several times its decoding.
void MemoryFaultIn(void* p, size_t n);
