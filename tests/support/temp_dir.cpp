#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "support/process_util.h"

#ifndef WEXL_TEST_RUN
#define WEXL_TEST_RUN "local"
#endif

namespace wexl::testing {
namespace {

// Notes which test made `dir`, so that the check after the suite can name the test behind a
// directory left over.
void record_maker(const std::filesystem::path& dir) {
#ifdef WEXL_TEST_DIR_LOG
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string line = dir.string() + "\t" +
                     (test ? std::string(test->test_suite_name()) + "." + test->name()
                           : std::string("(outside a test)")) +
                     "\n";
  int fd = ::open(WEXL_TEST_DIR_LOG, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One short write with O_APPEND: lines of tests running at once never interleave.
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
#else
  (void)dir;
#endif
}

}  // namespace

std::string test_dir_prefix() {
  const char* run = std::getenv("WEXL_TEST_RUN");  // set by the test programs' main
  return std::string("wexl-test-") + (run && *run ? run : WEXL_TEST_RUN "-local") + "-";
}

namespace {

// Whether `pid` runs the daemon role: its first argument is "daemon".
bool is_daemon(const std::string& pid) {
  std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
  std::string program, role;
  return std::getline(cmdline, program, '\0') && std::getline(cmdline, role, '\0') &&
         role == "daemon";
}

}  // namespace

std::vector<pid_t> processes_with_home(const std::filesystem::path& home, bool daemons_only) {
  std::vector<pid_t> found;
  const std::string wanted = "WEXL_HOME=" + home.string();
  const std::string below = wanted + "/";
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
    std::ifstream environ("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == wanted || variable.starts_with(below)) {
        if (!daemons_only || is_daemon(entry->d_name)) found.push_back(static_cast<pid_t>(pid));
        break;
      }
    }
  }
  ::closedir(proc);
  return found;
}

void stop_processes_with_home(const std::filesystem::path& home, bool daemons_only) {
  for (pid_t pid : processes_with_home(home, daemons_only)) {
    if (::kill(pid, SIGKILL) != 0) continue;
    wait_for_exit(pid, 5000);
  }
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (test_dir_prefix() + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  record_maker(path_);
}

TempDir::~TempDir() {
  // A daemon started on demand for this directory (by a client under test, say) would hold it
  // and outlive the test: it is stopped before the directory goes.
  stop_processes_with_home(path_, false);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative,
                                     const std::string& content) const {
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  write_file(file, content);
  return file;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  for (size_t done = 0; done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), path.string());
    }
    done += size_t(n);
  }
  ::close(fd);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace wexl::testing
