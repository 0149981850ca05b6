// Recipient and session selectors of mail over one fixed session list: the group words relative
// to a sender, titles exact and without ASCII case, ids, and every refusal with its words.

#include "daemon/handlers/mail_recipients.h"

#include <gtest/gtest.h>

#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::sid;

// One row of the fixed workspace; only rows that end with true are exited.
struct Place {
  std::string id;
  std::string title;
  std::optional<std::string> folder;
  std::string cwd;
  std::optional<std::string> parent;
  bool exited = false;
};

// Sessions are built in list order with creation times 1, 2, 3 and so on, so answers in creation
// order follow this list.
std::vector<SessionSummary> workspace() {
  // Creation order is the order of this list.
  const Place places[] = {
      {"ses_alpha", "alpha", "fld_one", "/w", std::nullopt},
      {"ses_beta", "beta", "fld_one", "/elsewhere", std::nullopt},  // same folder
      {"ses_gamma", "gamma", std::nullopt, "/w", std::nullopt},     // same place
      {"ses_delta", "delta", "fld_two", "/w", std::nullopt},        // same place, other folder
      {"ses_eps", "eps", "fld_one", "/w", std::nullopt, true},      // ended
      {"ses_kid1", "kid1", std::nullopt, "/kids", "ses_alpha"},
      {"ses_kid2", "kid2", std::nullopt, "/kids", "ses_alpha", true},  // ended child
      {"ses_orphan", "orphan", std::nullopt, "/kids", "ses_gone"},     // parent deleted
      {"ses_dup1", "Dup", std::nullopt, "/d", std::nullopt},
      {"ses_dup2", "Dup", std::nullopt, "/d", std::nullopt},
      {"ses_word", "all", std::nullopt, "/d", std::nullopt},
      {"ses_mixed", "Mixed", std::nullopt, "/d", std::nullopt},
      {"ses_mixed_other", "MIXED", std::nullopt, "/d", std::nullopt},
      {"ses_shadow", "ses_beta", std::nullopt, "/d", std::nullopt},  // title = another's id
      {"ses_case", "Caps", std::nullopt, "/d", std::nullopt},
  };
  std::vector<SessionSummary> out;
  int64_t created = 1;
  for (const auto& p : places) {
    SessionSummary s = testing::sample_session(p.id, created++);
    s.title = p.title;
    if (p.folder) s.folder_id = *FolderId::parse(*p.folder);
    s.cwd = p.cwd;
    // The parent id is kept as given even when no session has it, as for ses_orphan's ses_gone.
    if (p.parent) s.parent_session_id = sid(*p.parent);
    if (p.exited) s.lifecycle = session_lifecycle::Exited{0};
    out.push_back(s);
  }
  return out;
}

// An empty want means a refusal is expected, and the code defaults to invalid_argument.
struct Case {
  std::string selector;
  std::optional<std::string> from;
  std::vector<std::string> want;  // empty when an error is expected
  ErrorCode code = ErrorCode::invalid_argument;
  std::string message;
};

// everyone_live is the list in creation order without ses_eps and ses_kid2, the two ended
// sessions. Group words skip ended sessions, while a title or id can still name one.
TEST(MailRecipients, SelectorsResolveToTheirSessionsOrRefuseWithTheirWords) {
  const std::vector<std::string> everyone_live = {
      "ses_alpha",       "ses_beta",   "ses_gamma", "ses_delta", "ses_kid1",
      "ses_orphan",      "ses_dup1",   "ses_dup2",  "ses_word",  "ses_mixed",
      "ses_mixed_other", "ses_shadow", "ses_case"};
  // "all" from alpha leaves out the sender itself; from a sender not in the list, nobody is left
  // out.
  std::vector<std::string> all_but_alpha(everyone_live.begin() + 1, everyone_live.end());
  // From alpha (fld_one, /w), "folder" gives beta (same folder), gamma and delta (same cwd); ended
  // eps is left out. From gamma, which has no folder, only the cwd counts, so beta in /elsewhere
  // is out. An id beats another session's title, and an exact title wins before a caseless one.
  // Several caseless matches are ambiguous, and "ALL" is a title because the group words match
  // only in lowercase.
  const Case cases[] = {
      {"all", std::nullopt, everyone_live},
      {"all", "ses_alpha", all_but_alpha},
      {"all", "ses_nobody", everyone_live},
      {"folder", "ses_alpha", {"ses_beta", "ses_gamma", "ses_delta"}},
      {"folder", "ses_gamma", {"ses_alpha", "ses_delta"}},  // no folder: same place only
      {"folder",
       std::nullopt,
       {},
       ErrorCode::invalid_argument,
       "recipient 'folder' requires --from or $WEXL_SESSION_ID"},
      {"folder",
       "ses_nobody",
       {},
       ErrorCode::invalid_argument,
       "recipient 'folder' requires --from or $WEXL_SESSION_ID"},
      {"parent", "ses_kid1", {"ses_alpha"}},
      {"parent", "ses_kid2", {"ses_alpha"}},
      {"parent", "ses_alpha", {}, ErrorCode::not_found, "sender session has no parent session"},
      {"parent", std::nullopt, {}, ErrorCode::not_found, "sender session has no parent session"},
      {"parent", "ses_orphan", {}, ErrorCode::not_found, "no recipient session matched 'parent'"},
      {"children", "ses_alpha", {"ses_kid1"}},
      {"children", "ses_gone", {"ses_orphan"}},  // the sender need not exist
      {"children", "ses_beta", {}, ErrorCode::not_found, "no recipient session matched 'children'"},
      {"children",
       std::nullopt,
       {},
       ErrorCode::invalid_argument,
       "recipient 'children' requires --from or $WEXL_SESSION_ID"},
      {"beta", std::nullopt, {"ses_beta"}},
      {"BETA", std::nullopt, {"ses_beta"}},
      {"caps", std::nullopt, {"ses_case"}},
      {"eps", std::nullopt, {"ses_eps"}},  // an ended session can be named
      {"ses_kid2", std::nullopt, {"ses_kid2"}},
      {"ses_beta", std::nullopt, {"ses_beta"}},  // id wins over another session's title
      {"ALL", std::nullopt, {"ses_word"}},       // not the word: a title without case
      {"Mixed", std::nullopt, {"ses_mixed"}},    // exact title first
      {"mixed",
       std::nullopt,
       {},
       ErrorCode::invalid_argument,
       "session title 'mixed' is ambiguous (ses_mixed, ses_mixed_other); pass an explicit ses_* "
       "ID"},
      {"Dup",
       std::nullopt,
       {},
       ErrorCode::invalid_argument,
       "session title 'Dup' is ambiguous (ses_dup1, ses_dup2); pass an explicit ses_* ID"},
      {"peers", "ses_alpha", {}, ErrorCode::not_found, "session 'peers' not found"},
      {"siblings", std::nullopt, {}, ErrorCode::not_found, "session 'siblings' not found"},
  };
  auto sessions = workspace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector + " from " + c.from.value_or("-"));
    std::optional<SessionId> from;
    if (c.from) from = sid(*c.from);
    // sender is the summary whose id equals from, or null when from is unset or names no session.
    // "folder" and "parent" need that row, while "children" needs only the id.
    const SessionSummary* sender = nullptr;
    for (const auto& s : sessions) {
      if (from && s.id == *from) sender = &s;
    }
    auto got = state::resolve_recipients(sessions, c.selector, from, sender);
    // Every refusal is checked to be not retryable.
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code, c.code);
      EXPECT_EQ(got.error().message, c.message);
      EXPECT_FALSE(got.error().retryable);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    std::vector<std::string> ids;
    for (const auto& s : *got) ids.push_back(s.id.str());
    EXPECT_EQ(ids, c.want);
  }
}

// find_session_id knows no group words: "GAMMA" is a caseless title match, "all" is the session
// titled all, and an empty list gives not found.
TEST(MailRecipients, SessionSelectorKeepsOnlyTheId) {
  auto sessions = workspace();
  auto id = state::find_session_id(sessions, "GAMMA");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->str(), "ses_gamma");
  auto word = state::find_session_id(sessions, "all");  // no group words here
  ASSERT_TRUE(word);
  EXPECT_EQ(word->str(), "ses_word");
  EXPECT_EQ(state::find_session_id({}, "x").error().message, "session 'x' not found");
}

}  // namespace
}  // namespace wexl
