// The Targets tab's operations against a scripted daemon: what the add and edit forms send
// (present-empty against absent members), the form checks, and how each answer of the row
// actions shows in the status line.

#include <gtest/gtest.h>

#include "tests/ui/app/settings_ops_fixture.h"

namespace wexl::ui::testing {
namespace {

using wexl::testing::ServerReply;

// Drives the target add, edit, probe, start, stop and remove operations through op against a
// scripted daemon, and drain lets the answers arrive before the status line and form fields are
// read. ssh_target and command_target build summaries of the two target kinds, and target_answer
// wraps one as the daemon's reply. Without answer_with or script, a request gets the default
// acknowledgement, which is not a target. The checks cover the request each form sends, the
// message each refusal shows, when a pending text appears, and whether each request carries its
// own idempotency key or none.
TargetSummary ssh_target(const char* id, std::string name,
                         HostAvailability availability = host_availability::Unknown{}) {
  return TargetSummary{.id = host(id),
                       .display_name = std::move(name),
                       .target = target_kind::Ssh{"devbox-1", std::nullopt},
                       .availability = std::move(availability)};
}

TargetSummary command_target(const char* id, std::string name) {
  return TargetSummary{
      .id = host(id),
      .display_name = std::move(name),
      .target = target_kind::Command{"box", "box-exec", "box-attach", "box-up", "box-down"},
      .default_cwd = "/srv"};
}

// Wraps the summary as a Target reply to the given frame, the only kind of answer these operations
// treat as success.
ServerReply target_answer(const RequestFrame& frame, TargetSummary t) {
  return wexl::testing::answer(frame, response_data::Target{std::move(t)});
}

using TargetOps = SettingsOpsTest;

// One set of add-form inputs: the preset, the four typed texts, and either the request expected
// or, when sent is empty, the refusal message expected instead.
struct AddCase {
  const char* name;
  TargetPreset preset;
  const char* target;
  const char* alias;
  const char* exec;
  const char* attach;
  std::optional<request::HostAdd> sent;  // none: refused in the window with `message`
  // Stays empty for cases that send.
  const char* message = "";
};

TEST_F(TargetOps, TheAddFormSendsItsPresetsFieldsOrSaysWhatIsMissing) {
  const std::string custom_missing =
      "Custom targets require an alias, exec command, and attach command.";
  // For SSH an empty alias is sent as the target text, with no target_arg. A non-custom preset
  // ignores exec and attach texts typed earlier. Custom reads only its alias, exec and attach,
  // trimmed, and is refused if any of them is blank after trimming. Every other preset refuses an
  // empty or blank target and names the preset in the message.
  const AddCase cases[] = {
      {"ssh without alias", TargetPreset::ssh, "devbox-1", "", "", "",
       request::HostAdd{.alias = "devbox-1", .preset = TargetPreset::ssh}},
      {"docker with alias, custom texts typed before", TargetPreset::docker, "app-dev", "devbox-1",
       "left-exec", "left-attach",
       request::HostAdd{
           .alias = "devbox-1", .preset = TargetPreset::docker, .target_arg = "app-dev"}},
      {"texts read trimmed", TargetPreset::kubernetes, "  ns/pod \t", "  k ", "", "",
       request::HostAdd{.alias = "k", .preset = TargetPreset::kubernetes, .target_arg = "ns/pod"}},
      {"custom reads its own three", TargetPreset::custom, "not-read", " box ", " run-it ",
       " attach-it ",
       request::HostAdd{.alias = "box",
                        .preset = TargetPreset::custom,
                        .exec_cmd = "run-it",
                        .attach_cmd = "attach-it"}},
      {"custom with a blank attach", TargetPreset::custom, "", "box", "run-it", "   ", std::nullopt,
       custom_missing.c_str()},
      {"custom without alias", TargetPreset::custom, "x", "", "run-it", "attach-it", std::nullopt,
       custom_missing.c_str()},
      {"ssh empty", TargetPreset::ssh, " ", "named", "", "", std::nullopt,
       "Enter a target for SSH before adding."},
      {"aws empty", TargetPreset::aws, "", "", "", "", std::nullopt,
       "Enter a target for AWS before adding."},
      {"plim empty", TargetPreset::plim, "", "", "", "", std::nullopt,
       "Enter a target for Plim before adding."},
      {"docker empty", TargetPreset::docker, "", "", "exec", "attach", std::nullopt,
       "Enter a target for Docker before adding."},
      {"kubernetes empty", TargetPreset::kubernetes, "", "", "", "", std::nullopt,
       "Enter a target for K8s before adding."},
      {"orbstack empty", TargetPreset::orb_stack, "", "", "", "", std::nullopt,
       "Enter a target for OrbStack before adding."},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = received<request::HostAdd>().size();
    op([&](WorkspaceView& w, auto& cx) {
      // A status set beforehand shows that a send clears it and a refusal replaces it.
      w.settings.status = ok("earlier");
      w.settings.new_target_preset = c.preset;
      w.settings.new_target_input = c.target;
      w.settings.new_target_alias_input = c.alias;
      w.settings.new_target_exec_input = c.exec;
      w.settings.new_target_attach_input = c.attach;
      w.add_target(cx);
    });
    drain();
    auto sent = received<request::HostAdd>();
    if (c.sent) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back(), *c.sent);
      EXPECT_EQ(status(), std::nullopt);  // cleared; the default answer is not a target
    } else {
      EXPECT_EQ(sent.size(), before);
      EXPECT_EQ(status(), failed(c.message));
    }
    // Nothing but a target answer touches what was typed.
    EXPECT_EQ(settings().new_target_input, c.target);
    EXPECT_EQ(settings().new_target_alias_input, c.alias);
    EXPECT_EQ(settings().new_target_exec_input, c.exec);
    EXPECT_EQ(settings().new_target_attach_input, c.attach);
  }
}

TEST_F(TargetOps, AnAddedTargetEmptiesTheTextsKeepsThePresetAndNamesItsBadge) {
  // Answers every add with an SSH target, whatever preset was sent.
  answer_with<request::HostAdd>([](const request::HostAdd&, const RequestFrame& frame) {
    return target_answer(frame, ssh_target("hst_new", "devbox-1"));
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_target_preset = TargetPreset::docker;
    w.settings.new_target_input = "app-dev";
    w.settings.new_target_alias_input = "devbox-1";
    w.settings.new_target_exec_input = "typed earlier";
    w.add_target(cx);
  });
  drain();
  // The badge comes from the kind of the answered target, SSH here, not from the chosen preset.
  EXPECT_EQ(status(), ok("Added target 'devbox-1' [SSH]. Click Probe or Browse to connect."));
  // The preset stays for the next add, while all four texts are emptied, the exec text too.
  EXPECT_EQ(settings().new_target_preset, TargetPreset::docker);
  EXPECT_EQ(settings().new_target_input, "");
  EXPECT_EQ(settings().new_target_alias_input, "");
  EXPECT_EQ(settings().new_target_exec_input, "");
  EXPECT_EQ(settings().new_target_attach_input, "");
}

TEST_F(TargetOps, ARefusedAddKeepsWhatWasTypedAndTwoSubmitsAreTwoKeys) {
  answer_with<request::HostAdd>([](const request::HostAdd&, const RequestFrame& frame) {
    return wexl::testing::error_answer(frame, ErrorCode::invalid_argument, "alias taken");
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_target_input = "devbox-1";
    w.add_target(cx);
    w.add_target(cx);  // Enter twice before any answer
  });
  drain();
  // The refusal shows its error code in brackets before the daemon's message, and the typed target
  // stays.
  EXPECT_EQ(status(), failed("[InvalidArgument] alias taken"));
  EXPECT_EQ(settings().new_target_input, "devbox-1");
  // Each submit is a request of its own with its own idempotency key.
  EXPECT_TRUE(distinct_keys(keys_of("host_add")));
}

TEST_F(TargetOps, TheEditFormSendsCommandsOnlyForACommandTargetOfTheList) {
  op([](WorkspaceView& w, auto&) {
    w.link.snapshot.targets = {ssh_target("hst_ssh", "devbox-1"), command_target("hst_cmd", "box")};
  });

  // An SSH target: no commands, only the directory, even when it is empty; the command fields
  // are not read whatever they hold.
  op([](WorkspaceView& w, auto& cx) {
    // The form is filled from the summary; an SSH target's empty directory is still sent as "",
    // and the stray exec text is not sent.
    w.settings.begin_edit_target(w.link.snapshot.targets[0]);
    w.settings.target_exec_input = "stray";
    w.save_target_edit(cx);
  });
  drain();
  // A command target whose stop hook was emptied: all four commands, the empty one as "".
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_target(w.link.snapshot.targets[1]);
    // The blank teardown text trims to "" and is still sent; the other three commands are sent as
    // the summary filled them, and the directory is trimmed.
    w.settings.target_teardown_input = "  ";
    w.settings.target_cwd_input = " /srv/app ";
    w.save_target_edit(cx);
  });
  drain();
  // A target that is not in the list (gone meanwhile) is not taken for a command target.
  op([](WorkspaceView& w, auto& cx) {
    // The target kind is judged from the list, not from the summary given to the form, so a target
    // missing from the list sends only its directory, "/srv" here.
    w.settings.begin_edit_target(command_target("hst_gone", "gone"));
    w.save_target_edit(cx);
  });
  drain();
  auto sent = received<request::HostConfigure>();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (request::HostConfigure{.selector = "hst_ssh", .default_cwd = ""}));
  EXPECT_EQ(sent[1], (request::HostConfigure{.selector = "hst_cmd",
                                             .exec_cmd = "box-exec",
                                             .attach_cmd = "box-attach",
                                             .provision_cmd = "box-up",
                                             .teardown_cmd = "",
                                             .default_cwd = "/srv/app"}));
  EXPECT_EQ(sent[2], (request::HostConfigure{.selector = "hst_gone", .default_cwd = "/srv"}));
  EXPECT_TRUE(distinct_keys(keys_of("host_configure")));
}

TEST_F(TargetOps, ASavedEditClosesTheFormAndARefusedOneKeepsIt) {
  op([](WorkspaceView& w, auto&) { w.link.snapshot.targets = {command_target("hst_cmd", "box")}; });

  // No form open: nothing is sent and nothing redraws.
  op([](WorkspaceView& w, auto& cx) { w.save_target_edit(cx); });
  EXPECT_TRUE(redraws().empty());

  answer_with<request::HostConfigure>([](const request::HostConfigure&, const RequestFrame& f) {
    return wexl::testing::error_answer(f, ErrorCode::not_found, "no such target");
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_target(w.link.snapshot.targets[0]);
    w.settings.target_provision_input = "box-up --fast";
    w.save_target_edit(cx);
  });
  drain();
  EXPECT_EQ(status(), failed("[NotFound] no such target"));
  // On refusal the form stays open on hst_cmd and keeps the typed provision text, so a later save
  // sends it again.
  EXPECT_EQ(settings().editing_target, host("hst_cmd"));
  EXPECT_EQ(settings().target_provision_input, "box-up --fast");

  answer_with<request::HostConfigure>([](const request::HostConfigure&, const RequestFrame& f) {
    return target_answer(f, command_target("hst_cmd", "Box Renamed"));
  });
  // Saving again sends the still-open form; the status shows the answered target's name, and the
  // form closes with its fields emptied.
  op([](WorkspaceView& w, auto& cx) { w.save_target_edit(cx); });
  drain();
  EXPECT_EQ(status(), ok("Saved settings for 'Box Renamed'."));
  EXPECT_EQ(settings().editing_target, std::nullopt);
  EXPECT_EQ(settings().target_provision_input, "");
  EXPECT_EQ(settings().target_cwd_input, "");
  // Two requests in all, since the call made with no form open sent none.
  EXPECT_EQ(received<request::HostConfigure>().size(), 2u);
}

// One availability in the probe's reply and the status expected after it; an empty status means
// the line is cleared.
struct ProbeCase {
  HostAvailability availability;
  std::optional<SettingsStatus> shown;
};

TEST_F(TargetOps, AProbeShowsItsPendingTextThenTheTargetsAvailability) {
  const ProbeCase cases[] = {
      {host_availability::Available{}, ok("'Dev Box' is reachable.")},
      {host_availability::Unknown{}, std::nullopt},
      {host_availability::Unreachable{"ssh: connection refused"},
       failed("'Dev Box': ssh: connection refused")},
      {host_availability::SsoExpired{"corp-dev"},
       failed("'Dev Box' needs AWS SSO re-auth (corp-dev).")},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.shown ? c.shown->text : "cleared");
    // The reply is held until released, so the pending text can be checked before the answer
    // arrives.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    answer_with<request::HostProbe>([availability = c.availability, released](
                                        const request::HostProbe& probe, const RequestFrame& f) {
      EXPECT_EQ(probe.selector, "hst_dev");
      ServerReply reply = target_answer(f, ssh_target("hst_dev", "Dev Box", availability));
      reply.release = released;
      return reply;
    });
    op([](WorkspaceView& w, auto& cx) { w.probe_target("hst_dev", cx); });
    EXPECT_EQ(status(), ok("Probing target…"));
    release.set_value();
    drain();
    // Available shows success, Unknown clears the line, and Unreachable or an expired sign-in
    // shows a failure carrying its reason or profile name.
    EXPECT_EQ(status(), c.shown);
  }
  // A probe changes nothing, so it goes without a key and may simply be sent again.
  for (const auto& key : keys_of("host_probe")) EXPECT_EQ(key, std::nullopt);
}

TEST_F(TargetOps, StartAndStopShowTheirPendingTextsThenTheirOutcome) {
  // Provision is answered with a target and teardown with an I/O error; any other request gets the
  // default answer.
  script([](const RequestFrame& f) -> std::optional<ServerReply> {
    if (std::holds_alternative<request::HostProvision>(f.request)) {
      return target_answer(f, command_target("hst_cmd", "Box"));
    }
    if (std::holds_alternative<request::HostTeardown>(f.request)) {
      return wexl::testing::error_answer(f, ErrorCode::io, "stop hook failed");
    }
    return std::nullopt;
  });
  op([](WorkspaceView& w, auto& cx) { w.start_target("hst_cmd", cx); });
  EXPECT_EQ(status(), ok("Starting target…"));
  drain();
  EXPECT_EQ(status(), ok("Started 'Box'."));

  op([](WorkspaceView& w, auto& cx) { w.stop_target("hst_cmd", cx); });
  EXPECT_EQ(status(), ok("Stopping target…"));
  drain();
  EXPECT_EQ(status(), failed("[Io] stop hook failed"));
  // Only the single start sent a provision request, and it names the target.
  EXPECT_EQ(received<request::HostProvision>(), (std::vector{request::HostProvision{"hst_cmd"}}));
}

TEST_F(TargetOps, AnAnswerOfAnotherKindLeavesThePendingText) {
  // The default answer is an acknowledgement, not a target.
  op([](WorkspaceView& w, auto& cx) {
    w.stop_target("hst_cmd", cx);
    w.stop_target("hst_cmd", cx);  // a second quick click: a second request, its own key
  });
  drain();
  // Nothing replaces the pending text, since only a target answer does.
  EXPECT_EQ(status(), ok("Stopping target…"));
  EXPECT_TRUE(distinct_keys(keys_of("host_teardown")));
}

TEST_F(TargetOps, ARemoveWritesNoPendingTextAndShowsOnlyARefusal) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.status = ok("'Dev Box' is reachable.");
    // A remove writes no pending text, so the earlier status stays, and an acknowledged remove
    // leaves it unchanged too.
    w.remove_target("hst_dev", cx);
  });
  EXPECT_EQ(status(), ok("'Dev Box' is reachable."));
  drain();
  EXPECT_EQ(status(), ok("'Dev Box' is reachable."));

  answer_with<request::HostRemove>([](const request::HostRemove&, const RequestFrame& f) {
    return wexl::testing::error_answer(f, ErrorCode::invalid_argument, "target has sessions");
  });
  op([](WorkspaceView& w, auto& cx) { w.remove_target("hst_dev", cx); });
  drain();
  // Only a refusal reaches the status line.
  EXPECT_EQ(status(), failed("[InvalidArgument] target has sessions"));
  EXPECT_EQ(received<request::HostRemove>(),
            (std::vector{request::HostRemove{"hst_dev"}, request::HostRemove{"hst_dev"}}));
  // Both removes went out, each with its own key.
  EXPECT_TRUE(distinct_keys(keys_of("host_remove")));
}

}  // namespace
}  // namespace wexl::ui::testing
