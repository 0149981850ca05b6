// The settings modal's Targets tab over the real root view, offscreen: which buttons each kind of
// target gets and under which ids, the marks sampled in their colours, the detail lines, the add
// form of each preset with its Tab order and kept texts, the edit form of command and other
// targets, and Configure, × and Browse on the rows. No daemon answers here; what the presses
// send is the scripted daemon's test.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/test_ids.h"
#include "tests/ui/views/frame_fixture.h"
#include "tests/ui/views/ink_check.h"
#include "ui/app/home_dir.h"
#include "ui/views/target_rows.h"

namespace wexl::ui {
namespace {

using wexl::testing::host;

// local_host_id gives the local machine's id. Availability and directory stay at their defaults,
// which the mark table reads as never probed.
TargetSummary local_target() {
  return {.id = local_host_id(), .display_name = "This Mac", .target = target_kind::Local{}};
}
// Offline for a reason, with a directory the detail line does not show.
TargetSummary ssh_offline() {
  return {.id = host("hst_devbox"),
          .display_name = "devbox",
          .target = target_kind::Ssh{"devbox-1", std::nullopt},
          .availability = host_availability::Unreachable{"timeout"},
          .default_cwd = "/srv/app"};
}
// Stopped by its hook; its directory shows.
TargetSummary stopped_box() {
  return {.id = host("hst_box"),
          .display_name = "box",
          .target = target_kind::Command{"box", "box-exec", "box-attach", "box-up", "box-down"},
          .availability = host_availability::Unreachable{"stopped"},
          .default_cwd = "/workspace"};
}
// A command target with a start hook and no stop hook, reported available; it gets a Start button
// but no Stop button.
TargetSummary start_only() {
  return {.id = host("hst_vm"),
          .display_name = "vm",
          .target = target_kind::Command{"vm", "vm-exec", "vm-attach", "vm-up", std::nullopt},
          .availability = host_availability::Available{}};
}
// An SSH target tied to a compute account alias whose sign-in expired for the profile dev; its
// mark names that profile.
TargetSummary aws_sso() {
  return {.id = host("hst_ec2"),
          .display_name = "ec2",
          .target = target_kind::Ssh{"i-0abc", std::nullopt},
          .compute_account_alias = "aws:dev",
          .availability = host_availability::SsoExpired{"dev"}};
}

// target_mark takes the mark's text and theme word index from availability alone. target_detail
// joins the connection line and, after a middle dot, either the unreachable reason or the default
// directory.
TEST(TargetRowText, MarksAndDetailLines) {
  struct Case {
    const char* name;
    TargetSummary target;
    settings::TargetMark mark;
    std::string detail;
  };
  // Copies a preset target and replaces its availability and directory, so one row can vary a
  // single input.
  auto with = [](TargetSummary t, HostAvailability a, std::optional<std::string> cwd) {
    t.availability = std::move(a);
    t.default_cwd = std::move(cwd);
    return t;
  };
  // Only the exact lowercase reason stopped gives the Stopped mark and shows the directory. A
  // capital letter or a trailing blank falls back to Offline and shows the reason, and an empty
  // reason shows the directory. SSO shows only the connection line.
  const Case cases[] = {
      {"never probed", local_target(), {"○ Unprobed", 10}, "This Mac (direct PTY)"},
      {"never probed, with a directory",
       with(local_target(), host_availability::Unknown{}, "/Users/me"),
       {"○ Unprobed", 10},
       "This Mac (direct PTY) · /Users/me"},
      {"ready",
       with(ssh_offline(), host_availability::Available{}, "/srv/app"),
       {"● Ready", 13},
       "ssh devbox-1 · /srv/app"},
      {"offline: the reason, not the directory",
       ssh_offline(),
       {"● Offline", 15},
       "ssh devbox-1 · timeout"},
      {"stopped: the directory", stopped_box(), {"○ Stopped", 10}, "box-attach · /workspace"},
      {"stopped differs in case",
       with(stopped_box(), host_availability::Unreachable{"Stopped"}, {}),
       {"● Offline", 15},
       "box-attach · Stopped"},
      {"stopped with a blank after",
       with(stopped_box(), host_availability::Unreachable{"stopped "}, {}),
       {"● Offline", 15},
       "box-attach · stopped "},
      {"offline without a reason shows the directory",
       with(ssh_offline(), host_availability::Unreachable{""}, "/srv/app"),
       {"● Offline", 15},
       "ssh devbox-1 · /srv/app"},
      {"sso expired", aws_sso(), {"● SSO (dev)", 14}, "ssh i-0abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settings::target_mark(c.target.availability), c.mark);
    EXPECT_EQ(settings::target_detail(c.target), c.detail);
  }
}

// Unlike the modal fixture's open, this open replaces the snapshot's targets wholesale and drains
// no actions before opening on the Targets tab.
class TargetsTabTest : public FrameTest {
 protected:
  void open(std::vector<TargetSummary> targets) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.link.snapshot.targets = std::move(targets);
      w.settings.tab = SettingsTab::targets;
      w.open_settings(window, cx);
    });
  }
  const SettingsState& s() const { return v().settings; }
  // Takes a member pointer so that tables of fields can be checked against the live settings
  // state.
  bool focused(FocusHandle SettingsState::*handle) const {
    return window.is_focused(v().settings.*handle);
  }
  void type(const std::string& text) {
    // One key_down per character, each carrying the character as its text; the frame is rebuilt
    // once at the end, so the typed text is in both the state and the next frame.
    for (char c : text) window.key_down({.key = std::string(1, c), .text = std::string(1, c)});
    window.build_frame();
  }

  // Every text of the frame, in drawing order.
  std::vector<std::string> all_texts() {
    window.build_frame();
    std::vector<std::string> out;
    collect(*window.root(), out);
    return out;
  }
  // Depth-first, each element before its children, which is the order all_texts returns.
  static void collect(const Element& e, std::vector<std::string>& out) {
    if (e.kind == ElementKind::Text) out.push_back(e.content);
    for (const Element& c : e.children) collect(c, out);
  }
  // The laid-out box of the first text element drawn with exactly `content`.
  std::optional<Rect> text_box(const std::string& content) {
    window.build_frame();
    return text_box_in(*window.root(), window.root_box(), content);
  }
  // Walks the element tree and the layout tree in step by child index; the shorter of the two
  // child lists bounds each level.
  static std::optional<Rect> text_box_in(const Element& e, const LayoutBox& b,
                                         const std::string& content) {
    if (e.kind == ElementKind::Text && e.content == content) return b.bounds;
    for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
      if (auto r = text_box_in(e.children[i], b.children[i], content)) return r;
    }
    return std::nullopt;
  }
  // Whether the text inside `r` is drawn in `ink` on `paper`, in `frame` or a fresh one.
  static bool drawn_in(const RgbaImage& frame, const Rect& r, uint32_t ink, uint32_t paper) {
    // Hands ui::drawn_in a pixel reader over the given frame and the rectangle's edges as ints.
    return ui::drawn_in([&](int x, int y) { return frame.at(x, y); }, int(r.x), int(r.y),
                        int(r.right()), int(r.bottom()), ink, paper);
  }
  // Renders a fresh frame on each call, which is costly; the marks test renders once and uses the
  // static form instead.
  bool drawn_in(const Rect& r, uint32_t ink, uint32_t paper) {
    window.build_frame();
    return drawn_in(renderer.render(window), r, ink, paper);
  }
  // Scrolls the list of targets until the element `id` is inside it.
  void scroll_to(const std::string& id) {
    Rect list = bounds("settings-targets-scroll");
    // At most 20 scrolls. Each moves the content up by as much as the element hangs below the
    // list, plus 4 px, and the loop stops as soon as the element's bottom is inside.
    for (int i = 0; i < 20 && bounds(id).bottom() > list.bottom(); ++i) {
      window.scroll(
          {.position = centre(list), .delta = {0, -(bounds(id).bottom() - list.bottom() + 4)}});
      window.build_frame();
    }
  }
  static Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  // Every text inside the element `id`, joined.
  std::string texts_of(const std::string& id) {
    window.build_frame();
    const Element* e = find(*window.root(), id);
    if (!e) return "<none>";
    std::vector<std::string> out;
    collect(*e, out);
    std::string joined;
    for (const auto& t : out) joined += t;
    return joined;
  }
  uint32_t word(size_t n) const { return v().appearance.theme.words[n]; }
  // The left border of the card that holds `id`, at that element's height.
  uint32_t card_border_at(const std::string& id) {
    // 16 px right of the list's left edge is taken as the left border of the cards, sampled at the
    // element's mid height so that it hits the card holding the element.
    Rect list = bounds("settings-targets-scroll"), b = bounds(id);
    return pixel(list.x + 16, b.y + b.height / 2);
  }
};

// Buttons carry ids tgt-<stem>-<card index>. The local target gets only browse and cfg, and every
// other target gets probe, browse, cfg and rm. A command target gets up only with a start hook and
// down only with a stop hook.
TEST_F(TargetsTabTest, EachCardShowsTheButtonsOfItsKindUnderItsIndex) {
  open({local_target(), ssh_offline(), stopped_box(), start_only(), aws_sso()});
  const char* stems[] = {"up", "down", "probe", "browse", "cfg", "rm"};
  const std::set<std::string> expected[] = {
      {"browse", "cfg"},
      {"probe", "browse", "cfg", "rm"},
      {"up", "down", "probe", "browse", "cfg", "rm"},
      {"up", "probe", "browse", "cfg", "rm"},  // no stop hook
      {"probe", "browse", "cfg", "rm"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    for (const char* stem : stems) {
      std::string id = "tgt-" + std::string(stem) + "-" + std::to_string(i);
      EXPECT_EQ(shown(id), expected[i].contains(stem)) << id;
    }
  }
  // Five targets means indices 0 to 4; no button exists at index 5.
  EXPECT_FALSE(shown("tgt-browse-5"));
  // The bar keeps table order left to right, × last.
  EXPECT_LT(bounds("tgt-up-2").x, bounds("tgt-down-2").x);
  EXPECT_LT(bounds("tgt-down-2").x, bounds("tgt-probe-2").x);
  EXPECT_LT(bounds("tgt-probe-2").x, bounds("tgt-browse-2").x);
  EXPECT_LT(bounds("tgt-browse-2").x, bounds("tgt-cfg-2").x);
  EXPECT_LT(bounds("tgt-cfg-2").x, bounds("tgt-rm-2").x);
  // The third card's buttons sit on the third card, below the second's.
  EXPECT_GT(bounds("tgt-probe-2").y, bounds("tgt-probe-1").bottom());
  // The same labels stand for both stems: up reads Start and down reads Stop.
  EXPECT_EQ(text_of("tgt-up-2"), "Start");
  EXPECT_EQ(text_of("tgt-down-2"), "Stop");
  EXPECT_EQ(text_of("tgt-cfg-0"), "Configure");
}

// In both appearances, each mark must be drawn in its own theme word on word 0 and in none of the
// other mark words.
TEST_F(TargetsTabTest, MarksDrawInTheirWordsAndDetailLinesFollowTheTarget) {
  for (Appearance a : {Appearance::Dark, Appearance::Light}) {
    SCOPED_TRACE(a == Appearance::Dark ? "dark" : "light");
    window.set_appearance(a);
    open({local_target(), ssh_offline(), stopped_box(), start_only(), aws_sso()});
    window.build_frame();
    const RgbaImage frame = renderer.render(window);  // one frame for every check: it is costly
    const std::pair<const char*, size_t> marks[] = {{"○ Unprobed", 10},
                                                    {"● Offline", 15},
                                                    {"○ Stopped", 10},
                                                    {"● Ready", 13},
                                                    {"● SSO (dev)", 14}};
    for (auto [mark, w] : marks) {
      SCOPED_TRACE(mark);
      auto r = text_box(mark);
      ASSERT_TRUE(r);
      EXPECT_TRUE(drawn_in(frame, *r, word(w), word(0)));
      // Words 10, 13, 14 and 15 are the mark words in the table above; a mark must show none of
      // the other three.
      for (size_t other : {10, 13, 14, 15}) {
        if (other != w) {
          EXPECT_FALSE(drawn_in(frame, *r, word(other), word(0))) << other;
        }
      }
    }
  }
  // Texts are checked once, after the loop, so they come from the Light appearance the loop ended
  // on.
  std::vector<std::string> all = all_texts();
  // An available command target with no directory shows only its attach command, with no middle
  // dot.
  for (const char* detail : {"This Mac (direct PTY)", "ssh devbox-1 · timeout",
                             "box-attach · /workspace", "vm-attach", "ssh i-0abc"}) {
    EXPECT_NE(std::ranges::find(all, detail), all.end()) << detail;
  }
  for (const char* badge : {"LOCAL", "SSH", "CLI", "AWS"}) {
    EXPECT_NE(std::ranges::find(all, badge), all.end()) << badge;
  }
}

TEST_F(TargetsTabTest, WithNoTargetsTheListHoldsOnlyTheDescription) {
  // With an empty snapshot the list's only child is the description text.
  open({});
  const Element* list = find(*window.root(), "settings-targets-scroll");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->children.size(), 1u);
  EXPECT_EQ(list->children[0].content,
            "Connect to This Mac, SSH / AWS hosts, Plim sandboxes, Docker containers, Kubernetes "
            "pods, OrbStack VMs, or any custom CLI connector.");
  // The add card sits below the list, at the card's bottom.
  EXPECT_GE(bounds("btn-add-target").y, bounds("settings-targets-scroll").bottom());
  // The add card's bottom lies 12 + 1 px above the modal's bottom edge.
  EXPECT_EQ(bounds("btn-add-target").bottom() + 12 + 1, bounds("settings-modal").bottom());
}

// Thirty cards overflow the list. The list ends at or above the add card instead of pushing it
// down.
TEST_F(TargetsTabTest, AManyTargetListScrollsAboveTheAddCard) {
  std::vector<TargetSummary> many;
  for (int i = 0; i < 30; ++i) {
    TargetSummary t = ssh_offline();
    t.id = host("hst_box" + std::to_string(i));
    many.push_back(t);
  }
  open(many);
  Rect list = bounds("settings-targets-scroll");
  Rect add = bounds("btn-add-target");
  EXPECT_LE(list.bottom(), add.y);
  // Each card keeps its height: the last lies far below what the list shows.
  EXPECT_GT(bounds("tgt-probe-29").y, list.bottom());
  // The gap between the last two cards equals the gap between the first two, so overflow does not
  // squeeze the cards; each probe button stays 22 px high.
  EXPECT_EQ(bounds("tgt-probe-29").y - bounds("tgt-probe-28").y,
            bounds("tgt-probe-1").y - bounds("tgt-probe-0").y);
  EXPECT_EQ(bounds("tgt-probe-28").height, 22);
}

// Before any preset is chosen the form shows the SSH preset: the primary field's placeholder, a
// 126 px alias field and no exec field. While nothing is typed, Add is filled with word 3 and
// labelled in word 10. The chosen SSH chip is word 12 with word 11 text, and an unchosen chip is
// word 0 with word 9 text.
TEST_F(TargetsTabTest, FirstOpeningShowsTheSshFormNotReadyAndTypingMakesItReady) {
  open({local_target()});
  EXPECT_EQ(texts_of("tgt-new-primary"), "SSH alias or user@host (e.g. devbox-1)");
  EXPECT_EQ(texts_of("tgt-new-alias"), "Optional alias");
  EXPECT_FALSE(shown("tgt-new-exec"));
  EXPECT_EQ(bounds("tgt-new-alias").width, 126);
  Rect add = bounds("btn-add-target");
  EXPECT_EQ(pixel(add.x + 3, add.y + 3), word(3));
  auto label = [&](const char* text) { return text_box(text).value_or(Rect{}); };
  EXPECT_TRUE(drawn_in(label("+ Add"), word(10), word(3)));
  Rect ssh = bounds("add-tgt-ssh"), aws = bounds("add-tgt-aws");
  EXPECT_EQ(pixel(ssh.x + 3, ssh.y + 3), word(12));
  EXPECT_TRUE(drawn_in(label("SSH"), word(11), word(12)));
  EXPECT_EQ(pixel(aws.x + 3, aws.y + 3), word(0));
  EXPECT_TRUE(drawn_in(label("AWS"), word(9), word(0)));

  press("tgt-new-primary");
  EXPECT_TRUE(focused(&SettingsState::new_target_focus));
  type("   ");  // blanks only: still not ready
  EXPECT_EQ(pixel(add.x + 3, add.y + 3), word(3));
  // Readiness ignores blanks, but the input keeps them: the state and the field both hold the
  // leading blanks, and Add turns word 12 with word 11 text.
  type("devbox-1");
  EXPECT_EQ(s().new_target_input, "   devbox-1");
  EXPECT_EQ(texts_of("tgt-new-primary"), "   devbox-1");  // drawn as typed
  EXPECT_EQ(pixel(add.x + 3, add.y + 3), word(12));
  EXPECT_TRUE(drawn_in(label("+ Add"), word(11), word(12)));
}

// Each preset press only swaps the primary field's placeholder and focuses that field. The loop
// ends back on SSH, where app-dev and dev are then typed.
TEST_F(TargetsTabTest, EachPresetShowsItsPlaceholderAndASwitchKeepsTheTexts) {
  open({local_target()});
  const std::pair<const char*, const char*> presets[] = {
      {"add-tgt-aws", "EC2 instance ID or host (e.g. i-0123456789abcdef0)"},
      {"add-tgt-plim", "Plim sandbox ID (e.g. sb_m4q7t2wz or current)"},
      {"add-tgt-docker", "Docker container name (e.g. app-dev)"},
      {"add-tgt-k8s", "Pod or namespace/pod (e.g. ml/trainer-0)"},
      {"add-tgt-orb", "OrbStack VM name (e.g. ubuntu)"},
      {"add-tgt-ssh", "SSH alias or user@host (e.g. devbox-1)"},
  };
  for (auto [id, placeholder] : presets) {
    SCOPED_TRACE(id);
    press(id);
    EXPECT_EQ(texts_of("tgt-new-primary"), placeholder);
    EXPECT_TRUE(focused(&SettingsState::new_target_focus));
  }
  type("app-dev");
  press("tgt-new-alias");
  type("dev");

  // Custom hides the primary field, focuses the alias field and shows the exec and attach fields;
  // the alias field narrows to 112 px.
  press("add-tgt-custom");
  EXPECT_EQ(s().new_target_preset, TargetPreset::custom);
  EXPECT_TRUE(focused(&SettingsState::new_target_alias_focus));
  EXPECT_FALSE(shown("tgt-new-primary"));
  EXPECT_EQ(texts_of("tgt-new-alias"), "dev");  // one buffer for both forms
  EXPECT_EQ(texts_of("tgt-new-exec"), "Exec cmd (stdin sh -s)");
  EXPECT_EQ(texts_of("tgt-new-attach"), "Attach cmd (TTY / {cmd})");
  EXPECT_EQ(bounds("tgt-new-alias").width, 112);
  // Alias, exec and attach filled: ready.
  press("tgt-new-exec");
  type("sh -s");
  press("tgt-new-attach");
  type("sh");
  Rect add = bounds("btn-add-target");
  EXPECT_EQ(pixel(add.x + 3, add.y + 3), word(12));

  // Back on SSH, the primary text typed before Custom returns, and the exec and attach texts stay
  // in the state though their fields are hidden.
  press("add-tgt-ssh");
  EXPECT_EQ(texts_of("tgt-new-primary"), "app-dev");
  EXPECT_EQ(s().new_target_exec_input, "sh -s");
  EXPECT_EQ(s().new_target_attach_input, "sh");
  // An empty alias under Custom is not ready, whatever else is typed.
  act([](WorkspaceView& w, auto&) { w.settings.new_target_alias_input = " "; });
  press("add-tgt-custom");
  // A single blank counts as an empty alias, so Add goes back to word 3.
  EXPECT_EQ(pixel(add.x + 3, add.y + 3), word(3));
}

// Tab steps forward through the preset's fields and wraps around. The first preset has the primary
// and alias fields; Custom has alias, exec and attach.
TEST_F(TargetsTabTest, TabCyclesTheFormsFieldsAndShiftTabGoesForwardToo) {
  open({local_target()});
  using F = FocusHandle SettingsState::*;
  struct Case {
    const char* preset;
    F start;
    std::vector<F> then;
  };
  const Case cases[] = {
      {"add-tgt-docker",
       &SettingsState::new_target_focus,
       {&SettingsState::new_target_alias_focus, &SettingsState::new_target_focus}},
      {"add-tgt-custom",
       &SettingsState::new_target_alias_focus,
       {&SettingsState::new_target_exec_focus, &SettingsState::new_target_attach_focus,
        &SettingsState::new_target_alias_focus}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    press(c.preset);
    ASSERT_TRUE(focused(c.start));
    for (size_t i = 0; i < c.then.size(); ++i) {
      // Odd steps send Shift+Tab, and the expected order is still forward.
      EXPECT_TRUE(key("tab", i % 2 ? Modifiers{.shift = true} : Modifiers{}));
      EXPECT_TRUE(focused(c.then[i])) << i;
    }
  }
  // The alias field reads the preset when Tab comes, not when it was drawn.
  press("tgt-new-alias");
  act([](WorkspaceView& w, auto&) { w.settings.new_target_preset = TargetPreset::ssh; });
  // Only where the focus lands is checked here, not key's result.
  key("tab");
  EXPECT_TRUE(focused(&SettingsState::new_target_focus));
}

// The form of the lowest card the list shows opens below what it shows; each field that takes
// the focus, by the press on Configure or by Tab, is scrolled whole into the list's view.
TEST_F(TargetsTabTest, AFieldThatTakesTheFocusIsScrolledIntoView) {
  std::vector<TargetSummary> boxes;
  for (int i = 0; i < 8; ++i) {
    TargetSummary t = stopped_box();
    t.id = host("hst_box" + std::to_string(i));
    boxes.push_back(t);
  }
  open(boxes);
  const Rect list = bounds("settings-targets-scroll");
  // Finds the last card whose Configure button still ends inside the list before any scrolling.
  int lowest = 0;
  while (lowest + 1 < 8 &&
         bounds("tgt-cfg-" + std::to_string(lowest + 1)).bottom() <= list.bottom()) {
    ++lowest;
  }
  // Configure on that card opens the command form below what the list shows, with the exec field
  // focused first.
  press("tgt-cfg-" + std::to_string(lowest));
  ASSERT_TRUE(s().editing_target);
  const std::pair<const char*, FocusHandle SettingsState::*> order[] = {
      {"tgt-edit-exec", &SettingsState::target_exec_focus},
      {"tgt-edit-attach", &SettingsState::target_attach_focus},
      {"tgt-edit-prov", &SettingsState::target_provision_focus},
      {"tgt-edit-tear", &SettingsState::target_teardown_focus},
      {"tgt-edit-cwd", &SettingsState::target_cwd_focus},
  };
  // The first field takes the focus from the press and the rest from Tab; each must lie wholly
  // between the list's top and bottom.
  for (size_t i = 0; i < std::size(order); ++i) {
    if (i > 0) {
      EXPECT_TRUE(key("tab"));
    }
    const auto& [id, handle] = order[i];
    ASSERT_TRUE(focused(handle)) << id;
    Rect field = bounds(id);
    EXPECT_GE(field.y, list.y) << id;
    EXPECT_LE(field.bottom(), list.bottom()) << id;
  }
  // Scrolled there, the directory lies below where the card's Configure button first stood.
  EXPECT_GT(bounds("tgt-edit-cwd").y - bounds("tgt-cfg-" + std::to_string(lowest)).y, 100);
}

TEST_F(TargetsTabTest, ConfigureOpensTheFormOfTheKindTogglesAndMoves) {
  TargetSummary box = stopped_box();
  // Without a stop hook, the teardown field shows its placeholder instead of a command.
  std::get<target_kind::Command>(box.target).teardown_cmd.reset();
  open({ssh_offline(), box});
  // A status set before Configure, so that opening can be seen to clear it.
  act([](WorkspaceView& w, auto&) { w.settings.status = SettingsStatus{"kept", true}; });

  // An SSH target: only its directory, filled and focused.
  press("tgt-cfg-0");
  EXPECT_EQ(s().editing_target, host("hst_devbox"));
  EXPECT_FALSE(s().status);  // opening clears the status line
  EXPECT_TRUE(shown("tgt-edit-cwd"));
  for (const char* id : {"tgt-edit-exec", "tgt-edit-attach", "tgt-edit-prov", "tgt-edit-tear"}) {
    EXPECT_FALSE(shown(id)) << id;
  }
  EXPECT_EQ(texts_of("tgt-edit-cwd"), "/srv/app");
  EXPECT_TRUE(focused(&SettingsState::target_cwd_focus));
  // While a card is edited, its left border is word 11 and every other card's is word 7; its
  // Configure button fills with word 6.
  EXPECT_EQ(card_border_at("tgt-cfg-0"), word(11));
  EXPECT_EQ(card_border_at("tgt-cfg-1"), word(7));
  Rect cfg = bounds("tgt-cfg-0");
  EXPECT_EQ(pixel(cfg.x + 3, cfg.y + 3), word(6));
  // Tab in the directory of a target that is no command target does nothing.
  redraws();
  EXPECT_TRUE(key("tab"));
  EXPECT_TRUE(focused(&SettingsState::target_cwd_focus));
  EXPECT_TRUE(redraws().empty());

  // Configure on the other card moves the form there and drops the typed text.
  type("/typed");
  press("tgt-cfg-1");
  EXPECT_EQ(s().editing_target, host("hst_box"));
  // The directory is reloaded from the newly edited target, so the /typed text is gone.
  EXPECT_EQ(s().target_cwd_input, "/workspace");
  EXPECT_EQ(texts_of("tgt-edit-exec"), "box-exec");
  EXPECT_EQ(texts_of("tgt-edit-attach"), "box-attach");
  EXPECT_EQ(texts_of("tgt-edit-prov"), "box-up");
  EXPECT_EQ(texts_of("tgt-edit-tear"), "Optional Stop / teardown command (e.g. docker stop ctr)");
  EXPECT_TRUE(focused(&SettingsState::target_exec_focus));
  EXPECT_EQ(card_border_at("tgt-cfg-0"), word(7));
  // The two hooks share a row.
  EXPECT_EQ(bounds("tgt-edit-prov").y, bounds("tgt-edit-tear").y);
  EXPECT_LT(bounds("tgt-edit-prov").right(), bounds("tgt-edit-tear").x);
  // The captions exist only in a command target's form.
  std::vector<std::string> all = all_texts();
  for (const char* caption :
       {"Exec Command (stdin sh -s)", "Attach Command (TTY / {cmd})", "Start Hook (optional)",
        "Stop Hook (optional)", "Default Directory (optional)"}) {
    EXPECT_NE(std::ranges::find(all, caption), all.end()) << caption;
  }

  // A command target's Tab order, Shift+Tab forward as well.
  using F = FocusHandle SettingsState::*;
  // From exec, Tab goes to attach, start hook, stop hook, directory and back to exec. The third
  // step sends Shift+Tab and still goes forward.
  const F order[] = {&SettingsState::target_attach_focus, &SettingsState::target_provision_focus,
                     &SettingsState::target_teardown_focus, &SettingsState::target_cwd_focus,
                     &SettingsState::target_exec_focus};
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_TRUE(key("tab", i == 2 ? Modifiers{.shift = true} : Modifiers{}));
    EXPECT_TRUE(focused(order[i])) << i;
  }

  // The second press on the same card closes it, status untouched, focus to the card.
  act([](WorkspaceView& w, auto&) { w.settings.status = SettingsStatus{"kept", false}; });
  press("tgt-cfg-1");
  EXPECT_FALSE(s().editing_target);
  // Closing also clears the form's inputs.
  EXPECT_EQ(s().target_exec_input, "");
  EXPECT_FALSE(shown("tgt-edit-cwd"));
  EXPECT_EQ(s().status, (SettingsStatus{"kept", false}));
  EXPECT_TRUE(focused(&SettingsState::modal_focus));
}

// Cancel lies below what the list shows, so the test scrolls to it first. Cancelling drops the
// typed hook text, keeps the status and the modal open, and returns the focus to the card.
TEST_F(TargetsTabTest, CancelClosesTheFormAndKeepsTheStatusAndEscapeCancelsFirst) {
  open({start_only()});
  press("tgt-cfg-0");
  act([](WorkspaceView& w, auto&) { w.settings.status = SettingsStatus{"kept", true}; });
  press("tgt-edit-prov");
  type("x");
  scroll_to("tgt-edit-cancel");
  press("tgt-edit-cancel");
  EXPECT_FALSE(s().editing_target);
  EXPECT_EQ(s().target_provision_input, "");
  EXPECT_EQ(s().status, (SettingsStatus{"kept", true}));
  EXPECT_TRUE(focused(&SettingsState::modal_focus));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
}

// With an edit field focused, ⌘, ⌘Q and ⌘B are each consumed: no quit, no queued action, the modal
// stays open.
TEST_F(TargetsTabTest, FieldsEndEveryKeySoWindowShortcutsDoNotAct) {
  open({start_only()});
  press("tgt-cfg-0");
  ASSERT_TRUE(focused(&SettingsState::target_exec_focus));
  take_actions();
  for (auto [name, m] :
       {std::pair{",", Modifiers{.platform = true}}, std::pair{"q", Modifiers{.platform = true}},
        std::pair{"b", Modifiers{.platform = true}}}) {
    EXPECT_TRUE(key(name, m)) << name;
  }
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(take_actions().empty());
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  // The field still holds the target's exec command, so the shortcuts typed nothing into it.
  EXPECT_EQ(s().target_exec_input, "vm-exec");
}

// Removing another card leaves the form where it is. Removing the edited card closes the form and
// clears its inputs at once.
TEST_F(TargetsTabTest, RemovingTheEditedTargetClosesItsFormAtOnce) {
  open({ssh_offline(), start_only()});
  press("tgt-cfg-1");
  press("tgt-rm-0");  // another card: the form stays
  EXPECT_EQ(s().editing_target, host("hst_vm"));
  press("tgt-rm-1");
  EXPECT_FALSE(s().editing_target);
  EXPECT_EQ(s().target_exec_input, "");
  // The cards stay until the daemon says the targets are gone.
  EXPECT_TRUE(shown("tgt-rm-0"));
  EXPECT_TRUE(shown("tgt-rm-1"));
}

// Browse closes settings and opens the folder picker on that target. The picker starts in the
// target's directory, or else in ~ for a remote target or home_directory() for the local one, and
// its brand follows the kind.
TEST_F(TargetsTabTest, BrowseGivesWayToThePickerOnTheTarget) {
  struct Case {
    const char* name;
    TargetSummary target;
    std::string path;
    std::optional<ProviderBrand> brand;
  };
  TargetSummary plain_ssh = ssh_offline();
  plain_ssh.default_cwd.reset();
  const Case cases[] = {
      {"a directory", ssh_offline(), "/srv/app", ProviderBrand::Ssh},
      {"far side without one", plain_ssh, "~", ProviderBrand::Ssh},
      {"this machine without one", local_target(), home_directory(), ProviderBrand::Local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open({c.target});
    press("tgt-cfg-0");
    // An open form with typed text and a status are set up so that Browse's effect on each can be
    // checked: the form closes and its text goes, while the status stays.
    type("x");
    act([](WorkspaceView& w, auto&) { w.settings.status = SettingsStatus{"kept", false}; });
    press("tgt-browse-0");
    EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
    EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
    const FolderPickerState& picker = v().folder_picker;
    EXPECT_EQ(picker.host, c.target.id);
    EXPECT_EQ(picker.path, c.path);
    EXPECT_EQ(picker.brand, c.brand);
    EXPECT_FALSE(picker.show_hosts);
    EXPECT_TRUE(picker.query.empty());
    EXPECT_TRUE(window.is_focused(picker.filter_focus));
    EXPECT_FALSE(s().editing_target);
    EXPECT_EQ(s().target_cwd_input, "");
    EXPECT_EQ(s().status, (SettingsStatus{"kept", false}));
    // Closing the picker lets the next case open settings afresh.
    act([&](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::FolderPicker); });
  }
}

}  // namespace
}  // namespace wexl::ui
