#include "daemon/store/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "daemon/store/instance_lock.h"
#include "daemon/store_test_util.h"
#include "daemon/sys/unique_fd.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::file_mode;
using testing::ScopedEnv;
using testing::TempDir;

// A listening (or, after close, dead) Unix socket bound at `path`.
UniqueFd bind_socket(const std::filesystem::path& path, bool listen_on_it) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  if (listen_on_it) {
    EXPECT_EQ(::listen(fd.get(), 4), 0);
  }
  return fd;
}

TEST(WexlPaths, FromRootJoinsTheFixedNames) {
  auto paths = WexlPaths::from_root("/state");
  EXPECT_EQ(paths.db_path, "/state/state.db");
  EXPECT_EQ(paths.socket_path, "/state/reviv.sock");
  EXPECT_EQ(paths.lock_path, "/state/reviv.lock");
  EXPECT_EQ(paths.ssh_dir, "/state/ssh");
  EXPECT_EQ(paths.secrets_path, "/state/secrets.json");
  EXPECT_EQ(paths.profiles_dir, "/state/profiles");
  EXPECT_EQ(WexlPaths::from_root("").db_path, "state.db");
}

TEST(WexlPaths, ResolveFromTheEnvironment) {
  {
    ScopedEnv home("WEXL_HOME", "/srv/wexl-state");
    EXPECT_EQ(WexlPaths::resolve()->root, "/srv/wexl-state");
  }
  {
    ScopedEnv wexl_home("WEXL_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(WexlPaths::resolve()->root, "/home/ada/.wexl");
  }
  {
    ScopedEnv wexl_home("WEXL_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    auto paths = WexlPaths::resolve();
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().message, "HOME environment variable not set");
    EXPECT_EQ(paths.error().code, std::errc::no_such_file_or_directory);
  }
}

// A daemon started on demand runs in "/": a relative state directory must already be absolute
// by then, or client and daemon would use two directories.
TEST(WexlPaths, RelativeStateDirectoryIsMadeAbsolute) {
  auto cwd = std::filesystem::current_path();
  {
    ScopedEnv home("WEXL_HOME", "rel/state");
    EXPECT_EQ(WexlPaths::resolve()->root, cwd / "rel/state");
  }
  {
    ScopedEnv wexl_home("WEXL_HOME", std::nullopt);
    ScopedEnv home("HOME", "");
    EXPECT_EQ(WexlPaths::resolve()->root, cwd / ".wexl");
  }
}

// An empty WEXL_HOME names no directory: it is refused as the caller's mistake, naming the
// variable, rather than taken as the working directory or failing later as an I/O error.
TEST(WexlPaths, EmptyStateDirectoryVariableIsRefused) {
  ScopedEnv home("WEXL_HOME", "");
  auto paths = WexlPaths::resolve();
  ASSERT_FALSE(paths);
  auto error = WexlPaths::resolve_error(paths.error(), true);
  EXPECT_EQ(error.code, ErrorCode::invalid_argument);
  EXPECT_FALSE(error.retryable);
  EXPECT_NE(error.message.find("WEXL_HOME"), std::string::npos) << error.message;
}

TEST(WexlPaths, EnsureDirsCreatesAndTightensModes) {
  TempDir dir;
  auto paths = WexlPaths::from_root(dir.path() / "a" / "state");
  ASSERT_TRUE(paths.ensure_dirs());
  for (const auto& d : {paths.root, paths.ssh_dir, paths.profiles_dir})
    EXPECT_EQ(file_mode(d), 0700u);
  std::filesystem::permissions(paths.root, std::filesystem::perms(0755));
  std::filesystem::permissions(paths.ssh_dir, std::filesystem::perms(0755));
  ASSERT_TRUE(paths.ensure_dirs());
  EXPECT_EQ(file_mode(paths.root), 0700u);
  EXPECT_EQ(file_mode(paths.ssh_dir), 0700u);
  // A file in the way of a directory is the system's error.
  auto blocked = WexlPaths::from_root(dir.write("file", "x"));
  EXPECT_FALSE(blocked.ensure_dirs());
}

TEST(DaemonLock, SecondHolderIsRefusedAndFileHoldsThePid) {
  TempDir dir;
  auto lock_path = dir.write("reviv.lock", "99999 stale\nmore\n");
  std::filesystem::permissions(lock_path, std::filesystem::perms(0644));
  auto first = DaemonLock::try_acquire(lock_path);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(file_mode(lock_path), 0600u);
  EXPECT_EQ(testing::read_file(lock_path), std::to_string(::getpid()) + "\n");

  // flock is bound to the open file description, so a second open in this process conflicts.
  auto second = DaemonLock::try_acquire(lock_path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code.value(), EWOULDBLOCK);
  EXPECT_EQ(testing::read_file(lock_path), std::to_string(::getpid()) + "\n");

  // The lock is not inherited by children: close-on-exec.
  EXPECT_TRUE(::fcntl(first->fd(), F_GETFD) & FD_CLOEXEC);

  first = std::unexpected(OsError{});  // releases the lock
  EXPECT_TRUE(DaemonLock::try_acquire(lock_path));
}

// Another process (a second daemon started at the same moment) fails at the lock.
TEST(DaemonLock, AnotherProcessIsRefused) {
  TempDir dir;
  auto lock_path = dir.path() / "reviv.lock";
  auto held = DaemonLock::try_acquire(lock_path);
  ASSERT_TRUE(held);
  pid_t child = ::fork();
  if (child == 0) {
    auto second = DaemonLock::try_acquire(lock_path);
    ::_exit(!second && second.error().code.value() == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::read_file(lock_path), std::to_string(::getpid()) + "\n");
}

TEST(StaleSocket, MissingPathIsFree) {
  TempDir dir;
  EXPECT_TRUE(paths::remove_stale_socket_if_dead(dir.path() / "reviv.sock"));
}

TEST(StaleSocket, DeadSocketIsRemoved) {
  TempDir dir;
  auto path = dir.path() / "reviv.sock";
  { auto fd = bind_socket(path, false); }  // bound, then closed: nobody listens
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_TRUE(paths::remove_stale_socket_if_dead(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST(StaleSocket, LiveSocketIsRefusedAndKept) {
  TempDir dir;
  auto path = dir.path() / "reviv.sock";
  auto fd = bind_socket(path, true);
  auto result = paths::remove_stale_socket_if_dead(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "reviv socket is already live");
  EXPECT_EQ(result.error().code, std::errc::address_in_use);
  EXPECT_TRUE(std::filesystem::is_socket(path));
}

TEST(StaleSocket, NonSocketEntriesAreLeftAlone) {
  TempDir dir;
  auto live = dir.path() / "live.sock";
  auto fd = bind_socket(live, true);
  auto file = dir.write("file.sock", "data");
  auto directory = dir.path() / "dir.sock";
  std::filesystem::create_directory(directory);
  auto link = dir.path() / "link.sock";
  std::filesystem::create_symlink(live, link);
  for (const auto& path : {file, directory, link}) {
    auto result = paths::remove_stale_socket_if_dead(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().code, std::errc::file_exists);
    EXPECT_EQ(result.error().message,
              "'" + path.string() + "' exists and is not a Unix socket; refusing to remove it");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  }
}

TEST(StaleSocket, PathTooLongForASocketIsAnErrorAndKept) {
  TempDir dir;
  auto deep = dir.path() / std::string(60, 'd') / std::string(60, 'e');
  std::filesystem::create_directories(deep.parent_path());
  // A socket cannot be bound at such a path; a regular file stands in after we make it a socket
  // by binding at a short alias and renaming it into place.
  auto short_path = dir.path() / "s.sock";
  { auto fd = bind_socket(short_path, false); }
  std::filesystem::rename(short_path, deep);
  auto result = paths::remove_stale_socket_if_dead(deep);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, std::errc::invalid_argument);
  EXPECT_TRUE(std::filesystem::is_socket(deep));
}

}  // namespace
}  // namespace wexl
