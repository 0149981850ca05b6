#pragma once
// Reading the system's font configuration is a good part of the window's start, and the first
// text laid out waits for it. A thread reads it while the window system starts; the window joins
// it before its first text. Where there is no font configuration to read, nothing starts.

#include <thread>

namespace wexl::ui {

class FontWarmup {
 public:
  FontWarmup();
  ~FontWarmup() { wait(); }
  FontWarmup(const FontWarmup&) = delete;
  FontWarmup& operator=(const FontWarmup&) = delete;

  // Returns once the configuration is read; at once after the first call.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace wexl::ui
