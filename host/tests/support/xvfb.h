// A private X server for tests that open real windows: starts Xvfb on a free display, points
// DISPLAY at it, and stops it again.
#pragma once

#include <sys/types.h>

#include <string>

namespace talvenor::testing {

class Xvfb {
 public:
  static constexpr int kScreenWidth = 1920;
  static constexpr int kScreenHeight = 1080;

  Xvfb();  // starts the server and sets DISPLAY; aborts the test program when it cannot
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A fresh temporary folder, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace talvenor::testing
