#pragma once
// The root view for the tests of the project operations and the window's files: the shared
// workspace fixture with the view's state directory chosen by the test, waiting for foreground
// work, and letting background jobs finish.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/ui/workspace_fixture.h"

namespace wexl::ui {

class ViewFixture : public WorkspaceFixture {
 public:
  // `daemon`: the program started as the daemon; /bin/false keeps every daemon away.
  Entity<WorkspaceView>& make_view(std::filesystem::path root, std::string daemon = "/bin/false",
                                   std::function<void()> before_start_read = {}) {
    return WorkspaceFixture::make_view({.paths = WexlPaths::from_root(std::move(root)),
                                        .daemon = std::move(daemon),
                                        .before_start_read = std::move(before_start_read)});
  }

  // Runs foreground work as it arrives until `done` holds (generous limit).
  bool until(const std::function<bool()>& done) {
    return fg->run_until(done, std::chrono::seconds(60));
  }
  // Lets every background job finish and applies what they posted.
  bool settle() {
    for (int round = 0; round < 5; ++round) {
      if (!bg->wait_idle(std::chrono::seconds(60))) return false;
      if (fg->run_until_idle() == 0) return true;
    }
    return bg->wait_idle(std::chrono::seconds(60));
  }
};

}  // namespace wexl::ui
