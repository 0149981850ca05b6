// The Environment tab's operations against a scripted daemon: which request a submit builds,
// the fields emptied once the daemon stored it and kept when it did not, the quiet row
// operations, the scope chips' words and cycle, and a typed value's bytes gone from the field's
// storage wherever the field is emptied.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string_view>

#include "tests/ui/app/settings_ops_fixture.h"
#include "ui/app/env_scope.h"
#include "ui/app/secret_wipe.h"

namespace wexl::ui::testing {
namespace {

using wexl::testing::ServerReply;

// The bytes a string's storage holds, up to its capacity, whatever its length now.
std::string_view storage_of(const std::string& text) {
  return std::string_view(text.data(), text.capacity());
}

class EnvOps : public SettingsOpsTest {
 protected:
  // The daemon shares every variable under the name and scope it was sent.
  void accept_shares() {
    script([](const RequestFrame& f) -> std::optional<ServerReply> {
      SharedEnvVar shared;
      if (const auto* set = std::get_if<request::EnvSet>(&f.request)) {
        shared = SharedEnvVar{.name = set->name, .scope = set->scope, .value_present = true};
      } else if (const auto* share = std::get_if<request::EnvShare>(&f.request)) {
        shared = SharedEnvVar{.name = share->name, .scope = share->scope};
      } else {
        return std::nullopt;
      }
      return wexl::testing::answer(f, response_data::EnvVar{shared});
    });
  }
};

TEST(EnvScopeChips, EachScopeHasItsWordAndTheChipsCycleThroughAllThree) {
  struct Row {
    EnvScope scope;
    std::string_view label;
    EnvScope next;
  };
  const Row rows[] = {
      {EnvScope::all_sessions, "All", EnvScope::agents_only},
      {EnvScope::agents_only, "Agents", EnvScope::shells_only},
      {EnvScope::shells_only, "Shells", EnvScope::all_sessions},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(env_scope_label(r.scope), r.label);
    EXPECT_EQ(next_env_scope(r.scope), r.next);
  }
}

TEST(SecretWipe, EveryByteOfTheStorageIsOverwrittenAndTheStorageKept) {
  // A long value lives on the heap, a short one inside the string; an edited one may have left
  // bytes past its end.
  for (std::string secret : {std::string(300, 's'), std::string("short-pw"), std::string()}) {
    std::string edited = secret + "-tail";
    edited.resize(secret.size());
    const char* storage = edited.data();
    wipe_secret(edited);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(edited.data(), storage);
    std::string_view bytes = storage_of(edited);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; }));
  }
}

struct SubmitCase {
  const char* name;
  const char* value;
  EnvScope draft;
  Request sent;
  const char* shown;
};

TEST_F(EnvOps, ASubmitSetsATypedValueOrSharesTheMachinesOwnAndEmptiesBothFieldsOnceStored) {
  const SubmitCase cases[] = {
      {"GITHUB_TOKEN", "", EnvScope::all_sessions,
       request::EnvShare{"GITHUB_TOKEN", EnvScope::all_sessions, true},
       "Sharing 'GITHUB_TOKEN' (All)."},
      // The name is trimmed, the value sent exactly as typed.
      {"  API_KEY \t", "s3cret ", EnvScope::agents_only,
       request::EnvSet{"API_KEY", "s3cret ", EnvScope::agents_only, true},
       "Sharing 'API_KEY' (Agents)."},
      // One blank is a value.
      {"PADDING", " ", EnvScope::shells_only,
       request::EnvSet{"PADDING", " ", EnvScope::shells_only, true}, "Sharing 'PADDING' (Shells)."},
  };
  accept_shares();
  for (const SubmitCase& c : cases) {
    SCOPED_TRACE(c.name);
    op([&](WorkspaceView& w, auto& cx) {
      w.settings.status = failed("earlier");
      w.settings.env_name_input = c.name;
      w.settings.env_value_input = c.value;
      w.settings.env_scope_draft = c.draft;
      w.submit_env_var(cx);
      // Until the daemon has it, the form keeps what was typed.
      EXPECT_EQ(w.settings.env_name_input, c.name);
      EXPECT_EQ(w.settings.env_value_input, c.value);
      EXPECT_EQ(w.settings.status, std::nullopt);
    });
    drain();
    auto frames = server->received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().request, c.sent);
    EXPECT_TRUE(frames.back().idempotency_key);
    EXPECT_EQ(status(), ok(c.shown));
    EXPECT_EQ(settings().env_name_input, "");
    EXPECT_EQ(settings().env_value_input, "");
    EXPECT_EQ(settings().env_scope_draft, c.draft);  // kept for the next share
  }
}

TEST_F(EnvOps, ANameBegunWhileTheShareIsOnItsWayIsKeptWhenItIsStored) {
  std::promise<void> answer_now;
  std::shared_future<void> released = answer_now.get_future().share();
  answer_with<request::EnvShare>([released](const request::EnvShare& r, const RequestFrame& f) {
    wexl::testing::ServerReply reply =
        wexl::testing::answer(f, response_data::EnvVar{SharedEnvVar{.name = r.name}});
    reply.release = released;
    return reply;
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.env_name_input = "FIRST";
    w.submit_env_var(cx);
  });
  ASSERT_TRUE(await_requests<request::EnvShare>(1));
  op([](WorkspaceView& w, auto&) {
    w.settings.env_name_input = "SECOND";
    w.settings.env_value_input = "next value";
  });
  answer_now.set_value();
  drain();
  EXPECT_EQ(status(), ok("Sharing 'FIRST' (All)."));
  EXPECT_EQ(settings().env_name_input, "SECOND");
  EXPECT_EQ(settings().env_value_input, "next value");
}

TEST_F(EnvOps, ABlankNameIsRefusedAndKeepsTheTypedValue) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.env_name_input = "   ";
    w.settings.env_value_input = "typed";
    w.submit_env_var(cx);
  });
  drain();
  EXPECT_EQ(status(), failed("Enter an environment variable name."));
  EXPECT_EQ(settings().env_name_input, "   ");
  EXPECT_EQ(settings().env_value_input, "typed");
  EXPECT_TRUE(received<request::EnvSet>().empty());
  EXPECT_TRUE(received<request::EnvShare>().empty());
}

// What the user typed (a secret they may have to fetch again) outlives a share that did not
// happen: the refusal or the failure shows in the status line over the form as it was.
TEST_F(EnvOps, ARefusedOrUnansweredShareKeepsWhatWasTyped) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<SettingsStatus> shown;  // none: any error
  };
  const Case cases[] = {
      {"PATH", "/evil", failed("[InvalidArgument] reserved name")},
      {"BAD NAME", "", failed("[InvalidArgument] reserved name")},
      {"HUNG_UP", "s3cret", std::nullopt},
  };
  script([](const RequestFrame& f) -> std::optional<wexl::testing::ServerReply> {
    const bool set = std::holds_alternative<request::EnvSet>(f.request);
    const auto* share = std::get_if<request::EnvShare>(&f.request);
    if (!set && !share) return std::nullopt;
    if (set && std::get<request::EnvSet>(f.request).name == "HUNG_UP") {
      return wexl::testing::ServerReply{.kind = wexl::testing::ServerReply::Kind::close};
    }
    return wexl::testing::error_answer(f, ErrorCode::invalid_argument, "reserved name");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op([&](WorkspaceView& w, auto& cx) {
      w.settings.env_name_input = c.name;
      w.settings.env_value_input = c.value;
      w.submit_env_var(cx);
    });
    drain();
    ASSERT_TRUE(status());
    EXPECT_TRUE(status()->is_error) << status()->text;
    if (c.shown) {
      EXPECT_EQ(status(), c.shown);
    }
    EXPECT_EQ(settings().env_name_input, c.name);
    EXPECT_EQ(settings().env_value_input, c.value);
  }
}

TEST_F(EnvOps, TheValuesBytesLeaveTheFieldsStorageWhereverTheFieldIsEmptied) {
  accept_shares();
  // A value long enough to live on the heap, and one short enough to live in the string itself.
  for (const std::string& secret :
       {std::string("ghp_") + std::string(60, 'q'), std::string("pw-7")}) {
    SCOPED_TRACE(secret);
    // Emptying a string writes its first byte only; the rest is what would linger.
    auto holds_secret = [&](const std::string& field) {
      return storage_of(field).find(secret.substr(1)) != std::string_view::npos;
    };
    auto type_secret = [&] {
      op([&](WorkspaceView& w, auto&) {
        w.settings.env_name_input = "TOKEN";
        w.settings.env_value_input = secret;
      });
    };

    type_secret();
    op([&](WorkspaceView& w, auto& cx) { w.submit_env_var(cx); });
    drain();
    EXPECT_FALSE(holds_secret(settings().env_value_input));

    type_secret();
    op([&](WorkspaceView& w, auto& cx) {
      w.open_settings(window, cx);
      w.close_settings(window, cx);
      EXPECT_FALSE(holds_secret(w.settings.env_value_input));
    });

    type_secret();
    op([&](WorkspaceView& w, auto& cx) {
      w.apply_daemon_event(daemon_event::OpenSettings{false, std::nullopt}, cx);
      EXPECT_FALSE(holds_secret(w.settings.env_value_input));
    });
  }
}

TEST_F(EnvOps, RowOperationsSendTheirOneChangeAndShowOnlyARefusal) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.status = ok("kept");
    w.settings.env_scope_draft = EnvScope::agents_only;
    w.settings.env_name_input = "TYPED";
    w.settings.env_value_input = "typed value";
    w.share_detected_env_var("AWS_PROFILE", cx);
  });
  drain();
  op([](WorkspaceView& w, auto& cx) { w.set_env_var_enabled("A", false, cx); });
  drain();
  op([](WorkspaceView& w, auto& cx) { w.set_env_var_enabled("B", true, cx); });
  drain();
  op([](WorkspaceView& w, auto& cx) { w.set_env_var_scope("C", EnvScope::all_sessions, cx); });
  drain();
  op([](WorkspaceView& w, auto& cx) { w.remove_env_var("D", cx); });
  drain();
  EXPECT_TRUE(redraws().empty());  // successes show when the daemon's events arrive
  EXPECT_EQ(status(), ok("kept"));
  EXPECT_EQ(settings().env_name_input, "TYPED");
  EXPECT_EQ(settings().env_value_input, "typed value");

  EXPECT_EQ(received<request::EnvShare>(),
            (std::vector{request::EnvShare{"AWS_PROFILE", EnvScope::agents_only, true}}));
  EXPECT_EQ(received<request::EnvUpdate>(),
            (std::vector{request::EnvUpdate{.name = "A", .enabled = false},
                         request::EnvUpdate{.name = "B", .enabled = true},
                         request::EnvUpdate{.name = "C", .scope = EnvScope::all_sessions}}));
  EXPECT_EQ(received<request::EnvRemove>(), (std::vector{request::EnvRemove{"D"}}));
  EXPECT_TRUE(distinct_keys(keys_of("env_update")));

  answer_with<request::EnvRemove>([](const request::EnvRemove&, const RequestFrame& f) {
    return wexl::testing::error_answer(f, ErrorCode::not_found, "no shared variable 'D'");
  });
  op([](WorkspaceView& w, auto& cx) { w.remove_env_var("D", cx); });
  drain();
  EXPECT_EQ(status(), failed("[NotFound] no shared variable 'D'"));
}

}  // namespace
}  // namespace wexl::ui::testing
