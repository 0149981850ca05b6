// The peer message bar's operations on a root view whose daemon is scripted: the recipient
// targets offered for the tabs and sessions, cycling and the stale-key fallback, opening and
// closing, and the mail each target sends (one request per recipient, each with its own key,
// no sender), with the draft and status line after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/ui/app/scripted_view.h"

namespace wexl::ui::testing {
namespace {

// Tests the peer message bar on a root view whose daemon answers are scripted. The small helpers
// reshape sessions into exited ones, folder members or children. SwarmOps sets the session list,
// tabs and focus through act before each check. Tests read targets through swarm_target_options
// and current_swarm_target, change the stored key through the bar's target field, and send with
// set_swarm_draft then send_swarm_message. Mail is checked from the recorded mail_send frames,
// awaited by count because answers arrive later, and the draft, key and status line are read
// after.
FolderId fid(const char* id) { return *FolderId::parse(id); }

// Exit code 0 is enough to make a session not live, which drops it from the per-session labels and
// from split recipients.
SessionSummary exited(SessionSummary s) {
  s.lifecycle = session_lifecycle::Exited{0};
  return s;
}
SessionSummary in_folder(SessionSummary s, const char* folder) {
  s.folder_id = fid(folder);
  return s;
}
// Only the parent id is set; the Parent and Children targets are derived from these links.
SessionSummary child_of(SessionSummary s, const char* parent) {
  s.parent_session_id = sid(parent);
  return s;
}

class SwarmOps : public ScriptedViewTest {
 protected:
  void SetUp() override { make_view(); }

  // The session list, the tabs (the first one active when there is one) and the focus.
  void arrange(std::vector<SessionSummary> sessions, std::vector<WorkspaceTab> tabs,
               const char* focused) {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.sessions = std::move(sessions);
      // Index 0 is made active only when there is a tab, so an empty tab list leaves none active.
      w.tab_strip.set_active(tabs.empty() ? std::nullopt : std::optional<size_t>(0));
      w.tab_strip.set_tabs(std::move(tabs));
      w.tab_strip.set_focused(focused ? std::optional(sid(focused)) : std::nullopt);
    });
  }
  // Labels come in offered order, so each case checks the order as well as the set.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const SwarmTarget& t : v().swarm_target_options()) out.push_back(t.label);
    return out;
  }
  // The key is stored as given, even one that is not offered; it is resolved only when the current
  // target is read.
  void choose(std::string key) {
    act([&](WorkspaceView& w, auto&) { w.overlays.peer_bar().target = std::move(key); });
  }
  // send_as_input is set before the draft and the send, so the send sees it.
  void send(std::string draft, bool as_input = false) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.overlays.peer_bar().send_as_input = as_input;
      w.set_swarm_draft(std::move(draft), cx);
      w.send_swarm_message(window, cx);
    });
  }
  const PeerBar& bar() const { return v().overlays.peer_bar(); }
};

TEST_F(SwarmOps, OptionsFollowTheTabTheFocusAndTheSessionList) {
  struct Case {
    const char* name;
    std::vector<SessionSummary> sessions;
    std::vector<WorkspaceTab> tabs;
    const char* focused;
    std::vector<std::string> labels;
  };
  // Group targets come before the session labels, and All Live is always last in these cases;
  // Children needs a live child.
  const Case cases[] = {
      {"no focused session: the live sessions and All Live",
       {session("ses_a", "alpha"), exited(session("ses_b", "beta")), session("ses_c", "gamma")},
       {tab({"ses_a"})},
       nullptr,
       {"alpha", "gamma", "All Live"}},
      {"a split tab, a parent and a live child",
       {child_of(session("ses_a", "alpha"), "ses_p"), session("ses_b", "beta"),
        session("ses_p", "parent"), child_of(session("ses_k", "kid"), "ses_a")},
       {tab({"ses_a", "ses_b"})},
       "ses_a",
       {"Split Siblings", "Folder Peers", "Parent", "Children", "alpha", "beta", "parent", "kid",
        "All Live"}},
      {"an exited child is no reason for Children",
       {session("ses_a", "alpha"), exited(child_of(session("ses_k", "kid"), "ses_a"))},
       {tab({"ses_a"})},
       "ses_a",
       {"Folder Peers", "alpha", "All Live"}},
      {"a focus the list does not know offers no folder or parent",
       {session("ses_b", "beta")},
       {tab({"ses_x"})},
       "ses_x",
       {"beta", "All Live"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arrange(c.sessions, c.tabs, c.focused);
    EXPECT_EQ(labels(), c.labels);
    // The default key shows the first option where "folder" is not offered.
    choose("folder");
    // Where Folder Peers is not offered, a stored "folder" resolves to the first option. For
    // example, the unknown focus ses_x gives beta.
    bool folder_offered = std::ranges::count(c.labels, "Folder Peers") == 1;
    EXPECT_EQ(v().current_swarm_target().label, folder_offered ? "Folder Peers" : c.labels[0]);
  }
}

// With the two-pane split focused on ses_a, there are five options, so cycling from "all" wraps to
// "split" and then goes to "folder".
TEST_F(SwarmOps, CyclingWrapsAndAStaleKeyFallsBackToTheFirstOption) {
  arrange({session("ses_a", "alpha"), session("ses_b", "beta")}, {tab({"ses_a", "ses_b"})},
          "ses_a");
  // Split Siblings, Folder Peers, alpha, beta, All Live.
  choose("all");
  act([](WorkspaceView& w, auto& cx) { w.cycle_swarm_target(cx); });
  EXPECT_EQ(bar().target, "split");
  act([](WorkspaceView& w, auto& cx) { w.cycle_swarm_target(cx); });
  EXPECT_EQ(bar().target, "folder");

  // The tab loses its split: a stored "split" is no longer offered.
  choose("split");
  // The stored key stays "split" after the tab loses its split; only the resolved target changes.
  arrange({session("ses_a", "alpha"), session("ses_b", "beta")}, {tab({"ses_a"})}, "ses_a");
  EXPECT_EQ(v().current_swarm_target(), (SwarmTarget{"folder", "Folder Peers"}));
  act([](WorkspaceView& w, auto& cx) { w.cycle_swarm_target(cx); });
  EXPECT_EQ(bar().target, "folder");  // a stale key cycles to the first option
}

// The stale key ses_gone is settled to "folder" on opening, Settings closes, and the bar takes
// focus.
TEST_F(SwarmOps, OpeningSettlesTheTargetClosesSettingsAndClosingKeepsTheDraft) {
  arrange({session("ses_a", "alpha")}, {tab({"ses_a"})}, "ses_a");
  choose("ses_gone");
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.open_settings(window, cx);
    w.set_swarm_draft("half a thought", cx);
    w.overlays.peer_bar().send_as_input = true;
    w.toggle_swarm_bar(window, cx);
  });
  EXPECT_TRUE(bar().open);
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(bar().target, "folder");
  EXPECT_TRUE(window.is_focused(v().swarm_focus));

  choose("ses_a");
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_swarm_bar(window, cx); });
  EXPECT_FALSE(bar().open);
  EXPECT_FALSE(window.is_focused(v().swarm_focus));
  // Toggling open, closing, then opening again shows that closing keeps the draft, the key and the
  // as-input flag.
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_swarm_bar(window, cx); });
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.close_swarm_bar(window, cx); });
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_swarm_bar(window, cx); });
  EXPECT_EQ(bar().message, "half a thought");
  EXPECT_EQ(bar().target, "ses_a");
  EXPECT_TRUE(bar().send_as_input);
}

// Who each target reaches: the `to` of the mail_send requests, in order.
TEST_F(SwarmOps, EachTargetSendsOneMessagePerRecipientWithItsOwnKeyAndNoSender) {
  // ses_a is focused. It is in fld_one at /w, its parent ses_p has exited, and it has one live
  // child and one exited child; ses_c matches the folder by directory alone.
  const std::vector<SessionSummary> sessions = {
      in_folder(child_of(session("ses_a", "alpha", "/w"), "ses_p"), "fld_one"),
      in_folder(session("ses_b", "beta", "/elsewhere"), "fld_one"),
      session("ses_c", "gamma", "/w"),  // no folder, but the same target and directory
      session("ses_d", "delta", "/other"),
      exited(in_folder(session("ses_e", "gone", "/w"), "fld_one")),
      exited(session("ses_p", "parent", "/w")),
      child_of(session("ses_k", "kid", "/k"), "ses_a"),
      exited(child_of(session("ses_z", "dead kid", "/k"), "ses_a")),
  };
  struct Case {
    const char* key;
    std::vector<std::string> to;
  };
  // Split keeps the tab's order, ses_b then ses_d, and leaves out the focused ses_a and the exited
  // ses_e.
  const Case cases[] = {
      {"folder", {"ses_a", "ses_b", "ses_c"}},  // the focused session itself included
      {"parent", {"ses_p"}},                    // even when the parent has exited
      {"children", {"ses_k"}},
      {"split", {"ses_b", "ses_d"}},  // the focused pane and the exited one left out
      {"ses_d", {"ses_d"}},
      {"all", {"all"}},
  };
  arrange(sessions, {tab({"ses_a", "ses_b", "ses_e", "ses_d"}, "ses_a")}, "ses_a");
  // Keys are gathered across every case, so a key reused by a later send also fails.
  std::set<std::string> keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Frames from earlier cases are counted first, so only this send's frames are checked.
    size_t before = frames_of("mail_send").size();
    choose(c.key);
    // Single-recipient targets send as input, so inject must match. The surrounding blanks and
    // newline are trimmed to "hello peers".
    send("  hello peers \n", c.to.size() == 1);
    ASSERT_TRUE(await_requests<request::MailSend>(before + c.to.size()));
    auto frames = frames_of("mail_send");
    ASSERT_EQ(frames.size(), before + c.to.size());
    std::vector<std::string> to;
    for (size_t i = before; i < frames.size(); ++i) {
      const auto& mail = std::get<request::MailSend>(frames[i].request);
      to.push_back(mail.to);
      EXPECT_EQ(mail.body, "hello peers");
      EXPECT_EQ(mail.from, std::nullopt);
      EXPECT_EQ(mail.inject, c.to.size() == 1);
      ASSERT_TRUE(frames[i].idempotency_key);
      EXPECT_TRUE(keys.insert(frames[i].idempotency_key->str()).second) << "key used twice";
    }
    EXPECT_EQ(to, c.to);
    EXPECT_EQ(bar().message, "");
    // After a send the draft is cleared but the chosen key stays.
    EXPECT_EQ(bar().target, c.key);
  }
}

TEST_F(SwarmOps, BlankOrUnmatchedDraftsSendNothingAndKeepTheDraft) {
  arrange({session("ses_a", "alpha"), exited(session("ses_b", "beta"))}, {tab({"ses_a", "ses_b"})},
          "ses_a");
  act([](WorkspaceView& w, auto&) { w.status_message = "earlier"; });
  // A draft of only blanks sends nothing, keeps the draft, and leaves the earlier status in place.
  send(" \t\n ");
  EXPECT_EQ(bar().message, " \t\n ");
  EXPECT_EQ(v().status_message, "earlier");

  // The split's only other pane has exited.
  choose("split");
  send("anyone?");
  EXPECT_EQ(v().status_message, "No live recipient sessions matched this target.");
  EXPECT_EQ(bar().message, "anyone?");
  // settle lets any queued request reach the daemon before checking that none did.
  settle();
  EXPECT_TRUE(frames_of("mail_send").empty());
}

TEST_F(SwarmOps, AFailedSendIsReportedAndTheOthersStillGo) {
  // Every mail except the one to ses_c is answered with not_found; other requests get the default
  // answer.
  script([](const RequestFrame& frame) -> std::optional<wexl::testing::ServerReply> {
    auto* mail = std::get_if<request::MailSend>(&frame.request);
    if (!mail || mail->to == "ses_c") return std::nullopt;
    return wexl::testing::error_answer(frame, ErrorCode::not_found, "no session " + mail->to);
  });
  arrange({session("ses_a", "alpha"), session("ses_b", "beta"), session("ses_c", "gamma")},
          {tab({"ses_a"})}, "ses_a");
  choose("folder");
  send("hi");
  // The status is still empty right after sending, because failures come with the answers;
  // run_until waits for one.
  EXPECT_EQ(v().status_message, std::nullopt);
  ASSERT_TRUE(run_until([&] { return v().status_message.has_value(); }));
  // One failure does not stop the others: all three recipients still get a request.
  EXPECT_EQ(frames_of("mail_send").size(), 3u);
  EXPECT_NE(v().status_message->find("no session ses_a"), std::string::npos) << *v().status_message;
  EXPECT_EQ(bar().message, "");
}

}  // namespace
}  // namespace wexl::ui::testing
