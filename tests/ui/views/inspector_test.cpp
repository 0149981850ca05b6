// The session inspector on the offscreen platform: its fields and their fallbacks, the mailbox's
// choice, order and cards, and its three buttons; a failing acknowledgement against a real
// daemon.

#include "ui/views/inspector.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "proto/error.h"
#include "support/daemon_home.h"
#include "support/wexl_run.h"
#include "tests/ui/views/pixel_math.h"
#include "tests/ui/views/views_fixture.h"

namespace wexl::ui::viewtest {
namespace {

const SessionId S = sid("ses_S");

MailMessage mail(const std::string& id, std::optional<std::string> from, const std::string& to,
                 std::string body, std::optional<int64_t> acked = std::nullopt) {
  MailMessage m;
  m.id = mid(id);
  if (from) m.from_session_id = sid(*from);
  m.to_session_id = sid(to);
  m.body = std::move(body);
  m.acked_at_ms = acked;
  return m;
}

class InspectorTest : public ViewsFixture {
 protected:
  void show_inspector(SessionSummary session) {
    show([session = std::move(session)](WorkspaceView& v, WindowCore&, WorkspaceView::Cx& cx) {
      return render_inspector(v, v.appearance.theme, session, cx);
    });
  }
  // The label and value texts of the panel's fields, between the header and the messages.
  std::vector<std::string> field_texts() {
    std::vector<std::string> all = all_texts();
    auto first = std::find(all.begin(), all.end(), "Session");
    auto last = std::find(all.begin(), all.end(), "Messages");
    if (first == all.end() || last == all.end()) return {};
    return {first + 1, last};
  }
  std::vector<std::string> mailbox_texts() { return texts(find("insp-mailbox-scroll")); }
  SessionSummary session = shell("ses_S", "main");
};

TEST_F(InspectorTest, FieldsShowTargetAccountPathTerminalAndParentWithTheirFallbacks) {
  make_view();
  TargetSummary box;
  box.id = *HostId::parse("hst_box");
  box.display_name = "Build box";
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.targets = {box};
    v.link.snapshot.sessions = {shell("ses_P", "planner"), session};
  });

  struct Case {
    const char* name;
    std::function<void(SessionSummary&)> change;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"local shell",
       [](SessionSummary&) {},
       {"Target · Account", "This Mac · This Mac", "Path", "/work", "Terminal", "Local PTY"}},
      {"model account wins, known target, tmux, listed parent",
       [&](SessionSummary& s) {
         s.target_id = box.id;
         s.compute_account_alias = "ssh:box";
         s.model_account_alias = "codex:work";
         s.tmux_session = "wexl-ses_S";
         s.parent_session_id = sid("ses_P");
       },
       {"Target · Account", "Build box · Codex · work", "Path", "/work", "Terminal", "wexl-ses_S",
        "Parent", "planner"}},
      {"unknown target, compute account, gone parent",
       [&](SessionSummary& s) {
         s.target_id = *HostId::parse("hst_gone");
         s.compute_account_alias = "aws:dev";
         s.parent_session_id = sid("ses_GONE");
       },
       {"Target · Account", "This Mac · AWS · dev", "Path", "/work", "Terminal", "Local PTY",
        "Parent", "ses_GONE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionSummary s = session;
    c.change(s);
    show_inspector(s);
    EXPECT_EQ(field_texts(), c.fields);
  }

  Rect panel = window.root_box().children.at(0).bounds;
  EXPECT_EQ(panel.width, 260);
  EXPECT_EQ(panel.height, 820);
  EXPECT_EQ(pixel(0, 400), word(7));  // the left border
  EXPECT_EQ(pixel(130, 400), word(3));
}

TEST_F(InspectorTest, MailboxKeepsTheSessionsMessagesNearestTheEndLastFirst) {
  std::vector<MailMessage> list;
  for (int i = 0; i < 40; ++i) {
    list.push_back(mail(fmt::format("msg_{:02}", i), "ses_O", "ses_S", "hi"));
    list.push_back(mail(fmt::format("msg_x{:02}", i), "ses_O", "ses_Q", "not ours"));
  }
  list.push_back(mail("msg_out", "ses_S", "ses_O", "sent"));
  auto box = inspector_mailbox(list, S);
  ASSERT_EQ(box.size(), 25u);
  EXPECT_EQ(box[0]->id.str(), "msg_out");
  for (size_t i = 1; i < box.size(); ++i) {
    EXPECT_EQ(box[i]->id.str(), fmt::format("msg_{:02}", 40 - i));
  }
  // Ids compare as whole texts: a longer id with the same start is someone else.
  EXPECT_TRUE(inspector_mailbox({mail("msg_1", "ses_O", "ses_SS", "x")}, S).empty());
  EXPECT_TRUE(inspector_mailbox({}, S).empty());
}

TEST_F(InspectorTest, CardsNameTheOtherPartyMarkUnreadIncomingAndOfferAck) {
  make_view();
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session, shell("ses_O", "other")};
    v.link.snapshot.messages = {
        mail("msg_self", "ses_S", "ses_S", "note to self"),
        mail("msg_user", std::nullopt, "ses_S", "from the user"),
        mail("msg_gone", "ses_S", "ses_GONE", "to nobody"),
        mail("msg_done", "ses_O", "ses_S", "seen", 1700000000000),
        mail("msg_known", "ses_S", "ses_O", "to other"),
    };
  });
  show_inspector(session);
  EXPECT_EQ(mailbox_texts(),
            (std::vector<std::string>{"→ other", "read", "to other",               //
                                      "← other", "read", "seen",                   //
                                      "→ ses_GONE", "read", "to nobody",           //
                                      "← user", "unread", "from the user", "Ack",  //
                                      "← main", "unread", "note to self", "Ack"}));
  EXPECT_NE(find("insp-ack-msg_self"), nullptr);
  EXPECT_NE(find("insp-ack-msg_user"), nullptr);
  for (const char* id : {"insp-ack-msg_gone", "insp-ack-msg_done", "insp-ack-msg_known"}) {
    EXPECT_EQ(find(id), nullptr) << id;
  }

  // An unread card is bordered in the accent, a read one in word 7 (left edges, by the list's).
  Rect list = box("insp-mailbox-scroll"), ack = box("insp-ack-msg_user");
  EXPECT_EQ(pixel(list.x, list.y + 6), word(7));
  EXPECT_EQ(pixel(list.x, ack.y + ack.height / 2), word(11));
}

// The laid-out box of the first text under `e` (laid out as `b`) that begins with `start`.
const LayoutBox* text_box(const Element& e, const LayoutBox& b, std::string_view start) {
  if (e.kind == ElementKind::Text && e.content.starts_with(start)) return &b;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    if (const LayoutBox* found = text_box(e.children[i], b.children[i], start)) return found;
  }
  return nullptr;
}

// A body from another session with a right-to-left override and terminal controls is drawn with
// those as escapes on the lines its line breaks make (a CR LF pair as one), its tab kept: ink
// on each line that has text, none on the empty line, and the overridden line starting at the
// left edge as the others do.
TEST_F(InspectorTest, MailBodiesKeepTheirLinesAndShowTheirControlsAsEscapes) {
  make_view();
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session, shell("ses_O", "other")};
    v.link.snapshot.messages = {
        mail("msg_evil", "ses_O", "ses_S", "line one\r\n\u202Eevil\x1b[31m\n\nA\tB\x07\u200B")};
  });
  show_inspector(session);
  const LayoutBox* body = text_box(*window.root(), window.root_box(), "line one");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->lines, (std::vector<std::string>{"line one", "\\u{202e}evil\\u{1b}[31m", "",
                                                   "A\tB\\u{7}\\u{200b}"}));
  const float lh = body->text.line_height;
  EXPECT_EQ(body->bounds.height, 4 * lh);

  const RgbaImage image = renderer.render(window);
  const uint32_t card = word(0);
  const Rect r = body->bounds;
  for (size_t line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    int first_ink = -1;
    for (int x = int(r.x); x < int(r.right()) && first_ink < 0; ++x) {
      for (int y = int(r.y + lh * line); y < int(r.y + lh * (line + 1)); ++y) {
        if (pixels::distance(image.at(x, y) & 0xffffff, card) > 96) {
          first_ink = x;
          break;
        }
      }
    }
    if (line == 2) {
      EXPECT_EQ(first_ink, -1);
    } else {
      ASSERT_GE(first_ink, 0);
      EXPECT_LT(first_ink, r.x + 4);
    }
  }
}

TEST_F(InspectorTest, AnEmptyMailboxShowsOnlyTheHint) {
  make_view();
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session};
    v.link.snapshot.messages = {mail("msg_1", "ses_A", "ses_B", "elsewhere")};
  });
  show_inspector(session);
  EXPECT_EQ(mailbox_texts(), std::vector<std::string>{"Send messages via wexl tell or ⌘J."});
}

// Forty notes: the list takes the height between the fields and the button and scrolls its 25
// cards by a touchpad's pixels, stopping at both ends; the button stays whole at the panel's
// bottom and still terminates the session.
TEST_F(InspectorTest, AFullMailboxScrollsBetweenTheFieldsAndTheButton) {
  make_view();
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session, shell("ses_O", "other")};
    for (int i = 0; i < 40; ++i) {
      v.link.snapshot.messages.push_back(
          mail(fmt::format("msg_{:02}", i), "ses_O", "ses_S", fmt::format("note {}", i)));
    }
  });
  show_inspector(session);
  const Rect list = box("insp-mailbox-scroll"), button = box("insp-kill-session");
  // Text lines are not whole pixels high: the places are exact only up to rounding.
  EXPECT_EQ(button.x, 13);
  EXPECT_EQ(button.width, 235);
  EXPECT_NEAR(button.y, 820 - 12 - 28, 0.01);
  EXPECT_NEAR(button.height, 28, 0.01);
  EXPECT_NEAR(list.bottom() + 10, button.y, 0.01);
  EXPECT_GT(list.height, 300);
  EXPECT_EQ(find("insp-ack-msg_14"), nullptr);  // 25 cards: msg_39 down to msg_15

  // The card of a message ends 9 px under its Ack button (padding and border).
  auto card_bottom = [&](const char* id) { return box(id).bottom() + 9; };
  const float first = box("insp-ack-msg_39").y;
  EXPECT_GT(first, list.y);
  auto offset = [&] { return window.scroll_offset("insp-mailbox-scroll").y; };
  auto swipe = [&](float dy) {
    window.scroll(ScrollEvent{.position = centre(list), .delta = {0, dy}});
    window.build_frame();
  };

  swipe(-30);
  EXPECT_EQ(offset(), 30);
  EXPECT_NEAR(box("insp-ack-msg_39").y, first - 30, 0.01);

  // To the end: the 25th card ends on the list's last row, and the list goes no further.
  swipe(-100000);
  const float end = offset();
  EXPECT_GT(end, 30);
  EXPECT_NEAR(card_bottom("insp-ack-msg_15"), list.bottom(), 0.01);
  swipe(-50);
  EXPECT_EQ(offset(), end);
  EXPECT_EQ(box("insp-kill-session"), button);

  // Back to the first card, and no further.
  swipe(100000);
  EXPECT_EQ(offset(), 0);
  EXPECT_NEAR(box("insp-ack-msg_39").y, first, 0.01);
  swipe(50);
  EXPECT_EQ(offset(), 0);

  press(centre(button));
  EXPECT_EQ(calls, (std::vector<Call>{{"close_session", {"ses_S"}}}));
}

TEST_F(InspectorTest, CloseAndTerminateCallTheirOperations) {
  make_view();
  act([&](WorkspaceView& v, auto&) { v.link.snapshot.sessions = {session}; });
  show_inspector(session);

  press(centre(box("btn-close-inspector")));
  EXPECT_EQ(calls, (std::vector<Call>{{"toggle_inspector", {}}}));
  EXPECT_TRUE(v().appearance.inspector_visible);

  calls.clear();
  press(centre(box("insp-kill-session")));
  EXPECT_EQ(calls, (std::vector<Call>{{"close_session", {"ses_S"}}}));
}

TEST_F(InspectorTest, AFailingAckWritesTheErrorTextToTheStatusAndLeavesTheCardUnread) {
  wexl::testing::DaemonHome home;
  ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary()));
  make_view(WexlPaths::from_root(home.root()));
  // The event stream's snapshot replaces what the test arranges below: a change made now shows
  // once that snapshot (or, after it, the change's own event) has been applied.
  ASSERT_EQ(wexl::testing::run_wexl({"folder", "new", "--name", "inspected", "--cwd",
                                     home.root().string()},
                                    {{"WEXL_HOME", home.root().string()}})
                .exit_code,
            0);
  ASSERT_TRUE(fg->run_until(
      [&] {
        return std::ranges::any_of(v().link.snapshot.folders,
                                   [](const FolderSummary& f) { return f.name == "inspected"; });
      },
      std::chrono::seconds(30)));
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session};
    v.link.snapshot.messages = {mail("msg_nothing", std::nullopt, "ses_S", "hello")};
  });
  show_inspector(session);

  // What the daemon says about acknowledging a message it does not have.
  auto expected = v().link.client.call(Request{request::MailAck{.message_id = mid("msg_nothing")}});
  ASSERT_FALSE(expected);

  press(centre(box("insp-ack-msg_nothing")));
  EXPECT_EQ(calls, (std::vector<Call>{{"ack_mail", {"msg_nothing"}}}));
  ASSERT_TRUE(
      fg->run_until([&] { return v().status_message.has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(*v().status_message, error_text(expected.error()));
  EXPECT_EQ(v().link.snapshot.messages.at(0).acked_at_ms, std::nullopt);
  window.build_frame();
  EXPECT_NE(find("insp-ack-msg_nothing"), nullptr);
  // The view goes before its daemon's home does, or its link would start another daemon there.
  window.set_render(nullptr);
  release_view(view, *fg, *bg, [&] { home.stop_all(); });
}

}  // namespace
}  // namespace wexl::ui::viewtest
