// The folder picker's directory browser over a real daemon's listings: a directory too large for
// one answer shows its folder rows and then one line counting the entries the answer left out;
// a listing that holds everything shows no such line.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/daemon_home.h"
#include "support/temp_dir.h"
#include "support/wexl_run.h"
#include "tests/ui/views/views_fixture.h"
#include "ui/views/folder_picker.h"

namespace wexl::ui::viewtest {
namespace {

class PickerUnlistedTest : public ViewsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary()));
    make_view(WexlPaths::from_root(home.root()));
    show([](WorkspaceView& v, WindowCore& w, WorkspaceView::Cx& cx) {
      return render_folder_picker(v, v.appearance.theme, w, cx);
    });
  }
  void TearDown() override {
    // The view goes before its daemon's home does, or its link would start another daemon there.
    window.set_render(nullptr);
    release_view(view, *fg, *bg, [&] { home.stop_all(); });
  }

  // Lists `path` as a press on a folder would, and draws the answer.
  void browse(const std::filesystem::path& path) {
    act([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      v.overlays.open(FolderPickerOpen{});
      v.picker_load_directory(path.string(), cx);
    });
    ASSERT_TRUE(
        fg->run_until([&] { return !v().folder_picker.loading; }, std::chrono::seconds(60)));
    ASSERT_FALSE(v().folder_picker.error) << *v().folder_picker.error;
    window.build_frame();
  }

  // The texts of the browser after its path bar: the rows' and the lines'.
  std::vector<std::string> body() {
    window.build_frame();
    std::vector<std::string> all = texts(find("folder-picker-scroll"));
    auto open = std::find(all.begin(), all.end(), "\"");  // the path bar's open button ends
    return open == all.end() ? all : std::vector<std::string>(open + 1, all.end());
  }

  wexl::testing::DaemonHome home;
  wexl::testing::TempDir tree;
};

TEST_F(PickerUnlistedTest, ACutListingEndsItsRowsWithTheCountOfWhatItLeftOut) {
  // Three folders, then files whose names are long enough that their entries outgrow one answer.
  const std::filesystem::path big = tree.path() / "big";
  for (const char* name : {"a-dir", "b-dir", "c-dir"})
    std::filesystem::create_directories(big / name);
  const size_t files = 6000;
  for (size_t i = 0; i < files; ++i) {
    std::ofstream(big / fmt::format("{:05}-{}", i, std::string(120, 'f')));
  }

  browse(big);
  const size_t listed = v().folder_picker.entries.size();
  ASSERT_GT(listed, 3u);
  ASSERT_LT(listed, files + 3);
  const std::string line = fmt::format("{} more entries not listed", files + 3 - listed);
  EXPECT_EQ(body(),
            (std::vector<std::string>{"a-dir", "Open", "b-dir", "Open", "c-dir", "Open", line}));
  // In the empty line's style: centred under the rows, in the faint text colour.
  const Element* unlisted = find("dir-unlisted");
  ASSERT_NE(unlisted, nullptr);
  EXPECT_EQ(unlisted->style.text.color, rgb(word(10)));
  EXPECT_EQ(unlisted->style.justify, Justify::Center);
  EXPECT_GT(box("dir-unlisted").y, box("dir-entry-2").bottom());

  // A filter that leaves no folder keeps the count under the empty line.
  act([](WorkspaceView& v, auto&) { v.folder_picker.query = "zzz"; });
  EXPECT_EQ(body(),
            (std::vector<std::string>{"No subfolders — click Open above or press Enter.", line}));

  // A listing that holds all its entries has no such line.
  std::filesystem::create_directories(big / "a-dir" / "inner");
  std::ofstream(big / "a-dir" / "file.txt");
  browse(big / "a-dir");
  EXPECT_EQ(body(), (std::vector<std::string>{"inner", "Open"}));
  EXPECT_EQ(find("dir-unlisted"), nullptr);
}

}  // namespace
}  // namespace wexl::ui::viewtest
