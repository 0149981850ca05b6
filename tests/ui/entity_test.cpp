/*
 * Checks the entity kit. App calls its frame callback once per drained foreground turn, with the
 * ids of the entities notified during that turn. Entities hold state reached through read and
 * update, and weak handles upgrade only while a strong handle exists. run_in_background_then runs
 * a job on the background executor and applies its result on the foreground only if the entity
 * still lives. A ManualExecutor drives the foreground, so queued work and frames run only when a
 * test drains it, and the fixture records the frame count and the last notified list.
 */
#include "ui/kit/entity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

struct Pane {
  int bytes = 0;
};

struct RootView {
  std::string status;
  // Optional, so one entity can hold a handle to another.
  std::optional<Entity<Pane>> pane;
};

class EntityTest : public ::testing::Test {
 protected:
  EntityTest() {
    // Each frame bumps the counter and keeps the ids it was given, in the order they were
    // notified.
    app.set_frame_callback([this](const std::vector<uint64_t>& notified) {
      ++frames;
      last_notified = notified;
    });
  }

  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  // Declared after fg and bg, so both are initialised before App is built from them.
  App app{fg, bg};
  int frames = 0;
  std::vector<uint64_t> last_notified;
};

// Two notifies inside the update and one after it give a single frame that names the entity once.
TEST_F(EntityTest, NotifiesCoalesceIntoOneFrame) {
  auto root = Entity<RootView>::create(app, {});
  root.update([](RootView& v, Context<RootView>& cx) {
    v.status = "one";
    cx.notify();
    cx.notify();
  });
  root.notify();
  EXPECT_EQ(frames, 0);  // nothing draws inside the update
  fg->run_until_idle();
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(last_notified, (std::vector<uint64_t>{root.id()}));
  EXPECT_EQ(root.read().status, "one");
  fg->run_until_idle();
  EXPECT_EQ(frames, 1);  // no further notify, no further frame
  root.notify();
  fg->run_until_idle();
  EXPECT_EQ(frames, 2);
}

// Notifying the pane does not notify the root that holds it.
TEST_F(EntityTest, ANestedEntityIsNotifiedOnItsOwn) {
  auto root = Entity<RootView>::create(app, {});
  auto pane = Entity<Pane>::create(app, {});
  root.update([&](RootView& v, Context<RootView>&) { v.pane = pane; });
  pane.update([](Pane& p, Context<Pane>& cx) {
    p.bytes += 10;
    cx.notify();
  });
  fg->run_until_idle();
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(last_notified, (std::vector<uint64_t>{pane.id()}));
  // Both in one turn: one frame that names both.
  pane.notify();
  root.notify();
  fg->run_until_idle();
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(last_notified, (std::vector<uint64_t>{pane.id(), root.id()}));
  EXPECT_EQ(root.read().pane->read().bytes, 10);
}

TEST_F(EntityTest, WeakHandlesUpgradeOnlyWhileAStrongHandleLives) {
  // Held in an optional so the only strong handle can be dropped mid-test.
  auto root = std::make_optional(Entity<RootView>::create(app, {"alive", std::nullopt}));
  WeakEntity<RootView> weak = root->downgrade();
  auto again = weak.upgrade();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->read().status, "alive");
  EXPECT_TRUE(*again == *root);
  again.reset();
  root.reset();
  EXPECT_FALSE(weak.upgrade().has_value());
  // A default-constructed weak handle never upgrades.
  EXPECT_FALSE(WeakEntity<RootView>().upgrade().has_value());
}

TEST_F(EntityTest, ContextGivesAWeakHandleToItself) {
  auto root = Entity<RootView>::create(app, {});
  // update returns whatever its callback returns.
  WeakEntity<RootView> weak =
      root.update([](RootView&, Context<RootView>& cx) { return cx.weak_handle(); });
  ASSERT_TRUE(weak.upgrade().has_value());
  EXPECT_EQ(weak.upgrade()->id(), root.id());
}

TEST_F(EntityTest, BackgroundResultIsAppliedOnTheForegroundWhileTheEntityLives) {
  auto root = Entity<RootView>::create(app, {});
  std::thread::id job_thread, apply_thread;
  run_in_background_then(
      app, root.downgrade(),
      [&] {
        job_thread = std::this_thread::get_id();
        return std::string("listing");
      },
      [&](RootView& v, Context<RootView>& cx, std::string result) {
        apply_thread = std::this_thread::get_id();
        v.status = result;
        cx.notify();
      });
  // Drains the foreground until the predicate holds, or fails after 5 s.
  ASSERT_TRUE(fg->run_until([&] { return root.read().status == "listing"; }, 5s));
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_EQ(apply_thread, std::this_thread::get_id());
  fg->run_until_idle();
  EXPECT_EQ(frames, 1);
}

TEST_F(EntityTest, BackgroundResultIsDroppedWhenTheEntityIsGone) {
  auto root = std::make_optional(Entity<RootView>::create(app, {}));
  std::atomic<bool> release{false}, job_done{false};
  bool applied = false;
  auto result = std::make_shared<int>(7);
  std::weak_ptr<int> result_alive = result;
  // The job spins until release is set, so the root is dropped while the job is still running.
  run_in_background_then(
      app, root->downgrade(),
      [&, result]() mutable {
        while (!release) std::this_thread::sleep_for(1ms);
        job_done = true;
        return std::move(result);  // move-only style payloads travel too
      },
      [&](RootView&, Context<RootView>&, std::shared_ptr<int>) { applied = true; });
  // After this the job's captured copy is the only owner, so expiry below shows the discarded
  // result was freed.
  result.reset();
  root.reset();  // the view closes while the job is under way
  release = true;
  // wait_idle(0ms) polls the background executor without blocking.
  ASSERT_TRUE(fg->run_until([&] { return job_done.load() && bg->wait_idle(0ms); }, 5s));
  fg->run_until_idle();
  EXPECT_FALSE(applied);
  EXPECT_TRUE(job_done);
  EXPECT_TRUE(result_alive.expired());  // the dropped result was freed
}

}  // namespace
}  // namespace wexl::ui
