#include "ui/kit/executor.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundExecutorTest, BlockingJobsNeverStarveOneAnother) {
  // Thirty jobs that each wait until all thirty run at once: a fixed pool smaller than that
  // would deadlock here and fail on the timeout.
  BackgroundExecutor bg("wexl-test-bg");
  constexpr int kJobs = 30;
  std::mutex mu;  // guards started
  std::condition_variable all_started;
  int started = 0;
  std::atomic<int> finished{0};
  for (int i = 0; i < kJobs; ++i) {
    bg.spawn([&] {
      std::unique_lock lock(mu);
      ++started;
      all_started.notify_all();
      all_started.wait_for(lock, 5s, [&] { return started == kJobs; });
      if (started == kJobs) ++finished;
    });
  }
  ASSERT_TRUE(bg.wait_idle(10s));
  EXPECT_EQ(finished.load(), kJobs);
  EXPECT_GE(bg.thread_count(), 1u);
}

TEST(BackgroundExecutorTest, IdleWorkersAreReusedAndThenEnd) {
  BackgroundExecutor bg("wexl-test-bg", 50ms);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) {
    bg.spawn([&] { ++ran; });
    ASSERT_TRUE(bg.wait_idle(2s));
  }
  EXPECT_EQ(ran.load(), 5);
  EXPECT_LE(bg.thread_count(), 2u);  // one-at-a-time jobs share a worker
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (bg.thread_count() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(bg.thread_count(), 0u);
  bg.spawn([&] { ++ran; });  // a new job after the workers ended gets a new one
  ASSERT_TRUE(bg.wait_idle(2s));
  EXPECT_EQ(ran.load(), 6);
}

TEST(BackgroundExecutorTest, QueuedJobsStillRunAfterTheExecutorIsDestroyed) {
  std::atomic<int> ran{0};
  {
    BackgroundExecutor bg;
    for (int i = 0; i < 3; ++i) {
      bg.spawn([&] {
        std::this_thread::sleep_for(20ms);
        ++ran;
      });
    }
  }
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ran < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ran.load(), 3);
  std::this_thread::sleep_for(20ms);  // let the workers leave before the counter goes
}

TEST(NamedThreadTest, ThreadCarriesItsName) {
  std::string seen;
  std::thread t = spawn_named_thread("wexl-ui-events", [&] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  });
  t.join();
  EXPECT_EQ(seen, "wexl-ui-events");
  std::thread longer = spawn_named_thread("wexl-pty-r-ses_0123456789", [&] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  });
  longer.join();
  EXPECT_EQ(seen, "wexl-pty-r-ses_");
}

TEST(ManualExecutorTest, RunEveryTicksOnTheClockUntilItSaysStop) {
  auto fg = std::make_shared<ManualExecutor>();
  int ticks = 0;
  run_every(fg, 8ms, [&] { return ++ticks < 3; });
  fg->run_until_idle();
  EXPECT_EQ(ticks, 0);
  fg->advance(7ms);
  EXPECT_EQ(ticks, 0);
  fg->advance(1ms);
  EXPECT_EQ(ticks, 1);
  fg->advance(16ms);
  EXPECT_EQ(ticks, 2);  // one step per advance: the next tick is scheduled from this one
  fg->advance(8ms);
  EXPECT_EQ(ticks, 3);
  fg->advance(80ms);
  EXPECT_EQ(ticks, 3);  // stopped
}

TEST(ManualExecutorTest, PostsRunInOrderAndRunUntilTimesOut) {
  ManualExecutor fg;
  std::vector<int> order;
  fg.post([&] {
    order.push_back(1);
    fg.post([&] { order.push_back(3); });
  });
  fg.post([&] { order.push_back(2); });
  EXPECT_EQ(fg.run_until_idle(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(fg.run_until([] { return false; }, 20ms));
}

}  // namespace
}  // namespace wexl::ui
