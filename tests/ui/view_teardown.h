#pragma once
// How a test lets its workspace view go so that nothing of the view's link outlives the test:
// dropping the view closes its event channels, background work ends, what serves the link
// stops (a scripted daemon, real daemons), and the link's threads are waited for. Only then may
// the state directory go: a thread still running could write there or start a daemon in it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "ui/app/workspace_view.h"
#include "ui/kit/executor.h"

namespace wexl::ui {

// `stop_servers` runs once background work is done: the event thread then sees its stream end
// and, its channels closed with the view, ends instead of connecting again.
inline void release_view(std::optional<Entity<WorkspaceView>>& view, ManualExecutor& fg,
                         BackgroundExecutor& bg, const std::function<void()>& stop_servers = {}) {
  std::optional<UiRpcClient::LinkThreads> threads;
  if (view) threads = view->read().link.client.link_threads();
  view.reset();
  fg.advance(std::chrono::milliseconds(16));
  fg.run_until_idle();
  EXPECT_TRUE(bg.wait_idle(std::chrono::seconds(200)));
  fg.run_until_idle();
  if (stop_servers) stop_servers();
  if (!threads) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    fg.run_until_idle();
    ended = threads->wait_ended(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ended) << "the window's input or event thread is still running";
}

}  // namespace wexl::ui
