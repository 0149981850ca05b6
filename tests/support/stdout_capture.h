#pragma once
// Sends this process's standard output (or standard error) to a file for the capture's life, for
// code that prints straight to it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace wexl::testing {

class StdoutCapture {
 public:
  // `stream` is STDOUT_FILENO or STDERR_FILENO.
  explicit StdoutCapture(int stream = STDOUT_FILENO) : stream_(stream), saved_(::dup(stream)) {
    flush();
    int fd = ::open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, stream_);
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
  void flush() { std::fflush(stream_ == STDERR_FILENO ? stderr : stdout); }
  void restore() {
    if (saved_ < 0) return;
    flush();
    ::dup2(saved_, stream_);
    ::close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  int stream_;
  int saved_;
};

}  // namespace wexl::testing
