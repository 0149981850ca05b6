#include "support/sshd_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <pwd.h>
#include <shadow.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

namespace wexl::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSsh = "/usr/bin/ssh";

void write_file(const stdfs::path& path, const std::string& content, mode_t mode) {
  wexl::testing::write_file(path, content);
  ::chmod(path.c_str(), mode);
}

int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool port_accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Holds an exclusive flock on the /etc directory, so that only one test program on this machine
// at a time adds the login user: `useradd` calls running side by side can leave the user with
// one uid and its home owned by another. Not on /etc/passwd: useradd replaces that file by
// renaming a new one over it, so a program that opens it afterwards would lock another file
// while an earlier one still holds the old. The directory stays the same across that rename,
// no lock file of ours is left behind, and useradd's own lock is a different one, so this one
// never keeps it waiting.
class UserDatabaseLock {
 public:
  UserDatabaseLock() : fd_(::open("/etc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~UserDatabaseLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserDatabaseLock(const UserDatabaseLock&) = delete;
  UserDatabaseLock& operator=(const UserDatabaseLock&) = delete;

 private:
  int fd_;
};

// Why the login user's home cannot serve it, when it cannot; as root, a home that is missing or
// belongs to someone else (a user removed and added again) is first given to the user.
std::string check_user_home(const passwd& pw, bool root) {
  struct stat st {};
  if (root) {
    if (::stat(pw.pw_dir, &st) != 0) {
      std::error_code ec;
      stdfs::create_directories(pw.pw_dir, ec);
      ::chmod(pw.pw_dir, 0755);
    }
    if (::stat(pw.pw_dir, &st) == 0 && (st.st_uid != pw.pw_uid || st.st_gid != pw.pw_gid)) {
      run_process({"chown", "-R", fmt::format("{}:{}", pw.pw_uid, pw.pw_gid), pw.pw_dir});
    }
  }
  if (::stat(pw.pw_dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fmt::format(
        "the test user '{}' has no home directory {}: run scripts/setup.sh tests as root, "
        "or create it owned by the user",
        pw.pw_name, pw.pw_dir);
  }
  if (st.st_uid != pw.pw_uid) {
    return fmt::format(
        "the home {} of the test user '{}' (uid {}) belongs to uid {}: run scripts/setup.sh tests "
        "as root, or `chown -R {}: {}`",
        pw.pw_dir, pw.pw_name, pw.pw_uid, st.st_uid, pw.pw_name, pw.pw_dir);
  }
  return {};
}

// The login user, ready to log in with a key; made once, under a machine-wide lock, when it is
// missing and we are root. Sets `broken` where the user exists but cannot serve and no test can
// pass until someone mends it.
std::string ensure_user(passwd& out, bool& broken) {
  bool root = ::geteuid() == 0;
  std::optional<UserDatabaseLock> lock;
  if (root) lock.emplace();
  passwd* pw = ::getpwnam(SshdFixture::kUser);
  if (!pw) {
    if (!root) {
      return fmt::format(
          "not root and no test user '{}' exists: run scripts/setup.sh tests as root",
          SshdFixture::kUser);
    }
    ProcessResult r = run_process(
        {"useradd", "--create-home", "--shell", "/bin/sh", "--password", "*", SshdFixture::kUser},
        60000);
    pw = ::getpwnam(SshdFixture::kUser);
    if (!pw) return "useradd failed: " + r.output;
  } else if (!root && ::getuid() != pw->pw_uid) {
    return "not root: sshd can only log in as the user that runs it";
  }
  if (root) {
    // sshd without PAM refuses a locked account ("!" password); make it key-only instead.
    if (spwd* sp = ::getspnam(SshdFixture::kUser); sp && sp->sp_pwdp && sp->sp_pwdp[0] == '!') {
      run_process({"usermod", "--password", "*", SshdFixture::kUser});
    }
  }
  out = *pw;
  if (auto reason = check_user_home(out, root); !reason.empty()) {
    broken = true;
    return reason;
  }
  return {};
}

}  // namespace

SshdFixture::SshdFixture() { skip_reason_ = start(); }

SshdFixture::~SshdFixture() {
  kill_remote_tmux();
  stop_sshd();
  sweeper_.reset();
}

std::string SshdFixture::start() {
  if (::access(kSshd, X_OK) != 0) return "openssh-server is not installed (no /usr/sbin/sshd)";
  if (::access(kSsh, X_OK) != 0) return "openssh-client is not installed (no /usr/bin/ssh)";
  passwd pw{};
  if (auto reason = ensure_user(pw, broken_); !reason.empty()) return reason;
  user_home_ = pw.pw_dir;
  user_uid_ = pw.pw_uid;
  sweeper_ = std::make_unique<DescendantSweeper>();
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);  // sshd's privilege separation directory

  const stdfs::path& d = dir_.path();
  ::chmod(d.c_str(), 0755);  // the login user reads authorized_keys and uses tmux/ below
  stdfs::create_directories(bin_dir());
  stdfs::create_directories(control_dir());
  stdfs::create_directories(d / "tmux");
  ::chown((d / "tmux").c_str(), pw.pw_uid, pw.pw_gid);
  ::chmod((d / "tmux").c_str(), 0700);

  // The tools the remote scripts use, without tmux, for the server's second address.
  stdfs::create_directories(d / "notmux");
  for (const char* tool :
       {"sh", "env", "awk", "mktemp", "printf", "sleep", "rm", "mkdir", "chmod", "cat", "id"}) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
      if (::access((std::string(dir) + tool).c_str(), X_OK) == 0) {
        stdfs::create_symlink(std::string(dir) + tool, d / "notmux" / tool);
        break;
      }
    }
  }

  for (const char* key : {"host_key", "client_key"}) {
    auto r = run_process({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "wexl-test", "-f",
                          (d / key).string()});
    if (!r.exited_zero()) return "ssh-keygen failed: " + r.output;
  }
  write_file(d / "authorized_keys", read_file(d / "client_key.pub"), 0644);

  for (int attempt = 0; attempt < 3 && sshd_pid_ < 0; ++attempt) {
    port_ = free_loopback_port();
    if (port_ == 0) return "no free loopback port";
    write_file(
        d / "sshd_config",
        fmt::format("Port {port}\n"
                    "ListenAddress 127.0.0.1\n"
                    "ListenAddress 127.0.0.2\n"
                    "HostKey {dir}/host_key\n"
                    "PidFile none\n"
                    "AuthorizedKeysFile {dir}/authorized_keys\n"
                    "StrictModes no\n"
                    "UsePAM no\n"
                    "PubkeyAuthentication yes\n"
                    "PasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\n"
                    "AllowUsers {user}\n"
                    "PermitTTY yes\n"
                    "MaxSessions 64\n"
                    "MaxStartups 64\n"
                    "LogLevel ERROR\n"
                    // sshd obeys only the first SetEnv line that applies.
                    "Match LocalAddress 127.0.0.2\n"
                    "  SetEnv TMUX_TMPDIR={dir}/tmux PATH={dir}/notmux\n"
                    "Match all\n"
                    "  SetEnv TMUX_TMPDIR={dir}/tmux\n",
                    fmt::arg("port", port_), fmt::arg("dir", d.string()), fmt::arg("user", kUser)),
        0644);
    // The child only execs: what it needs is made before the fork (see c_strings).
    const std::string log_path = (d / "sshd.log").string();
    const std::string config = (d / "sshd_config").string();
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
      int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool up = wait_until(
        [&] {
          int status;
          if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
          }
          return port_accepts(port_);
        },
        60000);  // generous: key exchange set-up is slow on a loaded machine
    if (pid > 0 && up) {
      sshd_pid_ = pid;
    } else if (pid > 0) {
      terminate_process(pid);
    }
  }
  if (sshd_pid_ < 0) {
    return fmt::format("sshd did not accept connections on 127.0.0.1:{} within 60 s: {}", port_,
                       sshd_log());
  }

  std::string host_pub = read_file(d / "host_key.pub");
  write_file(d / "known_hosts", std::string(kAlias) + " " + host_pub, 0644);
  write_file(d / "ssh_config",
             fmt::format("Host {alias}-notmux\n"
                         "  HostName 127.0.0.2\n"
                         "Host {alias} {alias}-*\n"
                         "  HostName 127.0.0.1\n"
                         "  Port {port}\n"
                         "  User {user}\n"
                         "  IdentityFile {dir}/client_key\n"
                         "  IdentitiesOnly yes\n"
                         "  HostKeyAlias {alias}\n"
                         "  UserKnownHostsFile {dir}/known_hosts\n"
                         "  GlobalKnownHostsFile /dev/null\n"
                         "  StrictHostKeyChecking yes\n"
                         "  LogLevel ERROR\n",
                         fmt::arg("alias", kAlias), fmt::arg("port", port_),
                         fmt::arg("user", kUser), fmt::arg("dir", d.string())),
             0644);
  write_file(bin_dir() / "ssh",
             fmt::format("#!/bin/sh\nexec {} -F '{}' \"$@\"\n", kSsh, (d / "ssh_config").string()),
             0755);
  return {};
}

std::string SshdFixture::sshd_log() const { return read_file(dir_.path() / "sshd.log"); }

stdfs::path SshdFixture::remote_tmux_socket() const {
  return dir_.path() / "tmux" / fmt::format("tmux-{}", user_uid_) / "wexl";
}

std::optional<pid_t> SshdFixture::remote_tmux_pid() const {
  if (!stdfs::exists(remote_tmux_socket())) return std::nullopt;
  auto r = run_process(
      {"tmux", "-S", remote_tmux_socket().string(), "display-message", "-p", "#{pid}"}, 5000);
  if (!r.exited_zero()) return std::nullopt;
  try {
    return static_cast<pid_t>(std::stoi(r.output));
  } catch (...) {
    return std::nullopt;
  }
}

void SshdFixture::kill_remote_tmux() {
  auto pid = remote_tmux_pid();
  if (!pid) return;
  terminate_process(*pid);
}

void SshdFixture::stop_sshd() {
  if (sshd_pid_ > 0) terminate_process(sshd_pid_);
  sshd_pid_ = -1;
}

}  // namespace wexl::testing
