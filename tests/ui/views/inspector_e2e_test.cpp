// The session inspector of the real `wexl` window under a private X server, opened with Super+I
// on a window of the start size (1280 × 820). Its 260 px panel is the right end of the window:
// a 1 px left border at x 1020, then 12 px padding, so its content runs from x 1033 to 1268.
// Screenshots are read along the column x 1038, inside the left padding of every card: there a
// card is a run of its background (word 0) between two border rows, cards are 6 px apart on the
// panel's word 3, and the terminate button is a run of word 5 between two word-7 rows. Text lines
// are not whole pixels high, so a card's borders are blended with what lies beside them: an
// unread card's (word 11, the accent) stay blue, a read card's (word 7) stay grey. The button ends
// 12 px above the window's bottom, 28 px high; the mailbox list ends 10 px above it.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing::inspector_e2e {
namespace {

constexpr int kColumnX = 1038;
constexpr int kPanelTop = 38;  // under the title bar
constexpr int kButtonTop = 820 - 12 - 28, kButtonBottom = 820 - 12;
constexpr int kListEnd = kButtonTop - 10;  // one past the list's last row
constexpr int kPanelPadX = 1274;           // the panel's right padding, always word 3

struct Words {
  uint32_t card, panel, button, border;  // theme words 0, 3, 5, 7
};
constexpr Words kLight{0xFFFFFF, 0xF1F3F8, 0xD4DBE7, 0xD6DCE8};
constexpr Words kDark{0x12161F, 0x171C26, 0x252C3C, 0x232A38};

// Whether a pixel holds enough of the accent (word 11, blue in both themes) to tell an unread
// card's border from the grey of a read one.
bool bluish(uint32_t p) {
  const int r = int(p >> 16), b = int(p & 0xff);
  return b - r > 40;
}

// One card, or the part of it that the list shows, in window rows.
struct Span {
  int top = 0, bottom = 0;                     // bottom inclusive
  bool top_blue = false, bottom_blue = false;  // in the run's first or last two rows
  bool operator==(const Span&) const = default;
};

class InspectorEndToEnd : public XvfbSuite {
 protected:
  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }

  // Waits until a screenshot of the window shows what `done` looks for; the last one taken is
  // left in `shot`.
  bool shot_until(std::optional<WindowShot>& shot,
                  const std::function<bool(const WindowShot&)>& done) {
    return wait_until(
        [&] {
          shot = w->capture(win);
          return shot && done(*shot);
        },
        kWindowWaitMs);
  }

  void open_window() {
    w = std::make_unique<WindowHarness>(*display);
    auto found = w->open();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    auto connected = DaemonClient::connect_only(WexlPaths::from_root(w->state().root()));
    ASSERT_TRUE(connected);
    client.emplace(std::move(*connected));
  }

  // A shell session titled `title` with `messages` notes from the user, the first sent first;
  // its id, and the message ids in the order sent.
  std::string session_with_mail(const std::string& title, int messages,
                                std::vector<std::string>* ids = nullptr) {
    auto made =
        data(w->cli({"--json", "term", "new", "--title", title, "--cwd", w->home().string()}));
    EXPECT_TRUE(made.is_object()) << title;
    if (!made.is_object()) return "";
    std::string id = made["id"];
    for (int i = 1; i <= messages; ++i) {
      auto sent = client->call(request::MailSend{std::nullopt, id, "note " + std::to_string(i)});
      EXPECT_TRUE(sent) << i;
      if (sent && ids)
        ids->push_back(std::get<response_data::Messages>(*sent).value.at(0).id.str());
    }
    return id;
  }

  // Focuses the session and shows the inspector, once the window holds the session's tab.
  void inspect(const std::string& session) {
    ASSERT_TRUE(wait_until(
        [&] {
          return data(w->cli({"--json", "pane", "focus", session})) != nullptr;
        },
        kWindowWaitMs));
    if (!inspector_open) {
      ASSERT_TRUE(w->key(win, "super+i"));
      inspector_open = true;
    }
    ASSERT_TRUE(wait_until(
        [&] {
          auto p = w->pixel(win, kPanelPadX, 400);
          return p == kLight.panel || p == kDark.panel;
        },
        kWindowWaitMs))
        << w->log();
    words = *w->pixel(win, kPanelPadX, 400) == kDark.panel ? kDark : kLight;
  }

  // The runs of the column between `y0` and `y1` (exclusive) that are not the panel's colour.
  std::vector<Span> runs(const WindowShot& shot, int y0, int y1) const {
    auto blue = [&](int a, int b) {
      for (int y = a; y <= b; ++y) {
        if (bluish(shot.at(kColumnX, y))) return true;
      }
      return false;
    };
    std::vector<Span> out;
    for (int y = y0; y < y1; ++y) {
      if (shot.at(kColumnX, y) == words.panel) continue;
      Span r{y, y};
      while (y + 1 < y1 && shot.at(kColumnX, y + 1) != words.panel) ++y;
      r.bottom = y;
      r.top_blue = blue(r.top, std::min(r.top + 1, r.bottom));
      r.bottom_blue = blue(std::max(r.bottom - 1, r.top), r.bottom);
      out.push_back(r);
    }
    return out;
  }
  // The cards of the list, from `list_top`.
  std::vector<Span> cards(const WindowShot& shot) const { return runs(shot, list_top, kListEnd); }

  // The terminate button is drawn whole where it belongs, in its own colours.
  bool button_in_place(const WindowShot& shot) const {
    std::vector<Span> r = runs(shot, kListEnd, 820);
    return r.size() == 1 && r[0] == Span{kButtonTop, kButtonBottom - 1} &&
           shot.at(kColumnX, kButtonTop) == words.border &&
           shot.at(kColumnX, kButtonTop + 14) == words.button &&
           shot.at(kColumnX, kButtonBottom - 1) == words.border &&
           shot.at(kColumnX, 819) == words.panel;
  }

  // Notches of the wheel (button 4 up, 5 down) over the list.
  bool wheel(int button, int notches) const {
    return w->click(win, 1150, (list_top + kListEnd) / 2, button, notches);
  }

  // The list's first row while it is scrolled to its top: the top border of the first card,
  // which is unread.
  std::optional<int> first_card_top(const WindowShot& shot) const {
    for (int y = kPanelTop; y < kListEnd; ++y) {
      if (bluish(shot.at(kColumnX, y))) return y;
    }
    return std::nullopt;
  }

  // Waits until a screenshot shows the list's first card at the list's top (which is then known)
  // and `done` holds of the cards shown.
  bool cards_from_top_until(std::optional<WindowShot>& shot,
                            const std::function<bool(const std::vector<Span>&)>& done) {
    return shot_until(shot, [&](const WindowShot& s) {
      auto top = first_card_top(s);
      if (!top) return false;
      list_top = *top;
      return done(cards(s));
    });
  }

  std::unique_ptr<WindowHarness> w;
  std::string win;
  std::optional<DaemonClient> client;
  bool inspector_open = false;
  Words words = kLight;
  int list_top = 0;
  // Terminals start the login shell named by SHELL; the runner's own may be unset or absent.
  ScopedEnv shell{"SHELL", "/bin/sh"};
};

// With no mail and with three notes the panel is as it always was: the hint or three whole
// cards from the list's top, the panel's colour under them, the button at the bottom.
TEST_F(InspectorEndToEnd, FewMessagesLeaveThePanelAsItWas) {
  open_window();
  if (HasFatalFailure()) return;
  std::string empty = session_with_mail("quiet", 0);
  std::string three = session_with_mail("three", 3);
  ASSERT_FALSE(empty.empty());
  ASSERT_FALSE(three.empty());

  inspect(three);
  std::optional<WindowShot> shot;
  std::vector<Span> seen;
  ASSERT_TRUE(cards_from_top_until(shot, [&](const std::vector<Span>& c) {
    seen = c;
    return c.size() == 3;
  })) << w->log();
  EXPECT_TRUE(button_in_place(*shot));
  int below = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen[i].top_blue && seen[i].bottom_blue);                // unread
    if (i > 0) {
      EXPECT_NEAR(seen[i].top - seen[i - 1].bottom - 1, 6, 1);  // the 6 px gap
    }
    below = seen[i].bottom + 1;
  }
  EXPECT_EQ(seen[0].top, list_top);
  EXPECT_LT(below, kListEnd - 100);  // room to spare under the third card
  const int three_top = list_top;

  inspect(empty);
  ASSERT_TRUE(shot_until(
      shot, [&](const WindowShot& s) { return !first_card_top(s) && button_in_place(s); }))
      << w->log();
  // Only the hint's one line of text where the cards began, then the panel down to the button.
  for (const Span& r : runs(*shot, three_top, kListEnd)) EXPECT_LT(r.bottom, three_top + 20);
}

// Forty notes: the list shows 25 cards and takes only the height between the fields and the
// button, which stays whole in the window. The wheel moves the cards to the 25th (the only note
// acknowledged, so its border is word 7) and no further, back to the first and no further; a
// press on the button closes the session.
TEST_F(InspectorEndToEnd, FortyMessagesScrollToTheTwentyFifthAndTheButtonTerminates) {
  open_window();
  if (HasFatalFailure()) return;
  std::vector<std::string> ids;
  std::string session = session_with_mail("mbox", 40, &ids);
  ASSERT_EQ(ids.size(), 40u);
  // Newest first: the 25th card is the 16th note.
  ASSERT_TRUE(client->call(request::MailAck{.message_id = *MessageId::parse(ids[15])}));

  inspect(session);
  std::optional<WindowShot> shot;
  ASSERT_TRUE(cards_from_top_until(shot, [](const std::vector<Span>& c) { return c.size() >= 4; }))
      << w->log();
  ASSERT_TRUE(button_in_place(*shot));
  const std::vector<Span> at_top = cards(*shot);
  ASSERT_GE(at_top.size(), 2u);
  EXPECT_EQ(at_top[0].top, list_top);
  EXPECT_TRUE(at_top[0].top_blue);

  // One notch of the wheel down moves every card up by one step. Notches in tens until a
  // screenshot shows `done`; whatever is still queued then goes on against the end the list has
  // reached.
  auto wheel_until = [&](int button, const std::function<bool(const WindowShot&)>& done) {
    for (int batch = 0; batch < 30; ++batch) {
      if (!wheel(button, 10)) return false;
      shot = w->capture(win);
      if (shot && done(*shot)) return true;
    }
    return shot_until(shot, done);
  };
  ASSERT_TRUE(wheel(5, 1));
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) != at_top; }));
  // A step is shorter than a card: the first card's bottom is still in view.
  const int step = at_top[0].bottom - cards(*shot)[0].bottom;
  ASSERT_GT(step, 0);
  EXPECT_TRUE(button_in_place(*shot));

  // Down to the end: the last card drawn is the 25th, whole, ending on the list's last row.
  auto at_end = [&](const WindowShot& s) {
    std::vector<Span> c = cards(s);
    return c.size() >= 2 && c.back().bottom == kListEnd - 1 && c.back().top > list_top &&
           !c.back().top_blue && !c.back().bottom_blue && c[c.size() - 2].bottom_blue;
  };
  ASSERT_TRUE(wheel_until(5, at_end));
  const std::vector<Span> end = cards(*shot);
  EXPECT_TRUE(button_in_place(*shot));
  // More notches down change nothing: one notch up after them moves the cards one step.
  ASSERT_TRUE(wheel(5, 3));
  ASSERT_TRUE(wheel(4, 1));
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) != end; }));
  EXPECT_EQ(cards(*shot).back().top, end.back().top + step);

  // Up to the first card, and no further.
  ASSERT_TRUE(wheel_until(4, [&](const WindowShot& s) { return cards(s) == at_top; }));
  ASSERT_TRUE(wheel(4, 3));
  ASSERT_TRUE(wheel(5, 1));
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) != at_top; }));
  EXPECT_EQ(cards(*shot)[1].top, at_top[1].top - step);

  // The button closes the session.
  ASSERT_TRUE(w->click(win, 1150, (kButtonTop + kButtonBottom) / 2));
  EXPECT_TRUE(wait_until(
      [&] {
        WexlRun run = w->cli({"--json", "session", "ls"});
        auto listed = data(run);
        if (!listed.is_array()) return false;
        for (const auto& s : listed) {
          if (s.value("id", "") == session) return false;
        }
        return true;
      },
      kWindowWaitMs))
      << w->cli({"--json", "session", "ls"}).out;
}

// Two sessions with forty notes each. A's mailbox is scrolled down; B's then opens at its top,
// its newest card first, and scrolls from there; A's in turn opens at its top again.
TEST_F(InspectorEndToEnd, EachSessionsMailboxOpensAtItsNewestMessage) {
  open_window();
  if (HasFatalFailure()) return;
  std::string a = session_with_mail("mbox-a", 40);
  std::string b = session_with_mail("mbox-b", 40);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());

  inspect(a);
  std::optional<WindowShot> shot;
  ASSERT_TRUE(cards_from_top_until(shot, [](const std::vector<Span>& c) { return c.size() >= 4; }))
      << w->log();
  // Both lists hold cards of the same size, all unread: at its top either one shows these runs,
  // and any offset moves every one of them.
  const std::vector<Span> at_top = cards(*shot);
  ASSERT_GE(at_top.size(), 4u);
  EXPECT_TRUE(at_top[0].top_blue);

  // One notch down: every card moves up by one step.
  ASSERT_TRUE(wheel(5, 1));
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) != at_top; }))
      << w->log();
  const int step = at_top[0].bottom - cards(*shot)[0].bottom;
  ASSERT_GT(step, 0);

  inspect(b);
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) == at_top; }))
      << w->log();
  EXPECT_TRUE(button_in_place(*shot));

  // B's list scrolls from its top: one notch down moves the cards.
  ASSERT_TRUE(wheel(5, 1));
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) != at_top; }));
  EXPECT_EQ(cards(*shot)[0].bottom, at_top[0].bottom - step);

  inspect(a);
  ASSERT_TRUE(shot_until(shot, [&](const WindowShot& s) { return cards(s) == at_top; }))
      << w->log();
}

}  // namespace
}  // namespace wexl::testing::inspector_e2e
