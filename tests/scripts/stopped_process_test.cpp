// A stopped process is gone only once no thread of it is left: its main thread having ended
// (a zombie by the look of /proc/<pid>/stat) leaves the others holding its descriptors, a
// listening socket among them, so a daemon started next in the same home would meet it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

// The state letter of the process's main thread, or 0 when there is none.
char main_thread_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// The program serving `socket` whose main thread ends first; it ends once `input` is closed.
struct ThreadOutlivesMain {
  explicit ThreadOutlivesMain(const std::string& socket) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    input = fds[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::vector<std::string> argv{THREAD_OUTLIVES_MAIN, socket};
    std::vector<char*> args = testing::c_strings(argv);
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
  }
  ~ThreadOutlivesMain() {
    end_input();
    if (pid > 0) testing::terminate_process(pid);
  }
  void end_input() {
    if (input >= 0) ::close(input);
    input = -1;
  }

  pid_t pid = -1;
  int input = -1;
};

TEST(StoppedProcess, IsGoneOnlyOnceItsLastThreadHasEnded) {
  testing::TempDir dir;
  const std::string socket = (dir.path() / "s.sock").string();
  ThreadOutlivesMain process(socket);
  ASSERT_GT(process.pid, 0);
  ASSERT_TRUE(testing::eventually([&] {
    return main_thread_state(process.pid) == 'Z' && testing::socket_answers(socket);
  })) << "state "
      << main_thread_state(process.pid);

  // Its main thread has ended, but the process still holds its socket: not gone, and a wait
  // for it (one look) is not over.
  EXPECT_FALSE(testing::process_ended(process.pid));
  EXPECT_FALSE(testing::wait_for_exit(process.pid, 0));
  EXPECT_TRUE(testing::socket_answers(socket));

  // Once its last thread ends it is gone, collected or not, and holds nothing any more.
  process.end_input();
  ASSERT_TRUE(testing::eventually([&] { return testing::process_ended(process.pid); }));
  EXPECT_FALSE(testing::socket_answers(socket));
  int status = -1;
  ASSERT_TRUE(testing::wait_for_exit(process.pid, 60000, &status));
  process.pid = -1;  // collected: the id may be another process's from now on
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace wexl
