// A real tmpfs of a few pages, mounted in a mount namespace of this test
// process alone (nothing outlives it), that can be filled up to the last
// byte or to a given number of bytes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

struct FullDisk {
  explicit FullDisk(const char* size = "size=256k") {
    char tmpl[] = "/tmp/dorvfullXXXXXX";
    if (!mkdtemp(tmpl)) return;
    path = tmpl;
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("dorvfull", path.c_str(), "tmpfs", 0, size) != 0) {
      why = strerror(errno);
      rmdir(path.c_str());
      path.clear();
      return;
    }
    mounted = true;
  }
  ~FullDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
    if (!path.empty()) rmdir(path.c_str());
  }
  bool ok() const { return mounted; }
  // Writes until the filesystem refuses with ENOSPC.
  bool Fill() {
    int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    ssize_t n;
    while ((n = write(fd, block, sizeof block)) > 0) {
    }
    int e = errno;
    // The last partial page too.
    while (write(fd, block, 1) == 1) {
    }
    close(fd);
    return n < 0 && e == ENOSPC;
  }
  // Fills the disk, then gives `bytes` back.
  bool Leave(off_t bytes) {
    if (!Fill()) return false;
    const std::string filler = path + "/filler";
    struct stat st;
    if (stat(filler.c_str(), &st) != 0 || st.st_size < bytes) return false;
    return truncate(filler.c_str(), st.st_size - bytes) == 0;
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string path, why;
  bool mounted = false;
};

