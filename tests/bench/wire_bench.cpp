// Throughput, latency and memory of the daemon's wire, measured against a bare pseudo-terminal
// in the same run so that every figure is also a ratio. Not a test: run it by hand on a release
// build (see the README). It starts a daemon in a temporary home, runs shell sessions in it and
// prints one line per figure.
//
//   wire_bench [--mb N] [--keys N] [--sessions N] [--lines N] [--wexl PATH]
//
// `--wexl` runs another build's daemon (an earlier commit's, for figures before and after).

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/wire_micro.h"
#include "proto/json_codec.h"
#include "proto/rpc_frame.h"
#include "support/daemon_home.h"
#include "support/raw_socket.h"

namespace wexl {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Options {
  size_t mb = 100;
  int keys = 1000;
  int sessions = 50;
  int lines = 20000;
  std::string wexl = WEXL_BIN_PATH;
};

// ---- the daemon's process ----

// User plus system CPU seconds of a process or of one of its threads.
double cpu_seconds(const std::string& stat_path) {
  std::ifstream file(stat_path);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double process_cpu(pid_t pid) { return cpu_seconds("/proc/" + std::to_string(pid) + "/stat"); }

// CPU seconds of the threads of `pid` named `name`.
double threads_cpu(pid_t pid, const std::string& name) {
  double total = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir)) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name == name) total += cpu_seconds(task.path() / "stat");
  }
  return total;
}

double rss_mb(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One request connection.
class Wire {
 public:
  explicit Wire(const std::filesystem::path& socket) : socket_(socket) {}
  bool valid() const { return socket_.valid(); }
  int fd() const { return socket_.fd(); }

  void send(const Request& request) {
    socket_.send(frame_line(RequestFrame{kSchemaVersion, ++id_, std::nullopt, request}));
  }
  std::optional<ResponseData> answer() {
    auto line = socket_.read_line(30000);
    if (!line) return std::nullopt;
    auto frame = json::from_json<ResponseFrame>(*line);
    if (!frame) return std::nullopt;
    auto data = into_result(*std::move(frame));
    if (!data) {
      std::printf("request failed: %s\n", data.error().message.c_str());
      return std::nullopt;
    }
    return *std::move(data);
  }
  std::optional<ResponseData> call(const Request& request) {
    send(request);
    return answer();
  }

 private:
  testing::RawSocket socket_;
  uint64_t id_ = 0;
};

SessionId new_shell(Wire& wire, const std::string& cwd) {
  auto data = wire.call(request::TermNew{"hst_local", cwd});
  if (!data) {
    std::printf("term_new failed\n");
    std::exit(1);
  }
  return std::get<response_data::Session>(*data).value.id;
}

void type(Wire& wire, const SessionId& id, std::string_view text) {
  wire.call(request::SessionWrite{id, {text.begin(), text.end()}});
}

// The command that prints `bytes` of 100-character lines and then the closing line
// "end-<run>", made by printf so that the echo of the command does not hold it. Each run has
// its own closing line: the tail still shows the previous run's.
std::string print_command(size_t bytes, std::string_view run) {
  return "yes " + std::string(99, 'x') + " | head -c " + std::to_string(bytes) +
         "; printf '%s-%s\\n' end " + std::string(run) + "\r";
}
std::string end_line(std::string_view run) { return "end-" + std::string(run); }

// Whether the session's tail shows `line`.
bool tail_has(Wire& wire, const SessionId& id, const std::string& line) {
  auto data = wire.call(request::SessionRead{id, 64, false});
  return data &&
         std::get<response_data::SessionOutput>(*data).text.find(line) != std::string::npos;
}

// Waits (polling the session's tail) until `line` was printed.
void wait_for_end(Wire& wire, const SessionId& id, const std::string& line) {
  while (!tail_has(wire, id, line)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A subscriber that reads every frame and follows one session's offsets.
class Subscriber {
 public:
  Subscriber(const std::filesystem::path& socket, SessionId id) : wire_(socket), id_(id) {
    wire_.send(request::Subscribe{false, 0});
    wire_.answer();  // the snapshot
    thread_ = std::thread([this] { run(); });
  }
  ~Subscriber() {
    ::shutdown(wire_.fd(), SHUT_RDWR);
    thread_.join();
  }

  // Starts counting from the next frame on, until `end` was printed.
  void reset(std::string end) {
    std::lock_guard lock(mutex_);
    end_ = std::move(end);
    counting_ = true;
    bytes_ = 0;
    gaps_ = 0;
    saw_end_ = false;
    tail_.clear();
  }
  bool saw_end() {
    std::lock_guard lock(mutex_);
    return saw_end_;
  }
  std::pair<uint64_t, uint64_t> bytes_and_gaps() {
    std::lock_guard lock(mutex_);
    return {bytes_, gaps_};
  }
  // Keystroke round trips: wait_echo returns once a frame holding `byte` has arrived.
  void expect(uint8_t byte) {
    std::lock_guard lock(mutex_);
    expected_byte_ = byte;
    echoed_ = false;
  }
  bool wait_echo(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return echo_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return echoed_; });
  }

 private:
  void run() {
    std::vector<char> buffer(1 << 20);
    std::string pending;
    while (true) {
      ssize_t n = ::read(wire_.fd(), buffer.data(), buffer.size());
      if (n <= 0) return;
      pending.append(buffer.data(), static_cast<size_t>(n));
      size_t start = 0;
      while (true) {
        size_t newline = pending.find('\n', start);
        if (newline == std::string::npos) break;
        handle(std::string_view(pending).substr(start, newline - start));
        start = newline + 1;
      }
      pending.erase(0, start);
    }
  }

  void handle(std::string_view line) {
    auto frame = json::from_json<EventFrame>(line);
    if (!frame) return;
    auto* output = std::get_if<daemon_event::PtyOutput>(&frame->payload);
    if (!output || output->session_id != id_) return;
    std::lock_guard lock(mutex_);
    if (last_end_ && output->end_offset - output->bytes.size() != *last_end_ && counting_) {
      ++gaps_;
    }
    last_end_ = output->end_offset;
    if (counting_) bytes_ += output->bytes.size();
    tail_.append(output->bytes.begin(), output->bytes.end());
    if (!end_.empty() && tail_.find(end_) != std::string::npos) saw_end_ = true;
    if (tail_.size() > 64) tail_.erase(0, tail_.size() - 64);
    if (expected_byte_ && std::find(output->bytes.begin(), output->bytes.end(), *expected_byte_) !=
                              output->bytes.end()) {
      expected_byte_.reset();
      echoed_ = true;
      echo_.notify_all();
    }
  }

  Wire wire_;
  SessionId id_;
  std::thread thread_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable echo_;
  bool counting_ = false;
  uint64_t bytes_ = 0;
  uint64_t gaps_ = 0;
  std::optional<uint64_t> last_end_;
  std::string tail_;
  bool saw_end_ = false;
  std::string end_;
  std::optional<uint8_t> expected_byte_;
  bool echoed_ = false;
};

// ---- the bare pseudo-terminal ----

// A shell on a pseudo-terminal of our own, read directly.
struct BarePty {
  pid_t pid = -1;
  int master = -1;

  BarePty() {
    winsize size{24, 80, 0, 0};
    pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      ::execl("/bin/sh", "sh", nullptr);
      ::_exit(127);
    }
  }
  ~BarePty() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
  }
  void write(std::string_view text) { (void)!::write(master, text.data(), text.size()); }
  // Reads until the output holds `needle`; the bytes read.
  size_t read_until(std::string_view needle) {
    std::vector<char> buffer(8192);
    std::string tail;
    size_t total = 0;
    while (true) {
      ssize_t n = ::read(master, buffer.data(), buffer.size());
      if (n <= 0) return total;
      total += static_cast<size_t>(n);
      tail.append(buffer.data(), static_cast<size_t>(n));
      if (tail.find(needle) != std::string::npos) return total;
      if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
  }
};

void percentiles(const char* name, std::vector<double> samples_us) {
  std::sort(samples_us.begin(), samples_us.end());
  auto at = [&](double p) { return samples_us[static_cast<size_t>(p * (samples_us.size() - 1))]; };
  std::printf("%-34s p50 %8.1f us  p95 %8.1f us  p99 %8.1f us  (%zu keys)\n", name, at(0.5),
              at(0.95), at(0.99), samples_us.size());
}

int run(const Options& options) {
  bench::run_micro_benchmarks();

  testing::DaemonHome home;
  testing::DaemonOptions daemon_options;
  daemon_options.env = {"SHELL=/bin/sh"};
  auto daemon = home.start_daemon(options.wexl, daemon_options);
  if (!daemon) {
    std::printf("the daemon did not start\n");
    return 1;
  }
  pid_t pid = *daemon;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double idle_rss = rss_mb(pid);
  std::string cwd = home.root().string();
  const size_t bytes = options.mb * 1000 * 1000;

  // (a) and the bare pseudo-terminal: the same print, drained with nobody subscribed.
  {
    BarePty bare;
    bare.write("stty -echo\r");
    auto start = Clock::now();
    bare.write(print_command(bytes, "bare"));
    bare.read_until(end_line("bare"));
    double bare_s = seconds_since(start);

    Wire wire(home.socket_path());
    SessionId id = new_shell(wire, cwd);
    double cpu0 = process_cpu(pid);
    start = Clock::now();
    type(wire, id, print_command(bytes, "alone"));
    wait_for_end(wire, id, end_line("alone"));
    double daemon_s = seconds_since(start);
    double cpu = process_cpu(pid) - cpu0;
    std::printf("bare pty        %zu MB in %6.2f s  %7.1f MB/s\n", options.mb, bare_s,
                options.mb / bare_s);
    std::printf(
        "(a) no subscriber %zu MB in %6.2f s  %7.1f MB/s  = %.2fx bare  daemon CPU %.2f s\n",
        options.mb, daemon_s, options.mb / daemon_s, bare_s / daemon_s, cpu);

    // (b) one subscriber reading every frame.
    Subscriber sub(home.socket_path(), id);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sub.reset(end_line("watched"));
    cpu0 = process_cpu(pid);
    double sender0 = threads_cpu(pid, "reviv-conn");
    start = Clock::now();
    type(wire, id, print_command(bytes, "watched"));
    // The subscriber's own frames tell when the print has arrived. The tail is polled only
    // seldom, so that polling adds little to the connection threads' time, and only to end the
    // wait when frames were dropped on the way (the closing line among them).
    std::optional<double> drained_s;
    auto last_poll = Clock::now();
    while (!sub.saw_end()) {
      if (!drained_s && Clock::now() - last_poll > std::chrono::milliseconds(50)) {
        last_poll = Clock::now();
        if (tail_has(wire, id, end_line("watched"))) drained_s = seconds_since(start);
      }
      if (drained_s && seconds_since(start) > *drained_s + 5) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double received_s = seconds_since(start);
    if (!drained_s) drained_s = received_s;
    cpu = process_cpu(pid) - cpu0;
    double sender = threads_cpu(pid, "reviv-conn") - sender0;
    auto [got, gaps] = sub.bytes_and_gaps();
    std::printf(
        "(b) one subscriber drained in %6.2f s (%.2fx no subscriber), received in %6.2f s "
        "%7.1f MB/s; received %.1f%% of printed (%llu of ~%zu bytes), %llu gaps; daemon CPU "
        "%.2f s, connection threads %.2f s\n",
        *drained_s, daemon_s / *drained_s, received_s, options.mb / received_s,
        100.0 * got / bytes,
        static_cast<unsigned long long>(got), bytes, static_cast<unsigned long long>(gaps), cpu,
        sender);

    // (c) keystroke round trip: one byte in, its echo out, over raw sockets.
    type(wire, id, "stty echo -icanon\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> daemon_us;
    for (int i = 0; i < options.keys; ++i) {
      uint8_t key = static_cast<uint8_t>('a' + i % 26);
      sub.expect(key);
      auto sent = Clock::now();
      wire.send(request::SessionWrite{id, {key}});
      bool echoed = sub.wait_echo(5000);
      daemon_us.push_back(seconds_since(sent) * 1e6);
      wire.answer();
      if (!echoed) std::printf("key %d was not echoed\n", i);
      if (i % 64 == 63) type(wire, id, "\x15");
    }
    std::vector<double> bare_us;
    // Echo is still off here, so the command's own text never comes back: wait for what it
    // prints instead.
    bare.write("stty echo -icanon; printf '%s-%s\\n' echo on\r");
    bare.read_until("echo-on");
    char buffer[256];
    for (int i = 0; i < options.keys; ++i) {
      char key = static_cast<char>('a' + i % 26);
      auto sent = Clock::now();
      bare.write(std::string_view(&key, 1));
      while (true) {
        ssize_t n = ::read(bare.master, buffer, sizeof buffer);
        if (n <= 0 || std::memchr(buffer, key, static_cast<size_t>(n))) break;
      }
      bare_us.push_back(seconds_since(sent) * 1e6);
    }
    percentiles("(c) keystroke round trip, daemon", daemon_us);
    percentiles("    keystroke round trip, bare pty", bare_us);
    wire.call(request::SessionClose{id});
  }

  // (d) memory: idle, with idle shells, after each printed, after closing them all.
  {
    Wire wire(home.socket_path());
    std::vector<SessionId> ids;
    for (int i = 0; i < options.sessions; ++i) ids.push_back(new_shell(wire, cwd));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double with_shells = rss_mb(pid);
    for (const auto& id : ids) {
      type(wire, id, "seq 1 " + std::to_string(options.lines) + "; printf '%s-%s\\n' end print\r");
    }
    for (const auto& id : ids) wait_for_end(wire, id, "end-print");
    double after_output = rss_mb(pid);
    for (const auto& id : ids) wire.call(request::SessionClose{id});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double closed = rss_mb(pid);
    std::printf(
        "(d) daemon RSS: idle %.1f MB; %d shells %.1f MB (%.0f KB a session); after %d lines "
        "each %.1f MB; closed %.1f MB (%+.1f MB over idle)\n",
        idle_rss, options.sessions, with_shells, (with_shells - idle_rss) * 1024 / options.sessions,
        options.lines, after_output, closed, closed - idle_rss);
  }
  home.stop_all();
  return 0;
}

}  // namespace
}  // namespace wexl

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const char* usage =
      "usage: wire_bench [--mb N] [--keys N] [--sessions N] [--lines N] [--wexl PATH]\n";
  wexl::Options options;
  for (int i = 1; i < argc; i += 2) {
    std::string name = argv[i];
    if (i + 1 == argc) {
      std::fputs(usage, stderr);
      return 2;
    }
    if (name == "--wexl") {
      options.wexl = argv[i + 1];
      continue;
    }
    size_t value = 0;
    try {
      value = std::stoul(argv[i + 1]);
    } catch (const std::exception&) {
      std::fputs(usage, stderr);
      return 2;
    }
    if (name == "--mb") {
      options.mb = value;
    } else if (name == "--keys") {
      options.keys = static_cast<int>(value);
    } else if (name == "--sessions") {
      options.sessions = static_cast<int>(value);
    } else if (name == "--lines") {
      options.lines = static_cast<int>(value);
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return wexl::run(options);
}
