// The Targets tab drawn in the window over a scripted daemon: Enter in each field of the add form
// and "+ Add" send the form, each row button sends its request for its own row's target, and
// Enter and Save in the edit form send it while Cancel sends nothing. What each request holds
// and how its answer shows is the operations' own test.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/app/settings_ops_fixture.h"

namespace wexl::ui::testing {
namespace {

// An ssh target with no second value, shown as row 1 in the row test, where its id hst_devbox is
// the one the probe and remove requests for that row must carry.
TargetSummary ssh_target() {
  return {.id = host("hst_devbox"),
          .display_name = "devbox",
          .target = target_kind::Ssh{"devbox-1", std::nullopt}};
}
// A command target with all four commands and a default working directory of /srv. The edit test
// expects the four commands back unchanged in HostConfigure, and the cwd to become /srv/app once
// "/app" is typed after the text already in the field.
TargetSummary command_target() {
  return {.id = host("hst_box"),
          .display_name = "box",
          .target = target_kind::Command{"box", "box-exec", "box-attach", "box-up", "box-down"},
          .default_cwd = "/srv"};
}

// Opens the settings window on the Targets tab before each test. Every helper rebuilds the frame
// after acting, so the next bounds lookup sees the layout the last input produced.
class TargetsTabWiring : public SettingsOpsTest {
 protected:
  void SetUp() override {
    SettingsOpsTest::SetUp();
    // The tab is chosen before open_settings so the window opens on Targets.
    op([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.settings.tab = SettingsTab::targets;
      w.open_settings(window, cx);
    });
  }
  // Replaces the targets in the daemon snapshot and builds a frame, so the rows and their buttons
  // exist before any press looks them up.
  void show_targets(std::vector<TargetSummary> targets) {
    op([&](WorkspaceView& w, auto&) { w.link.snapshot.targets = std::move(targets); });
    window.build_frame();
  }
  // Clicks the centre of the element with this id; bounds at x=100 with width 40, for example,
  // give a click at x=120. The frame is built first so the bounds are current, and again after the
  // click so its effect is drawn. A missing id fails the assertion with the id in the message.
  void press(const std::string& id) {
    window.build_frame();
    auto b = window.bounds_of(id);
    ASSERT_TRUE(b) << id;
    Point at{b->x + b->width / 2, b->y + b->height / 2};
    window.mouse_down({.button = MouseButton::Left, .position = at});
    window.mouse_up({.button = MouseButton::Left, .position = at});
    window.build_frame();
  }
  // Named keys such as "enter" carry no text; type() passes each character as both the key name
  // and its text.
  void key(const std::string& name, const std::string& typed = "") {
    window.key_down({.key = name, .text = typed});
    window.build_frame();
  }
  void type(const std::string& text) {
    for (char c : text) key(std::string(1, c), std::string(1, c));
  }
  // Scrolls the list of targets until the element is inside it.
  void scroll_to(const std::string& id) {
    window.build_frame();
    Rect list = *window.bounds_of("settings-targets-scroll");
    // Stops after at most 20 rounds. Each round scrolls up by how far the element's bottom lies
    // below the list's bottom, plus 4; a bottom 30 below the list gives a delta of -34. The wheel
    // is placed 8 pixels inside the list's corner so it lands on the list.
    for (int i = 0; i < 20 && window.bounds_of(id)->bottom() > list.bottom(); ++i) {
      float by = window.bounds_of(id)->bottom() - list.bottom() + 4;
      window.scroll({.position = {list.x + 8, list.y + 8}, .delta = {0, -by}});
      window.build_frame();
    }
  }
};

// Each case picks a preset, presses each field in the given order and types into it, then submits
// once. The newest HostAdd must equal the expected request. For the ssh and kubernetes presets the
// primary field becomes the alias; for docker it becomes target_arg beside the typed alias.
TEST_F(TargetsTabWiring, EnterInEachAddFieldAndThePlusButtonSendTheForm) {
  show_targets({});
  struct Case {
    const char* name;
    const char* preset;
    std::vector<std::pair<const char*, const char*>> typed;  // field, text
    std::function<void()> submit;
    request::HostAdd sent;
  };
  auto enter = [this] { key("enter"); };
  // The two custom cases type exec and attach in opposite orders, so Enter is sent from a
  // different focused field each time: whichever field was pressed last.
  const Case cases[] = {
      {"enter in the target field",
       "add-tgt-ssh",
       {{"tgt-new-primary", "devbox-1"}},
       enter,
       {.alias = "devbox-1", .preset = TargetPreset::ssh}},
      {"enter in the alias field",
       "add-tgt-docker",
       {{"tgt-new-primary", "app-dev"}, {"tgt-new-alias", "dev"}},
       enter,
       {.alias = "dev", .preset = TargetPreset::docker, .target_arg = "app-dev"}},
      {"enter in the exec field",
       "add-tgt-custom",
       {{"tgt-new-alias", "c1"}, {"tgt-new-attach", "sh"}, {"tgt-new-exec", "sh -s"}},
       enter,
       {.alias = "c1", .preset = TargetPreset::custom, .exec_cmd = "sh -s", .attach_cmd = "sh"}},
      {"enter in the attach field",
       "add-tgt-custom",
       {{"tgt-new-alias", "c2"}, {"tgt-new-exec", "x -s"}, {"tgt-new-attach", "x"}},
       enter,
       {.alias = "c2", .preset = TargetPreset::custom, .exec_cmd = "x -s", .attach_cmd = "x"}},
      {"the + Add button",
       "add-tgt-k8s",
       {{"tgt-new-primary", "ml/trainer-0"}},
       [this] { press("btn-add-target"); },
       {.alias = "ml/trainer-0", .preset = TargetPreset::kubernetes}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four inputs are cleared, so each case starts from empty fields whatever the previous
    // case typed.
    op([](WorkspaceView& w, auto&) {
      SettingsState& s = w.settings;
      s.new_target_input.clear();
      s.new_target_alias_input.clear();
      s.new_target_exec_input.clear();
      s.new_target_attach_input.clear();
    });
    press(c.preset);
    for (auto [field, text] : c.typed) {
      press(field);
      type(text);
    }
    // Counting first lets each case wait for exactly one new HostAdd, while earlier cases'
    // requests stay in the received list.
    size_t before = received<request::HostAdd>().size();
    c.submit();
    ASSERT_TRUE(await_requests<request::HostAdd>(before + 1));
    EXPECT_EQ(received<request::HostAdd>().back(), c.sent);
  }
}

// Row ids count from 0: row 0 is the local host, row 1 the ssh target, row 2 the command target.
// Up and down on row 2 must give provision and teardown for hst_box. Probe and remove on row 1
// must name hst_devbox and never a neighbour.
TEST_F(TargetsTabWiring, EachRowButtonSendsItsRequestForItsOwnRow) {
  show_targets({TargetSummary{.id = local_host_id(), .display_name = "This Mac"}, ssh_target(),
                command_target()});
  press("tgt-up-2");
  press("tgt-down-2");
  press("tgt-probe-1");
  press("tgt-rm-1");
  press("tgt-probe-2");
  // Each wait is for a count, because the requests may arrive in any order. The probes are sorted
  // by selector before the comparison for the same reason.
  ASSERT_TRUE(await_requests<request::HostProvision>(1));
  ASSERT_TRUE(await_requests<request::HostTeardown>(1));
  ASSERT_TRUE(await_requests<request::HostProbe>(2));
  ASSERT_TRUE(await_requests<request::HostRemove>(1));
  EXPECT_EQ(received<request::HostProvision>(), std::vector{request::HostProvision{"hst_box"}});
  EXPECT_EQ(received<request::HostTeardown>(), std::vector{request::HostTeardown{"hst_box"}});
  auto probes = received<request::HostProbe>();
  std::ranges::sort(probes, {}, &request::HostProbe::selector);
  EXPECT_EQ(probes, (std::vector{request::HostProbe{"hst_box"}, request::HostProbe{"hst_devbox"}}));
  EXPECT_EQ(received<request::HostRemove>(), std::vector{request::HostRemove{"hst_devbox"}});
  // The presses above never reached the card behind: the focus stayed with the modal.
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
}

// Enter in a field and the Save button both send the full form. After each, the focus must be back
// on the modal. Cancel closes the form and sends nothing.
TEST_F(TargetsTabWiring, EnterAndSaveSendTheEditFormAndCancelSendsNothing) {
  show_targets({command_target()});
  // Opening row 0's form puts the focus in its exec field; the test then moves to the cwd field
  // and types at the end of the "/srv" already there.
  press("tgt-cfg-0");
  ASSERT_TRUE(window.is_focused(v().settings.target_exec_focus));
  press("tgt-edit-cwd");
  type("/app");
  key("enter");
  ASSERT_TRUE(await_requests<request::HostConfigure>(1));
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  const request::HostConfigure expected{.selector = "hst_box",
                                        .exec_cmd = "box-exec",
                                        .attach_cmd = "box-attach",
                                        .provision_cmd = "box-up",
                                        .teardown_cmd = "box-down",
                                        .default_cwd = "/srv/app"};
  EXPECT_EQ(received<request::HostConfigure>().back(), expected);

  // The default answer is no target, so the form stays open for Save.
  ASSERT_TRUE(v().settings.editing_target);
  // The provision field is pressed first, so Save is reached from a field other than the one Enter
  // was sent from. The second request must equal the first, so the form still holds /srv/app.
  press("tgt-edit-prov");
  // Save can lie below the visible part of the list, so it is scrolled into view before it is
  // pressed.
  scroll_to("tgt-edit-save");
  press("tgt-edit-save");
  ASSERT_TRUE(await_requests<request::HostConfigure>(2));
  EXPECT_EQ(received<request::HostConfigure>().back(), expected);
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));

  // Pending work is drained before editing_target is checked. A count still at 2 shows that Cancel
  // sent no HostConfigure.
  press("tgt-edit-cancel");
  drain();
  EXPECT_FALSE(v().settings.editing_target);
  EXPECT_EQ(received<request::HostConfigure>().size(), 2u);
}

}  // namespace
}  // namespace wexl::ui::testing
