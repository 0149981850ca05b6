// Pictures read from files: decoded off the UI thread at the drawn size, drawn after the window
// is told to repaint them, and refused when they declare more than 1024 × 1024 pixels.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "support/temp_dir.h"
#include "tests/ui/gui_app.h"
#include "tests/ui/picture_files.h"
#include "ui/kit/qt_render.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

using testing::write_declaring_png;

// Writes a w × h PNG of one colour into the test's temp directory and returns its path, so cases
// can build files inline.
std::string solid_png(const wexl::testing::TempDir& dir, const std::string& name, int w, int h,
                      uint32_t rgb) {
  return testing::write_solid_png(dir.path() / name, w, h, rgb);
}

// Members are destroyed in reverse order of declaration, and decode jobs capture this. TearDown
// therefore waits for bg to go idle before mu, decode_threads and the rest go away.
class FileImage : public ::testing::Test {
 protected:
  // Wires decoding through the fixture. Each decode job runs on bg and records its thread. fg is a
  // manual executor, so results are handed back only when the test pumps it. ready records the
  // path and asks core to repaint the element showing that file.
  void SetUp() override {
    // Creates the shared offscreen Qt application before anything renders.
    gui_app();
    renderer.decode_files_with({.spawn =
                                    [this](Task job) {
                                      bg.spawn([this, job = std::move(job)] {
                                        {
                                          // The job runs on a worker thread while the test reads
                                          // decode_threads, so both sides take mu.
                                          std::lock_guard lock(mu);
                                          decode_threads.push_back(std::this_thread::get_id());
                                        }
                                        job();
                                      });
                                    },
                                .foreground = fg,
                                .ready =
                                    [this](const std::string& path) {
                                      // The tests compare this list after pumping fg, to see which
                                      // files came back as decoded.
                                      ready.push_back(path);
                                      core.repaint_file_image(path);
                                    }});
    // Counts repaint requests so a test can wait until the decoded picture has asked to be drawn.
    core.set_invalidate([this] { ++invalidated; });
    // 100 × 60 holds the 40 × 40 box at (10, 10) with room to spare.
    core.set_content_size({100, 60});
  }
  // Fails the test if decodes are still running after 60 s, and holds the members alive until they
  // finish.
  void TearDown() override { EXPECT_TRUE(bg.wait_idle(60s)); }

  // Draws the file in a white 40 × 40 box (2 px padding) at (10, 10) on green.
  void show(const std::string& path) {
    core.set_render([path](WindowCore&) {
      return div({.width = full(), .height = full(), .background = rgb(0x00FF00)},
                 div({.width = px(40),
                      .height = px(40),
                      .padding = all_sides(2),
                      .position = Position::Absolute,
                      .inset = {.top = px(10), .left = px(10)},
                      .background = rgb(0xFFFFFF)},
                     image_file(path, {.width = full(), .height = full()}).with_id("img")));
    });
    core.build_frame();
  }
  // The box spans 10 to 50 on both axes, so (30, 30) is its centre. The mask keeps the low 24
  // bits, the RGB the tests compare against.
  uint32_t centre() { return renderer.render(core).at(30, 30) & 0xFFFFFF; }

  // The centre once every decode the frame asked for has come back.
  uint32_t centre_when_decoded(const std::string& path) {
    show(path);
    // This first render requests the decode, and its pixel is discarded. The decode result is then
    // delivered through fg before the second render.
    centre();
    EXPECT_TRUE(renderer.wait_for_decodes(60s));
    fg->run_until_idle();
    return centre();
  }

  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  BackgroundExecutor bg;
  Renderer renderer;
  WindowCore core{renderer};
  std::mutex mu;  // guards decode_threads
  std::vector<std::thread::id> decode_threads;
  std::vector<std::string> ready;
  int invalidated = 0;
  wexl::testing::TempDir dir;
};

TEST_F(FileImage, APictureIsDecodedOnAnotherThreadAndRepaintedWhenReady) {
  const std::string path = solid_png(dir, "blue.png", 64, 64, 0x2040C0);
  show(path);
  // Clears the damage from the first frame and the repaint count, so what follows comes only from
  // the decode arriving.
  core.take_damage();
  invalidated = 0;
  EXPECT_EQ(centre(), 0xFFFFFFu) << "the box's background until the picture is ready";

  // Pumps fg until the ready callback has requested a repaint.
  ASSERT_TRUE(fg->run_until([&] { return invalidated > 0; }, 60s));
  EXPECT_EQ(ready, std::vector<std::string>{path});
  auto damage = core.take_damage();
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0], *core.bounds_of("img")) << "only the element showing the file";
  EXPECT_EQ(centre(), 0x2040C0u);
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(decode_threads.size(), 1u);
    // The decode must not have run on the test's own thread.
    EXPECT_NE(decode_threads[0], std::this_thread::get_id());
  }

  // Drawn again from the cache, without reading the file.
  core.build_frame();
  // Only one decode is recorded after the rebuild, so the picture was drawn from the cache.
  EXPECT_EQ(centre(), 0x2040C0u);
  std::lock_guard lock(mu);
  EXPECT_EQ(decode_threads.size(), 1u);
}

TEST_F(FileImage, WhatEachFileDraws) {
  const std::string data = WEXL_UI_TEST_DATA;
  struct Case {
    std::string label, path;
    std::optional<uint32_t> colour;  // none: the box's white
  };
  // A 2000 × 1200 file and a file declaring 20000 × 20000 both exceed the 1024 × 1024 limit, so
  // they draw nothing. The JPEG expects 0xFE because it is decoded lossily.
  for (const Case& c : std::initializer_list<Case>{
           {"png", data + "/red.png", 0xFF0000},
           {"jpeg", data + "/red.jpg", 0xFE0000},
           {"gif", data + "/red.gif", 0xFF0000},
           {"webp", data + "/red.webp", 0xFF0000},
           {"1024 x 1024", solid_png(dir, "edge.png", 1024, 1024, 0x0000FF), 0x0000FF},
           {"2000 x 1200", solid_png(dir, "wide.png", 2000, 1200, 0x0000FF), std::nullopt},
           {"declares 20000 x 20000", write_declaring_png(dir.path() / "declares.png", 20000),
            std::nullopt},
           {"no picture", dir.write("text.png", std::string(300, 'x')).string(), std::nullopt},
           {"missing", (dir.path() / "missing.png").string(), std::nullopt},
       }) {
    // Cleared for each case, so the ready check sees only this file.
    ready.clear();
    uint32_t got = centre_when_decoded(c.path);
    if (c.colour) {
      // Only the red and blue channels are compared, each within 8, which absorbs small decoding
      // differences.
      EXPECT_LE(std::abs(int(got >> 16) - int(*c.colour >> 16)), 8) << c.label;
      EXPECT_LE(std::abs(int(got & 0xFF) - int(*c.colour & 0xFF)), 8) << c.label;
      EXPECT_EQ(ready, std::vector<std::string>{c.path}) << c.label;
    } else {
      EXPECT_EQ(got, 0xFFFFFFu) << c.label;
      EXPECT_TRUE(ready.empty()) << c.label;
    }
  }
}

TEST_F(FileImage, WithoutADecodingTheBoxKeepsItsBackground) {
  // This renderer is never given decode_files_with, so nothing is decoded or cached and the white
  // background shows.
  Renderer bare;
  WindowCore window{bare};
  window.set_content_size({100, 60});
  const std::string path = solid_png(dir, "blue.png", 64, 64, 0x2040C0);
  window.set_render([path](WindowCore&) {
    return div({.width = px(40), .height = px(40), .background = rgb(0xFFFFFF)},
               image_file(path, {.width = full(), .height = full()}));
  });
  window.build_frame();
  EXPECT_EQ(bare.render(window).at(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(bare.cached_file_images(), 0u);
}

}  // namespace
}  // namespace wexl::ui
