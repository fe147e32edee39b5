// How much memory a new picture may still take: the machine's, the control
// group's and the address space's, whichever is least.
#pragma once

#include <cstdint>
#include <string>

// Bytes this process can still have now; UINT64_MAX when nothing limits it.
uint64_t MemoryAvailableNow();

// True when a width x height picture of bytesPerPixel bytes, plus the X
// server's pixmap of it when the server runs on this machine, fits in
// MemoryAvailableNow().
bool MemoryPictureFits(int width, int height, int bytesPerPixel);

// The parts, from the texts of the kernel's files, so they can be tried on
// files of one's own.
// "MemAvailable" of /proc/meminfo in bytes; UINT64_MAX when absent.
uint64_t MemoryMeminfoAvailable(const std::string& meminfo);
// Room left by the memory limits of the control group and of every group
// above it, v1 (memory.limit_in_bytes less memory.usage_in_bytes) or v2
// (memory.max less memory.current), found through /proc/self/mountinfo and
// /proc/self/cgroup texts; UINT64_MAX when no group limits memory.
uint64_t MemoryCgroupRoom(const std::string& mountinfo, const std::string& procCgroup);
// RLIMIT_AS less the address space in use; UINT64_MAX when unlimited.
uint64_t MemoryAddressSpaceRoom();
