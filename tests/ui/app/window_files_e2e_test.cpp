// The window's files with the real `wexl` window under a private X server and its real daemon:
// a full recent list survives a start whose database holds folders.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/window_harness.h"
#include "ui/app/window_file_formats.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;

class WindowFilesEndToEnd : public XvfbSuite {
 protected:
  template <typename F>
  static bool eventually(F&& done, std::chrono::seconds limit = 60s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }
  static std::string lines(int count, const std::string& prefix) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "hst_local\t" + prefix + std::to_string(i) + "\n";
    return out;
  }
};

TEST_F(WindowFilesEndToEnd, AFullRecentListSurvivesAStartWithFoldersInTheDatabase) {
  WindowHarness w(*display);
  // Started here, with a generous wait: the command line's own start of the daemon gives up
  // after a few seconds, which a sanitizer build on a loaded machine can need.
  ASSERT_TRUE(w.state().start_daemon(wexl_binary(), {.env = {"HOME=" + w.home().string()}}));
  for (const char* name : {"one", "two"}) {
    std::filesystem::create_directories(w.home() / name);
    WexlRun made =
        w.cli({"folder", "new", "--target", "hst_local", "--cwd", (w.home() / name).string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  std::string thirty = lines(30, "/kept/");
  std::ofstream(w.state().root() / "recent-folders.tsv") << thirty;

  ASSERT_TRUE(w.launch());
  ASSERT_TRUE(w.find_window()) << w.log();
  ASSERT_TRUE(eventually([&] { return w.ui_subscribed(); })) << w.log();
  // A folder event after the daemon's snapshot: the full list takes nothing more.
  std::filesystem::create_directories(w.home() / "three");
  ASSERT_EQ(w.cli({"folder", "new", "--cwd", (w.home() / "three").string()}).exit_code, 0);
  ASSERT_TRUE(w.ui_subscribed());
  EXPECT_EQ(ui::read_window_file(w.state().root() / "recent-folders.tsv"), thirty);
}

}  // namespace
}  // namespace wexl::testing
