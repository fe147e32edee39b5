// How much memory a new picture may still take: the machine's, the control
// group's and the address space's, whichever is least.
#pragma once

#include <cstdint>
#include <string>

// Bytes this process can still have now; UINT64_MAX when nothing limits it.
uint64_t MemoryAvailableNow();

// True when a width x height picture of bytesPerPixel bytes fits in what
// this process can still have, and, when the X server runs on this machine,
// two of the server's pixmaps of it (a canvas's picture and the pixmap it was
// made from) fit beside it: in the machine's memory, in the server's own
// address-space limit and control group, and, when the two share a group, in
// that group together with our copy.
bool MemoryPictureFits(int width, int height, int bytesPerPixel);

// The parts, from the texts of the kernel's files, so they can be tried on
// files of one's own.
// "MemAvailable" of /proc/meminfo in bytes; UINT64_MAX when absent.
uint64_t MemoryMeminfoAvailable(const std::string& meminfo);
// Room left by the memory limits of the control group and of every group
// above it, v1 (memory.limit_in_bytes less memory.usage_in_bytes) or v2
// (memory.max less memory.current), where the inactive page cache of
// memory.stat counts as room; found through /proc/self/mountinfo and
// /proc/<pid>/cgroup texts; UINT64_MAX when no group limits memory.
uint64_t MemoryCgroupRoom(const std::string& mountinfo, const std::string& procCgroup);
// "Max address space" of a /proc/<pid>/limits text less the "VmSize" of its
// status text; UINT64_MAX when unlimited.
uint64_t MemoryAddressSpaceRoom(const std::string& limits, const std::string& status);
