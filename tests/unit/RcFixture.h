// A private world for rc tests: its own TMPDIR, home rc directory and current
// directory, all under one mkdtemp directory, restored and removed
// afterwards. HOME points at a decoy the program must never read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"

namespace rctest {

// Keeps an unset variable apart from an empty one. The value is copied because a later setenv may
// invalidate the pointer getenv returned.
inline std::optional<std::string> GetEnv(const char* name) {
  const char* v = getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// A variable that was not set before is removed again rather than left as an empty string.
inline void RestoreEnv(const char* name, const std::optional<std::string>& v) {
  if (v)
    setenv(name, v->c_str(), 1);
  else
    unsetenv(name);
}

// Replaces any earlier content. The stream closes on return, so a parser called next sees the
// whole text. A relative path lands in the fixture's current directory, work_.
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Directory order is unspecified, so the names are sorted to let two listings be compared
// directly.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> SolidNames(const RcContents* rc) {
  std::vector<std::string> names;
  for (int i = 0; i < rc->solidCount; i++) names.push_back(rc->solidNames[i]);
  return names;
}

// Environment, current directory and appSettings belong to the whole process, so tests using this
// fixture must not run at the same time in one process.
class RcWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/dorvrcXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    tmp_ = root_ + "/tmp";
    home_ = root_ + "/home";
    work_ = root_ + "/work";
    decoy_ = root_ + "/decoy";
    for (auto* d : {&tmp_, &home_, &work_, &decoy_}) std::filesystem::create_directory(*d);
    oldTmp_ = GetEnv("TMPDIR");
    oldHome_ = GetEnv("HOME");
    oldCwd_ = std::filesystem::current_path();
    oldRcFile_ = appSettings.rcFile;
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("HOME", decoy_.c_str(), 1);
    std::filesystem::current_path(work_);
    appSettings.rcFile = nullptr;
    RcUseHomeDirectory(home_.c_str());
  }

  void TearDown() override {
    RcUseHomeDirectory(nullptr);
    appSettings.rcFile = oldRcFile_;
    // Leaves the private directory before it is removed below.
    std::filesystem::current_path(oldCwd_);
    RestoreEnv("TMPDIR", oldTmp_);
    RestoreEnv("HOME", oldHome_);
    // With an error code remove_all does not throw, so trouble in the cleanup does not fail a
    // test.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Parses text as an rc file; the result is owned by the fixture.
  RcContents* Parse(const std::string& text) {
    std::string path = root_ + "/parse.rc";
    WriteText(path, text);
    RcContents* rc = RcLoadFile(path.c_str());
    // Disposes of the previous result, so a pointer from an earlier Parse is dead after the next
    // one. A failed load stores null.
    parsed_.reset(rc);
    return rc;
  }

  std::string root_, tmp_, home_, work_, decoy_;

 private:
  // Records must go through RcDispose, not delete. The unique_ptr does not call this for null.
  struct Disposer {
    void operator()(RcContents* rc) const { RcDispose(rc); }
  };
  std::unique_ptr<RcContents, Disposer> parsed_;
  std::optional<std::string> oldTmp_, oldHome_;
  std::filesystem::path oldCwd_;
  String oldRcFile_ = nullptr;
};

}  // namespace rctest
