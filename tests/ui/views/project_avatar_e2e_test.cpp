// Project avatars in the real `wexl` window under a private X server: a folder whose origin names
// the code-hosting service and whose owner's picture is already in the cache (no network) shows
// the picture in its sidebar header; a plain folder beside it keeps the folder icon.

#include <gtest/gtest.h>

#include "support/window_harness.h"
#include "tests/ui/app/git_work_tree.h"
#include "tests/ui/picture_files.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;

class ProjectAvatarEndToEnd : public XvfbSuite {};

constexpr uint32_t kPicture = 0x3366CC;
// The project icon's centre column: header margin 4, padding 8, half the 16 px box.
constexpr int kIconX = 4 + 8 + 8;

struct RowSpan {
  int begin, end;  // rows [begin, end)
};

// The spans of rows in `column` whose colour `match` accepts.
template <typename F>
std::vector<RowSpan> spans(const std::vector<uint32_t>& column, F match) {
  std::vector<RowSpan> out;
  for (int y = 0; y < static_cast<int>(column.size()); ++y) {
    if (!match(column[y])) continue;
    if (!out.empty() && out.back().end == y) {
      ++out.back().end;
    } else {
      out.push_back({y, y + 1});
    }
  }
  return out;
}

TEST_F(ProjectAvatarEndToEnd, TheOwnersCachedPictureMarksItsProjectAndAPlainFolderKeepsItsIcon) {
  WindowHarness w(*display);
  ASSERT_TRUE(w.state().start_daemon(wexl_binary(), {.env = {"HOME=" + w.home().string()}}));
  const std::string repo =
      ui::make_git_work_tree(w.home() / "pictured", "git@github.com:Octo/app.git");
  ui::testing::write_solid_png(w.state().root() / "avatars" / "octo.png", 64, 64, kPicture);
  std::filesystem::create_directories(w.home() / "plainly");
  for (const std::string& dir : {repo, (w.home() / "plainly").string()}) {
    WexlRun made = w.cli({"folder", "new", "--target", "hst_local", "--cwd", dir});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  ASSERT_TRUE(w.launch());
  auto window = w.find_window();
  ASSERT_TRUE(window) << w.log();
  std::vector<uint32_t> column;
  std::vector<RowSpan> picture;
  ASSERT_TRUE(wait_until(
      [&] {
        column = w.column(*window, kIconX, 0, 400).value_or(std::vector<uint32_t>{});
        picture = spans(column, [](uint32_t c) { return c == kPicture; });
        return !picture.empty();
      },
      60000))
      << "the picture never showed\n"
      << w.log();
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_GE(picture[0].end - picture[0].begin, 12) << "the box's content, 14 px";
  EXPECT_LE(picture[0].end - picture[0].begin, 14);
  EXPECT_EQ(column[picture[0].begin - 1], 0xFFFFFFu) << "in the white box";
  EXPECT_EQ(column[picture[0].end], 0xFFFFFFu);

  // The next header's icon below: the plain folder's, drawn in one colour on the sidebar.
  const uint32_t sidebar = column[picture[0].end + 3];
  auto below = spans(std::vector<uint32_t>(column.begin() + picture[0].end + 3, column.end()),
                     [&](uint32_t c) { return c != sidebar; });
  ASSERT_FALSE(below.empty());
  const int top = picture[0].end + 3 + below[0].begin;
  const int bottom = picture[0].end + 3 + below[0].end;
  for (int y = top; y < bottom; ++y) {
    EXPECT_NE(column[y], kPicture) << y;
    EXPECT_NE(column[y], 0xFFFFFFu) << y;
  }
  EXPECT_LE(bottom - top, 14) << "an icon's stroke, not a box";
}

}  // namespace
}  // namespace wexl::testing
