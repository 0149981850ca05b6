// Background request tasks against a real daemon: answers applied on the UI thread, dropped
// when the view is gone, jobs of several calls; and the UI thread never waiting while the
// daemon is stopped.

#include "ui/app/request_task.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/wexl_run.h"
#include "tests/ui/app/link_test_util.h"
#include "ui/app/event_pump.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

// The state the tests watch: status_message holds "ok" or an error's text, folders holds a job's
// listed names, and applied counts how many apply steps have reached this view.
struct View {
  std::string status_message;
  std::vector<std::string> folders;
  int applied = 0;
};

// A daemon in a private home, a client bound to that home's paths, a foreground executor that runs
// only when a test pumps it, and a background executor where request tasks run.
class RequestTasks : public ::testing::Test {
 protected:
  RequestTasks() {
    // start_daemon yields an empty pid on failure; the destructor signals a pid only when one is
    // held.
    pid_ = home_.start_daemon(wexl::testing::wexl_binary());
    EXPECT_TRUE(pid_);
  }
  ~RequestTasks() override {
    // The stop test may leave the daemon stopped. It is resumed first so the tasks blocked on it
    // can finish and wait_idle does not run out its 200 s.
    if (pid_) ::kill(*pid_, SIGCONT);
    // Background tasks are drained before the client is reset, so none is still running when the
    // client goes away.
    EXPECT_TRUE(background_->wait_idle(200s));
    // The done handle is taken while client_ still holds a client, and waited on after the reset
    // ends it.
    auto done = client_->input_thread_done();
    client_.reset();
    EXPECT_TRUE(done->wait(30s));
  }
  bool has_folder(const std::string& name) {
    // A blocking call from the test thread. A failed call counts as "not there".
    auto listed = client_->call(request::FolderList{});
    if (!listed) return false;
    // std::get throws if the answer holds another alternative than Folders.
    auto& folders = std::get<response_data::Folders>(*listed).value;
    return std::ranges::any_of(folders, [&](const FolderSummary& f) { return f.name == name; });
  }

  wexl::testing::DaemonHome home_;
  std::optional<pid_t> pid_;
  // home_ is declared above, so home_.root() is ready here. This runs before the constructor body
  // starts the daemon.
  std::optional<UiRpcClient> client_ =
      UiRpcClient(WexlPaths::from_root(home_.root()), {wexl::testing::wexl_binary(), nullptr});
  std::shared_ptr<ManualExecutor> foreground_ = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> background_ = std::make_shared<BackgroundExecutor>();
  // Declared after both executors, so they exist when App is built from them.
  App app_{foreground_, background_};
};

void show_result(View& view, Context<View>& cx, CallResult result) {
  ++view.applied;
  // A failed CallResult holds the error; error_text gives its text form, such as the "[NotFound]
  // …" prefix checked below.
  view.status_message = result ? "ok" : error_text(result.error());
  cx.notify();
}

TEST_F(RequestTasks, TheAnswerIsAppliedOnTheUiThreadAsItsTextForm) {
  auto view = Entity<View>::create(app_, View{});
  // A read is given no key (std::nullopt), while the creates below each get a fresh_request_key().
  spawn_request(app_, view.downgrade(), *client_,
                request::SessionShow{*SessionId::parse("ses_missing")}, std::nullopt, show_result);
  EXPECT_EQ(view.read().applied, 0);  // nothing runs on the calling thread
  // Runs queued foreground work until the predicate holds, failing after 20 s.
  ASSERT_TRUE(foreground_->run_until([&] { return view.read().applied == 1; }, 20s));
  EXPECT_TRUE(view.read().status_message.starts_with("[NotFound] ")) << view.read().status_message;
}

TEST_F(RequestTasks, AnAnswerForAViewThatIsGoneIsDroppedButTheRequestIsCarriedOut) {
  std::optional<Entity<View>> view = Entity<View>::create(app_, View{});
  auto weak = view->downgrade();
  spawn_request(app_, weak, *client_, request::FolderCreate{"kept", std::nullopt, std::nullopt},
                fresh_request_key(), show_result);
  // Drops the only strong handle, so the weak one in the task no longer leads to a view.
  view.reset();
  // The call itself is finished once the background is idle. What is left is the apply step queued
  // on the foreground.
  ASSERT_TRUE(background_->wait_idle(20s));
  // run_until_idle returns how many foreground items it ran.
  EXPECT_GE(foreground_->run_until_idle(), 1u);  // the apply step ran and found nothing
  // The daemon still made the folder, though no view took the answer.
  EXPECT_TRUE(has_folder("kept"));
}

TEST_F(RequestTasks, AJobMakesItsCallsInTurnAndTheDetachedFormForgetsTheAnswer) {
  auto view = Entity<View>::create(app_, View{});
  spawn_request_job(
      app_, view.downgrade(), *client_,
      [](const UiRpcClient& client) -> std::expected<std::vector<std::string>, StructuredError> {
        auto made = client.call(request::FolderCreate{"first", std::nullopt, std::nullopt},
                                fresh_request_key());
        if (!made) return std::unexpected(made.error());
        auto listed = client.call(request::FolderList{});
        if (!listed) return std::unexpected(listed.error());
        std::vector<std::string> names;
        for (const auto& f : std::get<response_data::Folders>(*listed).value)
          names.push_back(f.name);
        return names;
      },
      [](View& v, Context<View>&, std::expected<std::vector<std::string>, StructuredError> r) {
        ++v.applied;
        if (r) v.folders = *r;
      });
  ASSERT_TRUE(foreground_->run_until([&] { return view.read().applied == 1; }, 20s));
  // Each test has a fresh home, so the created folder is the only one listed.
  EXPECT_EQ(view.read().folders, (std::vector<std::string>{"first"}));

  // No view and no apply step: the only effect is the folder, so the test polls the daemon itself.
  spawn_request_detached(app_, *client_,
                         request::FolderCreate{"second", std::nullopt, std::nullopt},
                         fresh_request_key());
  ASSERT_TRUE(wexl::testing::wait_until([&] { return has_folder("second"); }, 20000));
}

TEST_F(RequestTasks, WithTheDaemonStoppedTheUiThreadNeverWaits) {
  // Shows the daemon answers, and the link is up, before the daemon is frozen.
  ASSERT_TRUE(client_->call(request::Ping{}));
  // SIGSTOP freezes the process but leaves its socket open, so calls hang instead of failing.
  ASSERT_EQ(::kill(*pid_, SIGSTOP), 0);
  const auto session = *SessionId::parse("ses_stopped");

  // The input thread takes the first request and hangs on the stopped daemon; then the queue's
  // 512 slots fill and every later request is refused at once.
  ASSERT_TRUE(client_->enqueue_terminal_io(request::SessionWrite{session, {'0'}}));
  // Waits until the input thread has taken that first write off the queue. The queue is then
  // empty, and all 512 slots are counted below.
  ASSERT_TRUE(wexl::testing::wait_until([&] { return client_->queued_input() == 0; }, 10000));
  std::vector<bool> queued;
  auto slowest = std::chrono::nanoseconds(0);
  // 600 enqueues against 512 slots: indices 0–511 are accepted, 512–599 are refused, and 600 − 512
  // = 88 refusals are counted as dropped.
  for (int i = 0; i < 600; ++i) {
    auto before = std::chrono::steady_clock::now();
    queued.push_back(client_->enqueue_terminal_io(request::SessionWrite{session, {'k'}}));
    // Tracks the worst single enqueue time. It is printed below, not asserted.
    slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
  }
  EXPECT_EQ(std::ranges::count(queued, true), 512);
  EXPECT_FALSE(queued[512]);
  EXPECT_TRUE(queued[511]);
  EXPECT_EQ(client_->dropped_input(), 88u);
  std::printf("[ figure ] slowest of 600 enqueues: %.1f us\n", slowest.count() / 1000.0);

  // 20 request tasks hang in the background while status lines keep arriving every 8 ms: each
  // gets its pump turn at once.
  auto ui = std::make_shared<wexl::testing::ThreadExecutor>();
  App app(ui, background_);
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> ticks;  // guarded by mu
  auto channels = std::make_shared<EventChannels>();
  std::optional<Entity<View>> view;
  // The entity is made and the tasks are spawned on the UI thread itself.
  ui->run_sync([&] {
    view = Entity<View>::create(app, View{});
    spawn_event_pump(
        ui, channels, [] { return uint64_t{0}; },
        SinkAccess{[&] {
                     std::lock_guard lock(mu);
                     ticks.push_back(std::chrono::steady_clock::now());
                     return true;
                   },
                   [](const std::function<void(EventSink&)>&) { return true; }});
    // Each SessionList call blocks in the background on the frozen daemon.
    for (int i = 0; i < 20; ++i) {
      spawn_request(app, view->downgrade(), *client_, request::SessionList{}, std::nullopt,
                    show_result);
    }
  });
  ASSERT_TRUE(wexl::testing::wait_until(
      [&] {
        // A StatusLine every 8 ms: reaching 120 ticks takes at least about 960 ms of steady input,
        // with 30 s as the limit.
        channels->put_control(StatusLine{});
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        std::lock_guard lock(mu);
        return ticks.size() >= 120;
      },
      30000));
  std::chrono::nanoseconds largest_gap{0};
  {
    // The UI thread may still be appending, so ticks is read under the lock.
    std::lock_guard lock(mu);
    for (size_t i = 1; i < ticks.size(); ++i)
      largest_gap = std::max(largest_gap, ticks[i] - ticks[i - 1]);
  }
  std::printf("[ figure ] largest gap between pump turns with 20 hanging tasks: %.2f ms\n",
              largest_gap.count() / 1e6);
  EXPECT_LT(largest_gap, 1s);  // a waiting UI thread would stall for the 150 s time-out

  ::kill(*pid_, SIGCONT);
  ASSERT_TRUE(wexl::testing::wait_until(
      [&] {
        int applied = 0;
        // The entity is read on the UI thread, where it lives.
        ui->run_sync([&] { applied = view->read().applied; });
        return applied == 20;
      },
      60000));
  // Released on the UI thread, where it was made, before the executor and app are destroyed.
  ui->run_sync([&] { view.reset(); });
}

}  // namespace
}  // namespace wexl::ui
