// Benchmark of the window's daemon link through a real daemon (not a test):
//  - key to applied echo: one key through the input thread, the shell's echo back through the
//    event stream and the pump, 1000 keys, median and p99;
//  - a 100 MB `cat`: time until the daemon has all of it, bytes the pump applied, and the
//    largest gap between pump turns meanwhile.
// Usage: ui_link_bench [megabytes]

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/wexl_run.h"
#include "tests/ui/app/link_test_util.h"
#include "ui/app/event_pump.h"
#include "ui/app/ui_rpc_client.h"

namespace wexl {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts what the pump applies and when it ticks.
struct Meter : ui::EventSink {
  // Status changes only go to stderr, so they do not touch the measured numbers.
  void set_status(std::optional<std::string> text) override {
    std::fprintf(stderr, "status: %s\n", text ? text->c_str() : "(cleared)");
  }
  // Only PtyOutput bytes are counted. The notify wakes wait_bytes.
  void apply_daemon_event(DaemonEvent event) override {
    if (auto* out = std::get_if<daemon_event::PtyOutput>(&event)) {
      std::lock_guard lock(mu);
      applied_bytes += out->bytes.size();
      changed.notify_all();
    }
  }
  // Every resync offer is accepted, so resync_pane counts each one the pump asks for.
  bool wants_resync(const SessionId&) override { return true; }
  void resync_pane(const SessionId&) override {
    std::lock_guard lock(mu);
    ++resyncs;
  }
  uint64_t input_drops_reported() override { return 0; }
  void set_input_drops_reported(uint64_t) override {}

  void tick() {
    std::lock_guard lock(mu);
    auto now = Clock::now();
    // The zero time point skips the first tick ever seen. Gaps grow largest_gap only while
    // measuring_gaps is set.
    if (measuring_gaps && last_tick != Clock::time_point{}) {
      largest_gap = std::max(largest_gap, now - last_tick);
    }
    last_tick = now;
  }
  bool wait_bytes(uint64_t at_least, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    // This returns false when the limit passes before applied_bytes reaches at_least.
    return changed.wait_for(lock, limit, [&] { return applied_bytes >= at_least; });
  }
  uint64_t bytes() {
    std::lock_guard lock(mu);
    return applied_bytes;
  }

  std::mutex mu;  // guards everything below
  std::condition_variable changed;
  uint64_t applied_bytes = 0;
  int resyncs = 0;
  bool measuring_gaps = false;
  Clock::time_point last_tick{};
  Clock::duration largest_gap{};
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int run(int megabytes) {
  testing::DaemonHome home;
  testing::TempDir work;
  auto pid = home.start_daemon(testing::wexl_binary(),
                               {.env = {"SHELL=/bin/sh", "HOME=" + work.path().string()}});
  if (!pid) {
    std::fprintf(stderr, "daemon did not start\n");
    return 1;
  }
  auto paths = WexlPaths::from_root(home.root());
  ui::UiRpcClient client(paths, {testing::wexl_binary(), nullptr});

  auto ui_thread = std::make_shared<testing::ThreadExecutor>();
  auto meter = std::make_shared<Meter>();
  auto channels = std::make_shared<ui::EventChannels>();
  // Output bytes the event thread received, against those the pump applied.
  auto callbacks = channels->callbacks(channels);
  // Being static, the counter is reachable from the wrapped callback without a capture. It counts
  // bytes before they enter the channels.
  static std::atomic<uint64_t> received_bytes{0};
  auto on_event = callbacks.on_event;
  // The wrapper counts output, then forwards the event unchanged to the channel's own callback.
  callbacks.on_event = [on_event](DaemonEvent event) {
    if (auto* out = std::get_if<daemon_event::PtyOutput>(&event))
      received_bytes += out->bytes.size();
    return on_event(std::move(event));
  };
  auto stream = client.spawn_event_stream(callbacks);
  // The pump runs on ui_thread. Its first access function ticks the meter on each turn, and the
  // second applies events straight to the meter.
  ui::spawn_event_pump(
      ui_thread, channels, [client] { return client.dropped_input(); },
      ui::SinkAccess{[meter] {
                       meter->tick();
                       return true;
                     },
                     [meter](const std::function<void(ui::EventSink&)>& apply) {
                       apply(*meter);
                       return true;
                     }});

  auto launched =
      client.call(request::TermNew{"hst_local", work.path().string()}, IdempotencyKey::generate());
  if (!launched) {
    std::fprintf(stderr, "launch: %s\n", error_text(launched.error()).c_str());
    return 1;
  }
  // std::get throws if the reply holds any other response type.
  SessionId session = std::get<response_data::Session>(*launched).value.id;
  auto type = [&](const std::string& text) {
    client.enqueue_terminal_io(
        request::SessionWrite{session, std::vector<uint8_t>(text.begin(), text.end())});
  };
  auto tail_has = [&](const std::string& marker) {
    auto read = client.call(request::SessionRead{session, 4096, false});
    return read &&
           std::get<response_data::SessionOutput>(*read).text.find(marker) != std::string::npos;
  };
  // The quotes split the marker in the typed command, so only the shell's output, not the echoed
  // command line, contains READY_1. DONE''_CAT works the same way.
  type("echo READY''_1\n");
  if (!testing::wait_until([&] { return tail_has("READY_1"); }, 20000)) return 1;
  std::this_thread::sleep_for(500ms);  // let the prompt settle

  // Key to applied echo.
  constexpr int kKeys = 1000;
  std::vector<double> latencies;
  for (int i = 0; i < kKeys; ++i) {
    // Keys go one at a time. Each waits until at least one more byte is applied than before it was
    // typed, with a 5 s limit per key.
    uint64_t before = meter->bytes();
    auto sent = Clock::now();
    type(std::string(1, static_cast<char>('a' + i % 26)));
    if (!meter->wait_bytes(before + 1, 5s)) {
      std::fprintf(stderr, "no echo for key %d\n", i);
      return 1;
    }
    latencies.push_back(ms(Clock::now() - sent));
  }
  // Ctrl-C discards the 1000 characters left typed at the prompt.
  type("\x03");  // drop the typed line
  std::sort(latencies.begin(), latencies.end());
  // With 1000 sorted samples, index 500 is the median and index 990 is p99.
  std::printf("key to applied echo over %d keys: median %.2f ms, p99 %.2f ms, max %.2f ms\n", kKeys,
              latencies[kKeys / 2], latencies[kKeys * 99 / 100], latencies.back());

  // A big cat.
  auto big = work.path() / "big.txt";
  {
    std::ofstream out(big);
    std::string line(79, 'x');
    line += '\n';
    // Each line is 80 bytes. For 100 MB that is 1,250,000 lines. Other sizes round up to a
    // multiple of 80.
    for (uint64_t written = 0; written < uint64_t(megabytes) * 1000 * 1000; written += 80) {
      out << line;
    }
  }
  std::this_thread::sleep_for(300ms);
  uint64_t before = meter->bytes();
  uint64_t received_before = received_bytes.load();
  {
    // tick runs on the pump thread, so enabling the measurement and clearing the gap take the
    // meter's mutex.
    std::lock_guard lock(meter->mu);
    meter->measuring_gaps = true;
    meter->largest_gap = {};
  }
  auto started = Clock::now();
  type("cat '" + big.string() + "'; echo DONE''_CAT\n");
  if (!testing::wait_until([&] { return tail_has("DONE_CAT"); }, 600000)) return 1;
  // This time is when a SessionRead shows the marker, so it measures the daemon side, not the
  // pump.
  auto daemon_done = Clock::now();
  std::this_thread::sleep_for(500ms);  // the pump drains what is queued
  // This counts every output byte applied since before, so the echoed command line, the marker and
  // prompts add to the file size.
  uint64_t applied = meter->bytes() - before;
  Clock::duration gap;
  int resyncs;
  {
    std::lock_guard lock(meter->mu);
    gap = meter->largest_gap;
    resyncs = meter->resyncs;
  }
  // Both printed rates divide by the daemon-side time, so the pump rate is bytes applied over the
  // same interval.
  double seconds = std::chrono::duration<double>(daemon_done - started).count();
  std::printf(
      "cat of %d MB: %.2f s until the daemon had it (%.1f MB/s); pump applied %.1f MB "
      "(%.1f MB/s), %d resyncs asked; largest pump tick gap %.2f ms\n",
      megabytes, seconds, megabytes / seconds, applied / 1e6, applied / 1e6 / seconds, resyncs,
      ms(gap));
  std::printf("output bytes the event thread received during the cat: %.1f MB\n",
              (received_bytes.load() - received_before) / 1e6);
  std::printf("dropped terminal input: %llu\n",
              static_cast<unsigned long long>(client.dropped_input()));

  // The channels are closed before the daemon stops, and the event stream's finish is then awaited
  // for up to 10 s.
  channels->close();
  home.stop_all();
  stream.wait_finished(10s);
  return 0;
}

}  // namespace
}  // namespace wexl

int main(int argc, char** argv) {
  // With no argument the size defaults to 100. A non-numeric argument gives 0 from atoi, and so an
  // empty file.
  int megabytes = argc > 1 ? std::atoi(argv[1]) : 100;
  return wexl::run(megabytes);
}
