// The peer message bar in the window's frame: the chip's target as the tab changes, the draft's
// keys (what they type, what they leave to the window), its presses, and its colours sampled at
// the rectangles the layout computed.

#include "ui/views/swarm_bar.h"

#include <gtest/gtest.h>

#include "tests/ui/views/frame_fixture.h"

namespace wexl::ui::swarm_bar_test {
namespace {

constexpr Modifiers kCmd{.platform = true};

class SwarmBarTest : public FrameTest {
 protected:
  // Opens the bar as ⌘J does; the draft input has the keys.
  void open() {
    window.focus(v().focus_handle);
    ASSERT_TRUE(key("j", kCmd));
    ASSERT_TRUE(v().overlays.peer_bar().open);
    ASSERT_TRUE(window.is_focused(v().swarm_focus));
  }
  // A key as the platform sends it, with the text it types.
  bool typed(std::string name, std::string text, Modifiers m = {}) {
    window.build_frame();
    bool handled =
        window.key_down(KeyEvent{.key = std::move(name), .text = std::move(text), .modifiers = m});
    window.build_frame();
    return handled;
  }
  const PeerBar& bar() const { return v().overlays.peer_bar(); }
  std::string chip() { return text_of("swarm-target-cycle").value_or("none"); }
  // The texts the draft input shows.
  std::string input_text() {
    window.build_frame();
    std::string out;
    const Element* input = find(*window.root(), "swarm-draft-input");
    for (const Element& c : input ? input->children.at(0).children : std::vector<Element>{}) {
      if (c.kind == ElementKind::Text) out += c.content;
    }
    return out;
  }
  void set_draft(std::string text) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.set_swarm_draft(std::move(text), cx); });
  }
};

TEST_F(SwarmBarTest, TheChipFollowsTheTabAndTabWrapsForward) {
  add_session("ses_a", "alpha");
  add_session("ses_b", "beta");
  add_tab({"ses_a", "ses_b"});
  // No focused session: the stored "folder" is not offered, and the split comes first.
  act([](WorkspaceView& w, auto&) {
    w.tab_strip.set_active(0);
    w.tab_strip.set_focused(std::nullopt);
  });
  open();
  EXPECT_EQ(chip(), "To: Split Siblings");
  EXPECT_EQ(bar().target, "split");
  // The tab loses its split: the stored key stays, the chip shows the first option.
  act([](WorkspaceView& w, auto&) {
    w.tab_strip.set_tabs({WorkspaceTab{SplitNode::leaf(sid("ses_a")), sid("ses_a")}});
  });
  EXPECT_EQ(bar().target, "split");
  EXPECT_EQ(chip(), "To: alpha");

  // alpha, beta, All Live: Tab with or without Shift moves forward and wraps.
  act([](WorkspaceView& w, auto&) { w.overlays.peer_bar().target = "all"; });
  EXPECT_EQ(chip(), "To: All Live");
  EXPECT_TRUE(key("tab"));
  EXPECT_EQ(chip(), "To: alpha");
  EXPECT_TRUE(key("tab", {.shift = true}));
  EXPECT_EQ(chip(), "To: beta");
  window.focus(v().focus_handle);
  press("swarm-target-cycle");
  EXPECT_EQ(chip(), "To: All Live");
  EXPECT_TRUE(window.is_focused(v().swarm_focus));
}

TEST_F(SwarmBarTest, TheDraftTypesPastesAndBacksUpWholeCharacters) {
  std::optional<std::string> clipboard = "  pasted\nline \n";
  window.set_clipboard_reader([&] { return clipboard; });
  open();
  EXPECT_EQ(input_text(), "Tell peers… (Tab switches target, Enter sends, Esc closes)");
  EXPECT_TRUE(typed("a", "a"));
  EXPECT_TRUE(typed("b", "B", {.shift = true}));
  EXPECT_TRUE(typed("space", " "));
  EXPECT_EQ(bar().message, "aB ");
  EXPECT_EQ(input_text(), "aB ");
  // ⌘ and ⌃ chords type nothing and reach the window, which has no row for them.
  EXPECT_FALSE(typed("a", "a", kCmd));
  EXPECT_FALSE(typed("a", "\x01", {.control = true}));
  EXPECT_FALSE(typed("left", ""));
  EXPECT_EQ(bar().message, "aB ");

  EXPECT_TRUE(typed("v", "v", kCmd));
  EXPECT_EQ(bar().message, "aB pasted\nline");
  clipboard.reset();
  EXPECT_TRUE(typed("v", "v", kCmd));  // nothing to paste, still the draft's
  EXPECT_EQ(bar().message, "aB pasted\nline");

  const std::pair<const char*, const char*> endings[] = {
      {"caf\u00e9", "caf"}, {"hi\U0001F600", "hi"}, {"", ""}};
  for (auto [before, after] : endings) {
    set_draft(before);
    EXPECT_TRUE(typed("backspace", "\x7f"));
    EXPECT_EQ(bar().message, after);
  }
}

TEST_F(SwarmBarTest, BlankEnterDoesNothingAndEscapeOrCmdJCloseKeepingTheDraft) {
  open();
  set_draft("   ");
  EXPECT_TRUE(key("enter"));
  EXPECT_EQ(bar().message, "   ");
  EXPECT_EQ(v().status_message, std::nullopt);
  EXPECT_TRUE(window.is_focused(v().swarm_focus));

  set_draft("later");
  act([](WorkspaceView& w, auto&) { w.overlays.peer_bar().send_as_input = true; });
  struct Close {
    const char* key;
    Modifiers m;
  };
  for (const Close& c :
       {Close{"escape", {}}, {"escape", kCmd}, {"escape", {.control = true}}, {"j", kCmd}}) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(key(c.key, c.m));
    EXPECT_FALSE(bar().open);
    EXPECT_FALSE(shown("swarm-message-bar"));
    open();
    EXPECT_EQ(bar().message, "later");
    EXPECT_TRUE(bar().send_as_input);
    EXPECT_EQ(text_of("swarm-mode-toggle"), "Send as input");
  }
}

TEST_F(SwarmBarTest, PressesCycleToggleAndSendWithoutTakingTheFocusIntoTheInput) {
  open();
  window.focus(v().focus_handle);
  press("swarm-mode-toggle");
  EXPECT_TRUE(bar().send_as_input);
  EXPECT_EQ(text_of("swarm-mode-toggle"), "Send as input");
  EXPECT_TRUE(window.is_focused(v().swarm_focus));
  press("swarm-mode-toggle");  // the draft keeps the focus it already had
  EXPECT_EQ(text_of("swarm-mode-toggle"), "Send to inbox");
  EXPECT_TRUE(window.is_focused(v().swarm_focus));

  window.focus(v().focus_handle);
  press("swarm-draft-input");
  EXPECT_TRUE(window.is_focused(v().swarm_focus));

  window.focus(v().focus_handle);
  set_draft("  ");
  press("swarm-send-btn");
  EXPECT_FALSE(window.is_focused(v().swarm_focus));
  EXPECT_EQ(bar().message, "  ");
}

TEST_F(SwarmBarTest, TheBarSitsAboveThePanesInItsColours) {
  Rect area = bounds("pane-area");
  open();
  const auto& w = v().appearance.theme.words;
  Rect strip = bounds("swarm-message-bar");
  EXPECT_EQ(strip.height, 36);
  EXPECT_EQ(strip.y, area.y);
  EXPECT_EQ(bounds("pane-area").y, area.y + 36);
  EXPECT_EQ(bounds("pane-area").height, area.height - 36);
  EXPECT_EQ(pixel(strip.x + 4, strip.y + 18), w[3]);
  EXPECT_EQ(pixel(strip.x + 4, strip.bottom() - 1), w[7]);

  Rect send = bounds("swarm-send-btn");
  EXPECT_EQ(pixel(send.x + 3, send.y + 4), w[12]);
  Rect input = bounds("swarm-draft-input");
  EXPECT_EQ(input.y, strip.y + 6);
  EXPECT_EQ(pixel(input.x + input.width / 2, input.y), w[11]);  // focused border
  EXPECT_EQ(pixel(input.x + input.width / 2, input.y + 3), w[0]);
  window.focus(v().focus_handle);
  EXPECT_EQ(pixel(input.x + input.width / 2, input.y), w[7]);
}

}  // namespace
}  // namespace wexl::ui::swarm_bar_test
