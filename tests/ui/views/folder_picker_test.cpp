// The folder picker's frame in the window: the card centred over the dimmed window in each
// theme, the filter input's caret, placeholder and colours sampled where the layout put them,
// and the presses on the backdrop, the card, the close button and "Finder…".

#include <gtest/gtest.h>

#include "tests/ui/views/frame_fixture.h"
#include "tests/ui/views/pixel_math.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui::picker_frame_test {
namespace {

constexpr Modifiers kCmd{.platform = true};
// The filter's default placeholder. The provider test below expects it again once the picker's
// host is set to one of that provider's hosts.
constexpr const char* kPlaceholder = "Search recent & folders, or type a path (/mnt/nvme, ~/Code)…";

// Stands in for the native chooser. It records every request and keeps only the latest completion,
// so a second `choose` before the test answers would replace the first callback.
class ChooserFake : public FolderChooser {
 public:
  void choose(const FolderChooserRequest& request, Done done) override {
    asked.push_back(request);
    pending = std::move(done);
  }
  std::vector<FolderChooserRequest> asked;
  Done pending;
};

// One laid-out child of an element: what it is and where it went.
struct Placed {
  const Element* element;
  Rect box;
};

class PickerFrameTest : public FrameTest {
 protected:
  // Opens the picker with ⌘O through the window, as a user would. The ASSERT returns only from
  // this helper, so callers keep running after a failure.
  void open() {
    EXPECT_TRUE(key("o", kCmd));
    ASSERT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  }

  // The children of the element with `id`, with their boxes.
  std::vector<Placed> children_of(const std::string& id) {
    // Builds first so the layout matches the view's current state.
    window.build_frame();
    std::vector<Placed> out;
    find_placed(*window.root(), window.root_box(), id, out);
    return out;
  }
  // Walks the element tree and its layout tree in step, pairing element child i with box child i.
  // The search is depth-first and stops at the first element with a matching id. If none matches,
  // `out` stays empty.
  static bool find_placed(const Element& e, const LayoutBox& b, const std::string& id,
                          std::vector<Placed>& out) {
    if (e.id == id) {
      for (size_t i = 0; i < e.children.size(); ++i) {
        out.push_back({&e.children[i], b.children[i].bounds});
      }
      return true;
    }
    for (size_t i = 0; i < e.children.size(); ++i) {
      if (find_placed(e.children[i], b.children[i], id, out)) return true;
    }
    return false;
  }

  // Of the pixels in `r`, the one that differs most from `background`: the core of its text.
  uint32_t ink(const Rect& r, uint32_t background) {
    window.build_frame();
    auto image = renderer.render(window);
    // Starts from the background, so a rect with no differing pixel returns the background itself.
    // Because the comparison is strict, ties keep the first pixel found.
    uint32_t best = background;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
      for (int x = int(r.x); x < int(r.right()); ++x) {
        // Masks off the top byte so only colour is compared.
        uint32_t p = image.at(x, y) & 0xffffff;
        if (pixels::distance(p, background) > pixels::distance(best, background)) best = p;
      }
    }
    return best;
  }

  uint32_t word(size_t n) const { return v().appearance.theme.words[n]; }
};

TEST_F(PickerFrameTest, TheCardIsCentredOverTheDimmedWindowInEachTheme) {
  open();
  Rect card = bounds("folder-picker-card");
  // Centred: (1280 − 600) / 2 = 340 and (820 − 510) / 2 = 155.
  EXPECT_EQ(card, (Rect{340, 155, 600, 510}));
  EXPECT_EQ(bounds("folder-picker-backdrop"), (Rect{0, 0, 1280, 820}));
  EXPECT_EQ(text_of("folder-picker-card"), "Open Project Folder");
  // The card's background, sampled 20 px inside its bottom-left corner.
  EXPECT_EQ(pixel(card.x + 20, card.bottom() - 20), dark_theme().words[3]);
  uint32_t dimmed = pixel(700, 800);
  // The backdrop is word 0 composited over black at alpha 0x99. The light theme below uses 0x44.
  EXPECT_TRUE(pixels::near(dimmed, pixels::over_black(dark_theme().words[0], 0x99)))
      << std::hex << dimmed;

  // Switching appearance with the picker still open recolours both the backdrop and the card.
  window.set_appearance(Appearance::Light);
  dimmed = pixel(700, 800);
  EXPECT_TRUE(pixels::near(dimmed, pixels::over_black(light_theme().words[0], 0x44)))
      << std::hex << dimmed;
  EXPECT_EQ(pixel(card.x + 20, card.bottom() - 20), light_theme().words[3]);
}

TEST_F(PickerFrameTest, TheCaretStandsBeforeThePlaceholderAndAfterTheTypedText) {
  open();
  Rect input = bounds("picker-filter-input");
  EXPECT_EQ(input.height, 34);
  std::vector<Placed> parts = children_of("picker-filter-input");
  // With an empty filter, child 1 is the caret and child 2 the placeholder. After typing, child 1
  // is the text and the caret moves to child 2.
  ASSERT_EQ(parts.size(), 3u);
  const Placed& caret = parts[1];
  const Placed& placeholder = parts[2];
  ASSERT_EQ(placeholder.element->kind, ElementKind::Text);
  EXPECT_EQ(placeholder.element->content, kPlaceholder);
  EXPECT_EQ(caret.box.width, 1.5f);
  EXPECT_EQ(caret.box.height, 14);
  EXPECT_LT(caret.box.right(), placeholder.box.x);
  // Samples the caret's centre: half of 1.5 px wide and half of 14 px tall.
  EXPECT_EQ(pixel(caret.box.x + 0.75f, caret.box.y + 7), word(11));
  uint32_t ink_empty = ink(placeholder.box, word(0));
  // The placeholder's ink lies nearer word 10, while typed text lies nearer word 8.
  EXPECT_LT(pixels::distance(ink_empty, word(10)), pixels::distance(ink_empty, word(8)))
      << std::hex << ink_empty;

  // `FrameTest::key` sends the key name without text, yet the filter below reads "co".
  EXPECT_TRUE(key("c", {}));
  EXPECT_TRUE(key("o", {}));
  parts = children_of("picker-filter-input");
  ASSERT_EQ(parts.size(), 3u);
  const Placed& typed = parts[1];
  ASSERT_EQ(typed.element->kind, ElementKind::Text);
  EXPECT_EQ(typed.element->content, "co");
  EXPECT_GE(parts[2].box.x, typed.box.right());
  EXPECT_EQ(pixel(parts[2].box.x + 0.75f, parts[2].box.y + 7), word(11));
  uint32_t ink_typed = ink(typed.box, word(0));
  EXPECT_LT(pixels::distance(ink_typed, word(8)), pixels::distance(ink_typed, word(10)))
      << std::hex << ink_typed;
}

TEST_F(PickerFrameTest, WithAProvidersHostListThePlaceholderNamesTheProvider) {
  act([](WorkspaceView& w, auto&) {
    for (const char* id : {"hst_web", "hst_db"}) {
      TargetSummary t;
      t.id = *HostId::parse(id);
      t.display_name = id;
      t.target = target_kind::Ssh{std::string("aws-") + id, std::nullopt};
      w.link.snapshot.targets.push_back(t);
    }
  });
  open();
  // The provider's placeholder shows only while the picker is on this machine. Setting the host to
  // hst_db restores the default placeholder.
  act([](WorkspaceView& w, auto&) {
    w.folder_picker.brand = ProviderBrand::Aws;
    w.folder_picker.show_hosts = true;
  });
  EXPECT_EQ(children_of("picker-filter-input")[2].element->content,
            "Filter AWS hosts or pick one below…");
  act([](WorkspaceView& w, auto&) { w.folder_picker.host = *HostId::parse("hst_db"); });
  EXPECT_EQ(children_of("picker-filter-input")[2].element->content, kPlaceholder);
}

TEST_F(PickerFrameTest, PressesInsideTheCardKeepItOpenTheBackdropAndCloseButtonClose) {
  open();
  window.focus(v().focus_handle);
  // The offset (30, 480) lies inside the 600×510 card. Pressing there takes focus back to the
  // filter from the view's handle set just above.
  press("folder-picker-card", MouseButton::Left, {}, 30, 480);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));

  struct Closer {
    const char* name;
    std::function<void()> press;
    bool hosts_asked;  // Escape would only drop a request for a host list that cannot show
  };
  const Closer closers[] = {
      {"backdrop",
       [&] {
         // x = 60 is left of the card at 340, so this lands on the backdrop alone. A mouse-down is
         // enough to close it.
         window.mouse_down(MouseEvent{.position = {60, 400}});
       },
       true},
      {"close button", [&] { press("btn-picker-close"); }, true},
      {"escape", [&] { EXPECT_TRUE(key("escape")); }, false},
  };
  // Closes the picker opened above, so each case opens it anew with ⌘O.
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.close_folder_picker(window, cx); });
  for (const Closer& c : closers) {
    SCOPED_TRACE(c.name);
    open();
    act([&](WorkspaceView& w, auto&) { w.folder_picker.show_hosts = c.hosts_asked; });
    uint64_t generation = v().folder_picker.generation;
    c.press();
    window.build_frame();
    EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
    EXPECT_FALSE(v().folder_picker.show_hosts);
    // Each way of closing bumps the generation by exactly one.
    EXPECT_EQ(v().folder_picker.generation, generation + 1);
    EXPECT_TRUE(window.is_focused(v().focus_handle));
    EXPECT_FALSE(shown("folder-picker-backdrop"));
    // The keyboard is the window's again.
    bool sidebar = v().appearance.sidebar_visible;
    // ⌘B toggles the sidebar, which proves the window gets keys again. The second press restores
    // it for the next case.
    EXPECT_TRUE(key("b", kCmd));
    EXPECT_NE(v().appearance.sidebar_visible, sidebar);
    EXPECT_TRUE(key("b", kCmd));
  }
}

TEST_F(PickerFrameTest, FinderClosesThePickerAndOpensTheChosenFolderOnThisMachine) {
  auto chooser = std::make_shared<ChooserFake>();
  window.set_folder_chooser(chooser);
  open();
  act([](WorkspaceView& w, auto&) {
    w.folder_picker.host = *HostId::parse("hst_box");
    w.folder_picker.show_hosts = true;
  });
  uint64_t generation = v().folder_picker.generation;
  // Unlike the closers above, Finder leaves `show_hosts` and the generation as they were.
  press("btn-native-mac-picker");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(v().folder_picker.show_hosts);
  EXPECT_EQ(v().folder_picker.generation, generation);
  EXPECT_TRUE(window.is_focused(v().focus_handle));
  ASSERT_EQ(chooser->asked.size(), 1u);
  EXPECT_EQ(chooser->asked[0].prompt, "Add Project Folder");
  // Takes the stored callback, leaving `pending` empty, then answers with one chosen path. The
  // folder is recorded on the local host even though the picker was on hst_box.
  std::exchange(chooser->pending, nullptr)({"/tmp/picked"});
  EXPECT_EQ(v().projects.recent_folders.front(),
            (RecentFolderEntry{local_host_id(), "/tmp/picked"}));
  EXPECT_EQ(v().projects.active_host, local_host_id());
}

}  // namespace
}  // namespace wexl::ui::picker_frame_test
