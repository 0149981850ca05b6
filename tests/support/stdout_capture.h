#pragma once
// Sends this process's standard output to a file for the capture's life, for code that prints
// straight to it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace wexl::testing {

class StdoutCapture {
 public:
  StdoutCapture() : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    int fd = ::open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutCapture() { restore(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything printed so far; output goes back to where it went before.
  std::string text() {
    restore();
    return read_file(dir_.path() / "out");
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  int saved_;
};

}  // namespace wexl::testing
