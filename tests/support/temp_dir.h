#pragma once
// A private temporary directory for one test, removed with everything in it at the end, after
// every process whose WEXL_HOME it is has been stopped. Its name starts with the mark of this
// build's test run, which the check after the suite looks for.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wexl::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to a file below the directory, creating parent folders.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// "wexl-test-<run mark>-": the start of the name of every directory the tests of this run make
// (the run mark is WEXL_TEST_RUN, which every test program sets).
std::string test_dir_prefix();

// The processes (other than this one) whose WEXL_HOME is `home` or a directory below it; with
// `daemons_only`, only those running the daemon role.
std::vector<pid_t> processes_with_home(const std::filesystem::path& home, bool daemons_only);
// Kills each of them and waits until it is gone.
void stop_processes_with_home(const std::filesystem::path& home, bool daemons_only);

// The whole content of a file, or empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `content` as the whole file. The descriptor is closed on exec: a program the code under
// test starts meanwhile must not hold the file open for writing, or running the file (a stand-in
// script) fails with "Text file busy" for as long as that program lives.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace wexl::testing
