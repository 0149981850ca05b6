// The daemon role of the real `wexl` binary in a private WEXL_HOME: start on demand, the single
// instance, the socket file, and the answers to frames that cannot be served.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "client/client.h"
#include "client/daemon_start.h"
#include "daemon/state/state.h"  // the store, beside the wire types
#include "daemon/store/paths.h"
#include "daemon/sys/unique_fd.h"
#include "proto/text_bounds.h"
#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/raw_socket.h"
#include "support/skip.h"
#include "support/wexl_run.h"

namespace wexl {
namespace {

using testing::DaemonHome;
using testing::RawSocket;

const std::string kWexlBin = WEXL_BIN_PATH;

// lstat reports the entry at the path itself rather than what a link points to. 0 for a missing
// path fails S_ISSOCK and every mode check.
mode_t socket_mode(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

// A socket file that nobody listens on, as a crashed daemon leaves it.
void make_dead_socket(const std::filesystem::path& path) {
  // bind creates the socket file; closing it without listen leaves a file on which connects are
  // refused.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
}

uint32_t pong_pid(DaemonClient& client) {
  auto answer = client.call(request::Ping{});
  // 0 for a failed call or a non-pong answer. No daemon has pid 0, so a comparison with the
  // daemon's pid then fails.
  if (!answer) return 0;
  auto* pong = std::get_if<response_data::Pong>(&*answer);
  return pong ? pong->pid : 0;
}

// Folders whose name and directory are as long as their bounds allow and made of control
// bytes (six bytes each in JSON): each answer fits a frame line, but the list of 80 of them
// does not, and neither does a snapshot that holds them.
TEST(DaemonServer, AnAnswerOverTheFrameLineLimitIsAnErrorAndTheConnectionServesOn) {
  DaemonHome home;
  auto pid = home.start_daemon(kWexlBin);
  ASSERT_TRUE(pid);
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  for (int i = 0; i < 80; ++i) {
    // Distinct directories: a folder is found again by its place.
    std::string n = std::to_string(i);
    std::string name = n + std::string(kMaxNameBytes - n.size(), '\x01');
    // "/" plus the index plus fill makes exactly kMaxPathBytes bytes, whatever the number of
    // digits.
    std::string cwd = "/" + n + std::string(kMaxPathBytes - 1 - n.size(), '\x01');
    ASSERT_TRUE(client->call(request::FolderCreate{name, std::nullopt, cwd}));
  }
  // Only the "2." start and the end of the message are matched, so the exact fraction of a MiB in
  // the size may vary.
  auto over_limit = [](std::string_view op, std::string_view end) {
    return ::testing::AllOf(
        ::testing::StartsWith(fmt::format("the answer to {} would take 2.", op)),
        ::testing::EndsWith(fmt::format(" MiB, over the 2 MiB frame line limit{}", end)));
  };
  auto answer = client->call(request::FolderList{});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::invalid_argument);
  EXPECT_FALSE(answer.error().retryable);
  EXPECT_THAT(answer.error().message, over_limit("folder_list", "; the request itself succeeded"));
  // The failed list leaves the connection usable: a ping on it still returns this daemon's pid.
  EXPECT_EQ(pong_pid(*client), static_cast<uint32_t>(*pid));

  // A subscription gets the error in its snapshot's place and its connection reads requests.
  RawSocket raw(home.socket_path());
  // Sends one frame with schema version 1 and reads one answer. The optional is empty when the
  // send fails, no line comes within 30 s, or the line does not decode.
  auto round_trip = [&](uint64_t id, Request request) -> std::optional<ResponseFrame> {
    if (!raw.send(frame_line(RequestFrame{1, id, std::nullopt, std::move(request)}))) return {};
    auto line = raw.read_line(30000);
    if (!line) return {};
    auto decoded = client::decode_response_line(*line);
    if (!decoded) return {};
    return *std::move(decoded);
  };
  auto refused = round_trip(7, request::Subscribe{true, 0});
  ASSERT_TRUE(refused);
  // The refusal carries the subscription's own request id 7.
  EXPECT_EQ(refused->request_id, 7u);
  ASSERT_TRUE(refused->error);
  EXPECT_THAT(refused->error->message, over_limit("subscribe", ""));
  // A ping on the same raw connection is answered after the refused subscription.
  auto pong = round_trip(8, request::Ping{});
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->request_id, 8u);
  EXPECT_TRUE(pong->ok);
}

TEST(DaemonServer, ClientStartsDaemonOnDemandAndMakesRoundTrips) {
  DaemonHome home;
  auto paths = WexlPaths::from_root(home.root());
  // Precondition: no daemon answers yet, so any daemon found afterwards was started by this call.
  ASSERT_FALSE(testing::socket_answers(home.socket_path()));

  auto started = client::ensure_daemon_running(paths, kWexlBin);
  auto pid = home.pid_from_lock();
  // The pid is adopted before started is asserted, so the home still owns the daemon when the
  // assertion fails.
  if (pid) home.adopt(*pid);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(pid);

  EXPECT_TRUE(S_ISSOCK(socket_mode(home.socket_path())));
  // Only the owner may read and write the socket.
  EXPECT_EQ(socket_mode(home.socket_path()) & 0777, 0600);

  auto client = DaemonClient::connect_only(paths);
  ASSERT_TRUE(client) << client.error().message;
  auto first = client->round_trip(request::Ping{});
  ASSERT_TRUE(first) << first.error().message;
  // Request ids count from 1 on each client.
  EXPECT_EQ(first->request_id, 1u);
  ASSERT_TRUE(first->ok);
  auto pong = std::get<response_data::Pong>(*first->data);
  EXPECT_EQ(pong.pid, static_cast<uint32_t>(*pid));
  EXPECT_EQ(pong.schema_version, 1u);
  auto second = client->round_trip(request::SessionList{});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->request_id, 2u);
  EXPECT_EQ(second->data, ResponseData(response_data::Sessions{}));

  // With the daemon up, another start request starts nothing.
  auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(client::ensure_daemon_running(paths, kWexlBin));
  // Returning within 500 ms, with the same pid in the lock, shows that the second call started
  // nothing.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(home.pid_from_lock(), pid);
  EXPECT_EQ(pong_pid(*client), static_cast<uint32_t>(*pid));
}

TEST(DaemonServer, SecondDaemonIsRefusedAtTheLock) {
  DaemonHome home;
  auto pid = home.start_daemon(kWexlBin);
  ASSERT_TRUE(pid);
  struct stat before {};
  ASSERT_EQ(::lstat(home.socket_path().c_str(), &before), 0);

  // The second daemon is pointed at the same home, so it meets the first one's lock.
  testing::ScopedEnv env("WEXL_HOME", home.root().string());
  auto second = testing::run_process({kWexlBin, "daemon"}, 120000);
  ASSERT_TRUE(WIFEXITED(second.status)) << second.output;
  EXPECT_EQ(WEXITSTATUS(second.status), 1);
  // The refusal exits with status 1 and prints only the EWOULDBLOCK text as an Io error.
  EXPECT_EQ(second.output, std::string("error: [Io] ") + std::strerror(EWOULDBLOCK) + "\n");

  struct stat after {};
  ASSERT_EQ(::lstat(home.socket_path().c_str(), &after), 0);
  // The same inode shows the running daemon's socket file was neither removed nor recreated.
  EXPECT_EQ(before.st_ino, after.st_ino);
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  EXPECT_EQ(pong_pid(*client), static_cast<uint32_t>(*pid));
}

TEST(DaemonServer, StaleSocketIsReplacedAndAnythingElseRefused) {
  DaemonHome home;
  std::filesystem::create_directories(home.root());
  make_dead_socket(home.socket_path());
  ASSERT_FALSE(testing::socket_answers(home.socket_path()));
  ::chmod(home.socket_path().c_str(), 0777);

  auto pid = home.start_daemon(kWexlBin);
  ASSERT_TRUE(pid);
  EXPECT_EQ(socket_mode(home.socket_path()) & 0777, 0600);
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  EXPECT_EQ(pong_pid(*client), static_cast<uint32_t>(*pid));

  DaemonHome other;
  std::filesystem::create_directories(other.root());
  // A regular file at the socket path is not a stale socket: the daemon exits with 1 and leaves
  // the file in place.
  std::ofstream(other.socket_path()) << "not a socket";
  testing::ScopedEnv env("WEXL_HOME", other.root().string());
  auto refused = testing::run_process({kWexlBin, "daemon"}, 120000);
  ASSERT_TRUE(WIFEXITED(refused.status)) << refused.output;
  EXPECT_EQ(WEXITSTATUS(refused.status), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(other.socket_path()));
}

TEST(DaemonServer, ConnectionsFromAnotherUserAreClosed) {
  if (::geteuid() != 0) WEXL_SKIP() << "needs root to connect as another user";
  DaemonHome home;
  ASSERT_TRUE(home.start_daemon(kWexlBin));
  // Open the directory and socket to everybody, so only the peer check stands in the way.
  ::chmod(home.root().c_str(), 0755);
  ::chmod(home.socket_path().c_str(), 0777);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    RawSocket socket(home.socket_path());
    if (!socket.valid()) ::_exit(2);
    socket.send("{\"schema_version\":1,\"request_id\":1,\"request\":{\"op\":\"ping\"}}\n");
    auto line = socket.read_line(3000);
    ::_exit(line ? 1 : (socket.closed_by_peer(1000) ? 0 : 4));
  }
  int status = 0;
  ASSERT_TRUE(testing::wait_for_exit(child, 10000, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: no connect, 3: no setuid, 4: left open";

  // After refusing the other user, the daemon still answers its owner.
  RawSocket own(home.socket_path());
  own.send("{\"schema_version\":1,\"request_id\":1,\"request\":{\"op\":\"ping\"}}\n");
  EXPECT_TRUE(own.read_line());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count_of(const std::string& text, std::string_view needle) {
  size_t count = 0;
  // The search restarts one byte after each match, so overlapping occurrences are counted too.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

SessionSummary local_session(std::string id, SessionLifecycle lifecycle) {
  SessionSummary s;
  // The id is dereferenced unchecked, so only well-formed ids may be passed.
  s.id = *SessionId::parse(id);
  s.title = "left over";
  s.target_id = local_host_id();
  s.cwd = "/tmp";
  s.compute_account_alias = "local:this-mac";
  s.kind = session_kind::Shell{};
  s.lifecycle = std::move(lifecycle);
  return s;
}

TEST(DaemonServer, SessionsLeftRunningByAPreviousDaemonAreMarkedExited) {
  DaemonHome home;
  std::filesystem::create_directories(home.root());
  {
    // The writer is scoped so the database is closed before the daemon opens it.
    auto db = DaemonDb::open_writer(home.root() / "state.db");
    ASSERT_TRUE(db);
    for (auto id : {"ses_left_1", "ses_left_2", "ses_left_3"}) {
      // Three sessions stored as running and one as exited; count=3 in the log shows that only the
      // running ones are marked.
      ASSERT_TRUE(db->commit_session_with_event(local_session(id, session_lifecycle::Running{}),
                                                std::nullopt));
    }
    ASSERT_TRUE(db->commit_session_with_event(
        local_session("ses_done", session_lifecycle::Exited{0}), std::nullopt));
  }
  auto log = home.root() / "daemon.log";
  ASSERT_TRUE(home.start_daemon(kWexlBin, {.stderr_path = log, .env = {"WEXL_LOG=info"}}));
  EXPECT_EQ(count_of(read_text(log), "marked orphaned local sessions as exited (count=3)"), 1u)
      << read_text(log);

  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  auto sessions = client->call(request::SessionList{});
  ASSERT_TRUE(sessions);
  // Every session, including the one already stored as exited, now lists as exited.
  for (const auto& session : std::get<response_data::Sessions>(*sessions).value) {
    EXPECT_TRUE(std::holds_alternative<session_lifecycle::Exited>(session.lifecycle))
        << session.id.str();
  }

  // A second start on the same state repairs nothing and says nothing about it.
  home.stop_all();
  // A separate log for the second start, so the first start's line is not counted again.
  auto again = home.root() / "again.log";
  ASSERT_TRUE(home.start_daemon(kWexlBin, {.stderr_path = again, .env = {"WEXL_LOG=info"}}));
  EXPECT_EQ(count_of(read_text(again), "marked orphaned"), 0u) << read_text(again);
}

// The soft and hard limits on open files of a running process, from /proc.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/limits", pid));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Max open files")) continue;
    std::istringstream fields(line.substr(std::string_view("Max open files").size()));
    std::string soft, hard;
    // The columns after the label are the soft limit, then the hard limit. The pair is empty when
    // no such line exists.
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

TEST(DaemonServer, RaisesItsSoftDescriptorLimitToTheHardOne) {
  DaemonHome home;
  // Started with soft 256 and hard 4096; the check expects both to read 4096.
  auto pid = home.start_daemon(kWexlBin, {.max_open_files = 4096, .soft_open_files = 256});
  ASSERT_TRUE(pid);
  using Limits = std::pair<std::string, std::string>;
  EXPECT_EQ(open_file_limits(*pid), Limits("4096", "4096"));
}

// With descriptors used up every connection still gets an answer to its request, a pong or a
// retryable refusal, never a close without one; the log says so at most once a second; and
// the daemon serves again once the clients are gone.
TEST(DaemonServer, OutOfDescriptorsEveryRequestIsAnsweredAndTheDaemonRecovers) {
  DaemonHome home;
  auto log = home.root() / "daemon.log";
  // A limit of 32 descriptors is exceeded by 60 clients that hold two descriptors each in the
  // daemon.
  ASSERT_TRUE(home.start_daemon(kWexlBin, {.stderr_path = log, .max_open_files = 32}));
  auto began = std::chrono::steady_clock::now();

  // Every served connection holds two descriptors in the daemon and stays open here.
  constexpr int kClients = 60;
  std::vector<std::unique_ptr<RawSocket>> sockets;
  // Every client connects and sends before any answer is read, so all connections are held open
  // together.
  for (int i = 0; i < kClients; ++i) {
    sockets.push_back(std::make_unique<RawSocket>(home.socket_path()));
    ASSERT_TRUE(sockets.back()->valid());
    sockets.back()->send(fmt::format(
        "{{\"schema_version\":1,\"request_id\":{},\"request\":{{\"op\":\"ping\"}}}}\n", i + 1));
  }
  size_t pongs = 0;
  size_t refusals = 0;
  for (int i = 0; i < kClients; ++i) {
    auto line = sockets[i]->read_line(120000);
    ASSERT_TRUE(line) << "client " << i << " got no answer";
    auto answer = client::decode_response_line(*line);
    ASSERT_TRUE(answer) << *line;
    // Each answer must carry its own client's request id i + 1.
    ASSERT_TRUE(client::reply_matches(*answer, i + 1)) << *line;
    if (answer->ok) {
      ++pongs;
      continue;
    }
    ++refusals;
    ASSERT_TRUE(answer->error) << *line;
    EXPECT_EQ(answer->error->code, ErrorCode::io);
    EXPECT_TRUE(answer->error->retryable);
    EXPECT_NE(answer->error->message.find("no file descriptor left"), std::string::npos) << *line;
  }
  EXPECT_GE(pongs, 1u);
  EXPECT_GE(refusals, 1u);

  // Destroying the sockets closes every client connection, which frees the daemon's descriptors.
  sockets.clear();
  // A fresh connection each try, with a 500 ms read, for up to 10 s.
  bool served = testing::wait_until(
      [&] {
        RawSocket socket(home.socket_path());
        socket.send("{\"schema_version\":1,\"request_id\":1,\"request\":{\"op\":\"ping\"}}\n");
        auto line = socket.read_line(500);
        return line && line->find("\"ok\":true") != std::string::npos;
      },
      10000);
  EXPECT_TRUE(served);

  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
          .count();
  std::string text = read_text(log);
  size_t errors = count_of(text, "accept error on reviv.sock: ");
  // At most one logged accept error per elapsed second, plus one. For example, a run of 4 s allows
  // 5 lines.
  EXPECT_LE(errors, static_cast<size_t>(seconds) + 1) << text;
}

// The temporary copies of the secrets file in `dir`.
std::vector<std::string> secret_temporaries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("secrets.json.tmp.")) names.push_back(name);
  }
  // Sorted, so the comparison does not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Waits up to `timeout_ms` for an entry whose name starts with `prefix` to be created in the
// directory `inotify_fd` watches; true when one was.
bool wait_for_created(int inotify_fd, std::string_view prefix, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Aligned so that the buffer's bytes can be read as inotify_event headers.
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{inotify_fd, POLLIN, 0};
    // A 100 ms poll bounds each wait so that the deadline is checked again; timeouts and poll
    // errors just loop.
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
    // Events vary in length: a header followed by len bytes of padded name. A failed read gives n
    // < 0 and skips the loop.
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      // Events with len 0 carry no name and never match.
      if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

TEST(DaemonServer, LeftoverSecretTemporariesAreRemovedAtStart) {
  DaemonHome home;
  std::filesystem::create_directories(home.root());
  auto outside = home.root() / "outside.txt";
  std::ofstream(outside) << "not ours to remove";
  std::ofstream(home.root() / "secrets.json.tmp.4242") << "{\"A\":\"leaked secret\"}";
  std::ofstream(home.root() / "secrets.json.tmp.1") << "{\"B\":\"another\"}";
  std::filesystem::create_symlink(outside, home.root() / "secrets.json.tmp.77");
  std::ofstream(home.root() / "secrets.json.tmp.notes") << "no pid: someone else's file";
  std::filesystem::create_directory(home.root() / "secrets.json.tmp.9");

  ASSERT_TRUE(home.start_daemon(kWexlBin));
  EXPECT_EQ(secret_temporaries(home.root()),
            (std::vector<std::string>{"secrets.json.tmp.9", "secrets.json.tmp.notes"}));
  EXPECT_EQ(read_text(outside), "not ours to remove") << "a link is removed, not followed";
}

// Daemons killed in the middle of bursts of `env set`: whatever a crash leaves, the next start
// clears, and every set that was answered is still there.
TEST(DaemonServer, CrashesDuringEnvSetBurstsLeaveNoSecretTemporaries) {
  DaemonHome home;
  auto paths = WexlPaths::from_root(home.root());
  std::set<std::string> answered;
  std::mutex answered_mutex;
  size_t crashes_that_left_one = 0;
  std::filesystem::create_directories(home.root());
  // One nonblocking watch for created entries in the home, kept across all five cycles.
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(watch.valid());
  ASSERT_GE(::inotify_add_watch(watch.get(), home.root().c_str(), IN_CREATE), 0);
  for (int cycle = 0; cycle < 5; ++cycle) {
    auto pid = home.start_daemon(kWexlBin);
    ASSERT_TRUE(pid);
    // Each start begins with no temporaries, whatever the previous kill left.
    EXPECT_TRUE(secret_temporaries(home.root()).empty()) << "cycle " << cycle;

    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        auto client = DaemonClient::connect_only(paths);
        for (int i = 0; client && !stop; ++i) {
          std::string name = fmt::format("SECRET_{}_{}_{}", cycle, w, i);
          // Each value is 4096 bytes, and a name is recorded only after the daemon has answered
          // its set.
          auto set = client->call(request::EnvSet{name, std::string(4096, 'v')});
          // A failed call, as when the daemon is killed, ends that writer.
          if (!set) return;
          std::lock_guard lock(answered_mutex);
          answered.insert(name);
          ++done;
        }
      });
    }
    // The kill lands as soon as the next temporary copy appears, inside the replacement.
    testing::wait_until([&] { return done >= 10; }, 20000);
    wait_for_created(watch.get(), "secrets.json.tmp.", 10000);
    ::kill(*pid, SIGKILL);
    // Set after the kill, so writers that are between calls stop; calls already under way fail and
    // return.
    stop = true;
    for (auto& writer : writers) writer.join();
    ASSERT_TRUE(testing::wait_for_exit(*pid, 10000));
    // Counted only for the printed figure and not asserted, since a kill need not land inside a
    // replacement.
    if (!secret_temporaries(home.root()).empty()) ++crashes_that_left_one;
  }
  ASSERT_TRUE(home.start_daemon(kWexlBin));
  EXPECT_TRUE(secret_temporaries(home.root()).empty());
  auto client = DaemonClient::connect_only(paths);
  ASSERT_TRUE(client);
  auto listed = client->call(request::EnvList{});
  ASSERT_TRUE(listed);
  std::set<std::string> present;
  for (const auto& var : std::get<response_data::EnvVars>(*listed).value) {
    if (var.value_present) present.insert(var.name);
  }
  // Every set that was answered before a kill is listed with a value after the final start.
  for (const auto& name : answered) EXPECT_TRUE(present.contains(name)) << name;
  std::printf("crashes that left a temporary secrets file: %zu of 5\n", crashes_that_left_one);
}

// A state directory that another user owns could have its files replaced by that user: the
// daemon and the client both refuse it, naming the directory and its owner, and touch nothing.
TEST(DaemonServer, StateDirectoryOfAnotherUserIsRefused) {
  DaemonHome home;
  std::filesystem::path foreign = home.root() / "foreign";
  std::string owner;
  // As root, a 0755 directory owned by uid 65534 is made. Otherwise "/" is used, whose owner is
  // uid 0.
  if (::geteuid() == 0) {
    std::filesystem::create_directories(foreign);
    ASSERT_EQ(::chmod(foreign.c_str(), 0755), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    owner = "uid 65534";
  } else {
    foreign = "/";
    owner = "(uid 0)";
  }
  for (auto args :
       {std::vector<std::string>{"daemon"}, std::vector<std::string>{"session", "ls"}}) {
    // Both the daemon and a client command are run against the foreign directory.
    auto run = testing::run_wexl(args, {{"WEXL_HOME", foreign.string()}, {"WEXL_LOG", "off"}});
    SCOPED_TRACE(args.front());
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("state directory " + foreign.string() + " is owned by "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(owner), std::string::npos) << run.err;
  }
  if (::geteuid() == 0) {
    struct stat st {};
    ASSERT_EQ(::stat(foreign.c_str(), &st), 0);
    // Unchanged mode and contents show that nothing was created or changed there.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(foreign));
  }
}

// Frame-level answers, all against one daemon.
class DaemonFrames : public ::testing::Test {
 protected:
  // One daemon serves every DaemonFrames test. pid_ stays empty when the start fails, and SetUp
  // then fails each test with that message.
  static void SetUpTestSuite() {
    home_ = new DaemonHome();
    pid_ = home_->start_daemon(kWexlBin);
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(pid_) << "the daemon did not start"; }

  // Exact expected bytes: answers are compared as whole strings, so field order matters.
  static std::string error_line(uint64_t id, std::string_view message) {
    return fmt::format(
        "{{\"schema_version\":1,\"request_id\":{},\"ok\":false,\"error\":{{\"code\":"
        "\"invalid_argument\",\"message\":\"{}\",\"retryable\":false}}}}",
        id, message);
  }
  static std::string pong_line(uint64_t id) {
    // A pong carries the shared daemon's pid.
    return fmt::format(
        "{{\"schema_version\":1,\"request_id\":{},\"ok\":true,\"data\":{{\"type\":\"pong\","
        "\"value\":{{\"pid\":{},\"schema_version\":1}}}}}}",
        id, *pid_);
  }
  static std::string ping(uint64_t id) {
    return fmt::format("{{\"schema_version\":1,\"request_id\":{},\"request\":{{\"op\":\"ping\"}}}}",
                       id);
  }

  static inline DaemonHome* home_ = nullptr;
  static inline std::optional<pid_t> pid_;
};

TEST_F(DaemonFrames, UndecodableLinesAreAnsweredAndTheConnectionReadsOn) {
  struct Case {
    std::string line;
    std::string message;
  };
  // Each line is undecodable, so no request id can be read and every answer carries id 0.
  const Case cases[] = {
      {"", "invalid RPC JSON: EOF while parsing a value at line 1 column 0"},
      {"   \t ", "invalid RPC JSON: EOF while parsing a value at line 1 column 0"},
      {"{\"schema_version\":1,", "invalid RPC JSON: EOF while parsing a value at line 1 column 20"},
      {"hello", "invalid RPC JSON: expected value at line 1 column 1"},
      {"{\"schema_version\":1,\"request_id\":5}",
       "invalid RPC JSON: missing field `request` at line 1 column 35"},
      {"{\"request_id\":5,\"request\":{\"op\":\"ping\"}}",
       "invalid RPC JSON: missing field `schema_version` at line 1 column 40"},
      {ping(1) + " x", "invalid RPC JSON: trailing characters at line 1 column 61"},
      {"{\"schema_version\":1,\"request_id\":-1,\"request\":{\"op\":\"ping\"}}",
       "invalid RPC JSON: invalid value: integer `-1`, expected u64 at line 1 column 35"},
      {"{\"schema_version\":1,\"request_id\":2,\"idempotency_key\":\"bad key\",\"request\":{\"op\":"
       "\"ping\"}}",
       "invalid RPC JSON: identifier may only contain ASCII alphanumerics, '-', and '_' at line 1 "
       "column 62"},
  };
  RawSocket socket(home_->socket_path());
  ASSERT_TRUE(socket.valid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(socket.send(c.line + "\n"));
    EXPECT_EQ(socket.read_line(), error_line(0, c.message));
  }
  // After all the errors, the same connection still answers a ping.
  ASSERT_TRUE(socket.send(ping(9) + "\n"));
  EXPECT_EQ(socket.read_line(), pong_line(9));
}

TEST_F(DaemonFrames, WrongSchemaVersionCarriesItsRequestIdAndHint) {
  RawSocket socket(home_->socket_path());
  // The schema mismatch is reported under the frame's own request id 7.
  ASSERT_TRUE(
      socket.send("{\"schema_version\":2,\"request_id\":7,\"request\":{\"op\":\"ping\"}}\n"));
  EXPECT_EQ(
      socket.read_line(),
      "{\"schema_version\":1,\"request_id\":7,\"ok\":false,\"error\":{\"code\":"
      "\"invalid_argument\",\"message\":\"unsupported RPC schema_version 2 (wexld speaks 1)\","
      "\"retryable\":false,\"hint\":\"Restart wexld so the CLI, GUI, and daemon run the same "
      "wexl build.\"}}");
  ASSERT_TRUE(socket.send(ping(8) + "\n"));
  EXPECT_EQ(socket.read_line(), pong_line(8));
}

TEST_F(DaemonFrames, IdempotencyKeyMayBeAbsentNullOrAKey) {
  RawSocket socket(home_->socket_path());
  ASSERT_TRUE(socket.send(ping(1) + "\n"));
  EXPECT_EQ(socket.read_line(), pong_line(1));
  ASSERT_TRUE(
      socket.send("{\"schema_version\":1,\"request_id\":2,\"idempotency_key\":null,\"request\":{"
                  "\"op\":\"ping\"}}\n"));
  EXPECT_EQ(socket.read_line(), pong_line(2));
  ASSERT_TRUE(
      socket.send("{\"schema_version\":1,\"request_id\":3,\"idempotency_key\":\"k-1\",\"request\":{"
                  "\"op\":\"ping\"}}\n"));
  EXPECT_EQ(socket.read_line(), pong_line(3));
  // The array form of the frame.
  ASSERT_TRUE(socket.send("[1,4,null,{\"op\":\"ping\"}]\n"));
  EXPECT_EQ(socket.read_line(), pong_line(4));
}

TEST_F(DaemonFrames, LineOfExactlyTheLimitIsServedOneByteMoreEndsTheConnection) {
  const size_t limit = 2 * 1024 * 1024;
  std::string frame = ping(11);
  // The frame, then spaces, then the newline make exactly the limit; for example, a frame of 60
  // bytes gets limit - 61 spaces. The line at 1145 is one byte longer.
  std::string exact = frame + std::string(limit - frame.size() - 1, ' ') + "\n";
  ASSERT_EQ(exact.size(), limit);
  RawSocket socket(home_->socket_path());
  ASSERT_TRUE(socket.send(exact));
  EXPECT_EQ(socket.read_line(), pong_line(11));

  std::string over = frame + std::string(limit - frame.size(), ' ') + "\n";
  ASSERT_TRUE(socket.send(over));
  // The over-long line is answered with id 0, then the connection is closed.
  EXPECT_EQ(socket.read_line(), error_line(0, "RPC frame exceeds 2 MiB limit"));
  EXPECT_TRUE(socket.closed_by_peer());
}

TEST_F(DaemonFrames, LastLineWithoutNewlineIsAnsweredBeforeTheClose) {
  RawSocket socket(home_->socket_path());
  ASSERT_TRUE(socket.send(ping(1) + "\n" + ping(2)));
  // The second ping has no newline; closing the write side lets the daemon take it as the final
  // line.
  socket.shutdown_write();
  EXPECT_EQ(socket.read_line(), pong_line(1));
  EXPECT_EQ(socket.read_line(), pong_line(2));
  EXPECT_TRUE(socket.closed_by_peer());
}

TEST_F(DaemonFrames, BytesThatAreNoUtf8EndTheConnectionWithoutAnswer) {
  RawSocket socket(home_->socket_path());
  // 0xff cannot appear in UTF-8.
  ASSERT_TRUE(
      socket.send("{\"schema_version\":1,\"request_id\":1,\"request\":{\"op\":\"\xff\"}}\n"));
  EXPECT_EQ(socket.read_line(1000), std::nullopt);
  EXPECT_TRUE(socket.closed_by_peer());
}

TEST_F(DaemonFrames, ManyConnectionsComeAndGoWithoutDisturbingTheDaemon) {
  // Fifty connections open and close without sending anything.
  for (int i = 0; i < 50; ++i) {
    RawSocket socket(home_->socket_path());
    ASSERT_TRUE(socket.valid());
  }
  RawSocket socket(home_->socket_path());
  ASSERT_TRUE(socket.send(ping(5) + "\n"));
  EXPECT_EQ(socket.read_line(), pong_line(5));
}

TEST_F(DaemonFrames, SubscriberGetsASnapshotAndRequestsAfterItAreDiscarded) {
  RawSocket socket(home_->socket_path());
  // The subscribe and a ping go in one write. The ping is discarded, so nothing follows the
  // snapshot within 300 ms.
  ASSERT_TRUE(socket.send(
      "{\"schema_version\":1,\"request_id\":3,\"request\":{\"op\":\"subscribe\",\"is_ui\":false,"
      "\"after_seq\":1000}}\n" +
      ping(4) + "\n"));
  auto snapshot = socket.read_line();
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->starts_with(
      "{\"schema_version\":1,\"request_id\":3,\"ok\":true,\"data\":{\"type\":\"snapshot\""))
      << *snapshot;
  EXPECT_EQ(socket.read_line(300), std::nullopt);

  // Through the client: the snapshot comes back as the subscription's start.
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home_->root()));
  ASSERT_TRUE(client);
  auto subscribed = DaemonClient::subscribe(*std::move(client), true, 0);
  ASSERT_TRUE(subscribed) << error_text(subscribed.error());
  EXPECT_FALSE(subscribed->first.targets.empty()) << "this machine is always a target";
}

TEST_F(DaemonFrames, ReadOnlyListsAreAnsweredFromTheStartedDaemon) {
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home_->root()));
  ASSERT_TRUE(client);
  // Each read-only request must be answered without error.
  for (auto request :
       {Request(request::HostList{}), Request(request::AccountList{}), Request(request::EnvList{}),
        Request(request::FolderList{}), Request(request::Snapshot{})}) {
    auto listed = client->call(request);
    EXPECT_TRUE(listed) << request_op(request) << ": " << error_text(listed.error());
  }
}

}  // namespace
}  // namespace wexl
