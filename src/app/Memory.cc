#include "app/Memory.h"

#include <X11/Xlib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/App.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A number at the start of a file, UINT64_MAX when the file holds none
// (absent, or v2's "max").
uint64_t FileNumber(const std::string& path) {
  std::string text = FileText(path);
  if (text.empty() || text[0] < '0' || text[0] > '9') return UINT64_MAX;
  return strtoull(text.c_str(), nullptr, 10);
}

// Value after "key" in a "key: value kB" file, in bytes.
uint64_t KeyedKilobytes(const std::string& text, const char* key) {
  size_t at = 0;
  size_t keyLength = strlen(key);
  while ((at = text.find(key, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      unsigned long long kb = strtoull(text.c_str() + at + keyLength, nullptr, 10);
      return kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024;
    }
    at += keyLength;
  }
  return UINT64_MAX;
}

// Value of "key value" in a memory.stat text; 0 when absent.
uint64_t StatValue(const std::string& text, const char* key) {
  size_t at = 0;
  size_t keyLength = strlen(key);
  while ((at = text.find(key, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n')
      return strtoull(text.c_str() + at + keyLength, nullptr, 10);
    at += keyLength;
  }
  return 0;
}

struct CgroupMount {
  bool v2;
  std::string root;   // the part of the hierarchy mounted
  std::string point;  // where
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Mounts of the v2 hierarchy and of a v1 hierarchy with the memory
// controller. Fields: id parent dev root point options [tags] - type source
// super-options.
std::vector<CgroupMount> CgroupMounts(const std::string& mountinfo) {
  std::vector<CgroupMount> mounts;
  std::istringstream in(mountinfo);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = Words(line);
    auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || dash == w.end() || dash + 1 == w.end()) continue;
    const std::string& type = dash[1];
    bool memoryV1 = false;
    if (type == "cgroup" && w.end() - dash > 3) {
      std::istringstream opts(dash[3]);
      for (std::string o; std::getline(opts, o, ',');) memoryV1 = memoryV1 || o == "memory";
    }
    if (type == "cgroup2" || memoryV1) mounts.push_back({type == "cgroup2", w[3], w[4]});
  }
  return mounts;
}

// The least room that the limits from dir up to top leave.
uint64_t RoomUpFrom(std::string dir, const std::string& top, bool v2) {
  uint64_t room = UINT64_MAX;
  for (;;) {
    uint64_t limit = FileNumber(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    // v1 says "no limit" with the largest page-aligned long.
    if (limit != UINT64_MAX && limit < (UINT64_C(1) << 62)) {
      uint64_t used = FileNumber(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
      if (used == UINT64_MAX) used = 0;
      // Use counts the page cache, of which the kernel takes back the
      // inactive part before it refuses the group memory.
      uint64_t cache =
          StatValue(FileText(dir + "/memory.stat"), v2 ? "inactive_file " : "total_inactive_file ");
      used -= std::min(used, cache);
      room = std::min(room, limit > used ? limit - used : 0);
    }
    if (dir.size() <= top.size()) break;
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash < top.size()) break;
    dir.erase(slash);
  }
  return room;
}

// The X server's process when it shares this machine: a local socket gives
// its id (0 when it is not visible from here); TCP to the loopback address
// shares the machine without telling which process. False for a server
// elsewhere.
bool ServerOnThisMachine(Display* dpy, pid_t* pid) {
  *pid = 0;
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  int fd = ConnectionNumber(dpy);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return true;  // no telling: assume the worst
  if (peer.ss_family == AF_UNIX) {
    ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) *pid = credentials.pid;
    return true;
  }
  if (peer.ss_family == AF_INET) {
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&peer);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
  }
  return false;
}

// Bytes of the server's pixmap of the picture at the program's depth.
uint64_t ServerPixmapBytes(Display* dpy, int width, int height) {
  int depth = appGlobals.visualInfo.visual ? appGlobals.visualInfo.depth
                                           : DefaultDepth(dpy, DefaultScreen(dpy));
  int bits = 32, pad = 32, count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count)) {
    for (int i = 0; i < count; i++)
      if (formats[i].depth == depth) {
        bits = formats[i].bits_per_pixel;
        pad = formats[i].scanline_pad;
      }
    XFree(formats);
  }
  if (pad < 8) pad = 8;
  uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
  uint64_t row = (rowBits + static_cast<uint64_t>(pad) - 1) / static_cast<uint64_t>(pad) *
                 static_cast<uint64_t>(pad) / 8;
  return row * static_cast<uint64_t>(height);
}

std::string ProcText(pid_t pid, const char* file) {
  return FileText(pid ? "/proc/" + std::to_string(pid) + "/" + file
                      : std::string("/proc/self/") + file);
}

// The lines of a /proc/<pid>/cgroup text that place it for memory: v2's and
// v1's memory controller's.
std::string MemoryGroupsOf(const std::string& procCgroup) {
  std::string kept;
  std::istringstream in(procCgroup);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 3, "0::") == 0 || line.find(":memory:") != std::string::npos ||
        line.find(",memory:") != std::string::npos || line.find(":memory,") != std::string::npos)
      kept += line + "\n";
  return kept;
}

// Whether the server's pixmap fits in what the server process can have.
// Both our copy and the pixmap count against a group the two share.
bool ServerPixmapFits(pid_t server, uint64_t ours, uint64_t pixmap) {
  if (!server) return true;
  std::string serverGroups = ProcText(server, "cgroup");
  if (serverGroups.empty()) return true;  // not ours to see
  if (pixmap > MemoryAddressSpaceRoom(ProcText(server, "limits"), ProcText(server, "status")))
    return false;
  std::string mountinfo = FileText("/proc/self/mountinfo");
  uint64_t room = MemoryCgroupRoom(mountinfo, serverGroups);
  if (MemoryGroupsOf(serverGroups) == MemoryGroupsOf(ProcText(0, "cgroup")))
    return ours <= room && pixmap <= room - ours;
  return pixmap <= room;
}

}  // namespace

uint64_t MemoryMeminfoAvailable(const std::string& meminfo) {
  return KeyedKilobytes(meminfo, "MemAvailable:");
}

uint64_t MemoryCgroupRoom(const std::string& mountinfo, const std::string& procCgroup) {
  std::vector<CgroupMount> mounts = CgroupMounts(mountinfo);
  uint64_t room = UINT64_MAX;
  std::istringstream in(procCgroup);
  // Lines "id:controllers:path"; v2's has id 0 and no controllers.
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
    bool memory = false;
    std::istringstream names(controllers);
    for (std::string c; std::getline(names, c, ',');) memory = memory || c == "memory";
    if (!v2 && !memory) continue;
    for (const CgroupMount& m : mounts) {
      if (m.v2 != v2) continue;
      // A mount of part of the hierarchy shows the paths below its root.
      std::string below = path;
      if (m.root != "/" && below.compare(0, m.root.size(), m.root) == 0)
        below.erase(0, m.root.size());
      else if (m.root != "/")
        continue;
      std::string top = m.point;
      while (top.size() > 1 && top.back() == '/') top.pop_back();
      std::string dir = top + (below == "/" ? "" : below);
      room = std::min(room, RoomUpFrom(dir, top, v2));
    }
  }
  return room;
}

uint64_t MemoryAddressSpaceRoom(const std::string& limits, const std::string& status) {
  size_t at = limits.find("Max address space");
  if (at == std::string::npos) return UINT64_MAX;
  std::istringstream line(limits.substr(at + strlen("Max address space")));
  std::string soft;
  line >> soft;
  if (soft.empty() || soft[0] < '0' || soft[0] > '9') return UINT64_MAX;  // "unlimited"
  uint64_t cap = strtoull(soft.c_str(), nullptr, 10);
  uint64_t used = KeyedKilobytes(status, "VmSize:");
  if (used == UINT64_MAX) used = 0;
  return cap > used ? cap - used : 0;
}

uint64_t MemoryAvailableNow() {
  uint64_t room = MemoryMeminfoAvailable(FileText("/proc/meminfo"));
  room = std::min(
      room, MemoryCgroupRoom(FileText("/proc/self/mountinfo"), FileText("/proc/self/cgroup")));
  return std::min(room, MemoryAddressSpaceRoom(ProcText(0, "limits"), ProcText(0, "status")));
}

bool MemoryPictureFits(int width, int height, int bytesPerPixel) {
  if (width <= 0 || height <= 0) return true;
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  uint64_t ours = pixels * static_cast<uint64_t>(bytesPerPixel > 0 ? bytesPerPixel : 1);
  // Small pictures are not worth the look at the kernel's files.
  if (ours + pixels * 4 < (UINT64_C(4) << 20)) return true;
  if (ours > MemoryAvailableNow()) return false;
  Display* dpy = appGlobals.display;
  pid_t server = 0;
  if (!dpy || !ServerOnThisMachine(dpy, &server)) return true;
  // The pixmaps come out of the same machine's memory: two of them, as a
  // canvas keeps the pixmap it was made from beside a picture of its own.
  uint64_t pixmap = ServerPixmapBytes(dpy, width, height);
  pixmap = pixmap > UINT64_MAX / 2 ? UINT64_MAX : 2 * pixmap;
  uint64_t machine = MemoryMeminfoAvailable(FileText("/proc/meminfo"));
  if (ours > machine || pixmap > machine - ours) return false;
  return ServerPixmapFits(server, ours, pixmap);
}
