// Command line → the one request it sends, written as its JSON line, with its key.

#include "cli/request_plan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "cli/command_tree.h"
#include "proto/json_codec.h"
#include "proto/rpc_request.h"
#include "tests/cli/cli_test_util.h"

namespace wexl::cli {
namespace {

using testing::words;

// Reduces one command line to a single string that a table can compare: "parse error: " before a
// parse failure, "! " before a planning error, "local" when the command sends no request, and
// otherwise the request as JSON, followed by " key=K" when an idempotency key was given and then "
// tree" when the plan's tree flag is set.
std::string planned(const std::vector<std::string>& args) {
  auto cli = parse_command_line(args);
  if (!cli) return "parse error: " + cli.error().text;
  auto plan = plan_request(*cli->command);
  if (!plan) return "! " + plan.error().message;
  // An empty plan means the command is handled without a daemon request, as for "bench", "skill
  // show" or "env set A --from-env" in the table below.
  if (!*plan) return "local";
  std::string out = json::to_json((*plan)->request);
  if ((*plan)->idempotency_key) out += " key=" + (*plan)->idempotency_key->str();
  if ((*plan)->tree) out += " tree";
  return out;
}

// This overload suits lines whose words hold no inner blanks; a test that needs a word with blanks
// inside passes the vector form, as WordsKeepTheirInnerBlanks does.
std::string planned(const std::string& line) { return planned(words(line)); }

// The variable is cleared first because "tell" and "inbox" take a sender and a session from it,
// which would change their expected JSON; SenderAndInboxFromTheEnvironment covers that path.
TEST(RequestPlan, CommandsToRequests) {
  ::unsetenv("WEXL_SESSION_ID");
  // Each case pairs a command line with the exact string that planned must return for it, in
  // planned's format.
  struct Case {
    std::string line;
    std::string request;
  } cases[] = {
      {"host ls", R"({"op":"host_list"})"},
      {"host add box --preset docker --target-arg web --idempotency-key k1",
       R"({"op":"host_add","alias":"box","preset":"docker","target_arg":"web"} key=k1)"},
      {"host add box --preset k8s --name Box --compute-account aws:dev --default-cwd /w",
       R"({"op":"host_add","alias":"box","display_name":"Box","preset":"kubernetes","compute_account_alias":"aws:dev","default_cwd":"/w"})"},
      {"host config box --clear-provision-cmd --teardown-cmd stop",
       R"({"op":"host_configure","selector":"box","provision_cmd":"","teardown_cmd":"stop"})"},
      {"host up box", R"({"op":"host_provision","selector":"box"})"},
      {"host down box --idempotency-key k", R"({"op":"host_teardown","selector":"box"} key=k)"},
      {"host rm box", R"({"op":"host_remove","selector":"box"})"},
      {"host probe box", R"({"op":"host_probe","selector":"box"})"},
      {"host show box", R"({"op":"host_show","selector":"box"})"},
      {"fs ls ~/src", R"({"op":"fs_list","target":"hst_local","path":"~/src"})"},
      {"fs ls box:/srv", R"({"op":"fs_list","target":"box","path":"/srv"})"},
      {"fs ls box::x", R"({"op":"fs_list","target":"box","path":":x"})"},
      // A text without a target before its colon is a path on this machine, made absolute
      // against the command's own directory ("{here}").
      {"fs ls :x", R"({"op":"fs_list","target":"hst_local","path":"{here}/:x"})"},
      {"fs ls box:", R"({"op":"fs_list","target":"hst_local","path":"{here}/box:"})"},
      {"account ls", R"({"op":"account_list","kind":null})"},
      {"account ls --kind model", R"({"op":"account_list","kind":"model"})"},
      {"account add --kind model --provider claude --alias claude:w --auth-env KEY",
       R"({"op":"account_add","kind":"model","provider":"claude","alias":"claude:w","detail":null,"auth_env":"KEY"})"},
      {"account config claude:w --clear-auth-env",
       R"({"op":"account_configure","selector":"claude:w","auth_env":""})"},
      {"account rm claude:w", R"({"op":"account_remove","selector":"claude:w"})"},
      {"account login claude:w --session --target box",
       R"({"op":"account_login_session","selector":"claude:w","target":"box"})"},
      {"account login claude:w", "local"},
      {"env ls", R"({"op":"env_list"})"},
      {"env share GITHUB_TOKEN --scope agents --disable",
       R"({"op":"env_share","name":"GITHUB_TOKEN","scope":"agents_only","enabled":false})"},
      {"env update A", R"({"op":"env_update","name":"A"})"},
      {"env update A --enable --scope shells",
       R"({"op":"env_update","name":"A","scope":"shells_only","enabled":true})"},
      {"env set A --from-env", "local"},
      {"env rm A", R"({"op":"env_remove","name":"A"})"},
      {"folder ls", R"({"op":"folder_list"})"},
      {"folder new --cwd /p", R"({"op":"folder_create","cwd":"/p"})"},
      {"folder rm p", R"({"op":"folder_remove","selector":"p"})"},
      {"term new --cwd ~ --idempotency-key t1",
       R"({"op":"term_new","target":"hst_local","cwd":"~","compute_account":null,"folder":null,"parent":null,"title":null} key=t1)"},
      {"session ls --tree", R"({"op":"session_list"} tree)"},
      {"session show ses_a", R"({"op":"session_show","session_id":"ses_a"})"},
      {"session attach ses_a",
       R"({"op":"session_attach","session_id":"ses_a","cols":120,"rows":36})"},
      {"session detach ses_a", R"({"op":"session_detach","session_id":"ses_a"})"},
      {"session close ses_a", R"({"op":"session_close","session_id":"ses_a"})"},
      {"session resize ses_a --cols 100 --rows 40",
       R"({"op":"session_resize","session_id":"ses_a","cols":100,"rows":40})"},
      {"session write ses_a hi", "local"},
      {"event ses_a turn-done",
       R"({"op":"session_event","session_id":"ses_a","attention":"unread_result"})"},
      {"pane focus ses_a", R"({"op":"pane_focus","session_id":"ses_a"})"},
      {"pane split --agent", R"({"op":"pane_split","direction":"right","spawn_shell":false})"},
      {"pane settings --close", R"({"op":"pane_settings","open":false})"},
      {"pane settings --tab general", R"({"op":"pane_settings","open":true,"tab":"general"})"},
      {"tell all hello there world",
       R"({"op":"mail_send","to":"all","body":"hello there world","inject":false})"},
      {"inbox", R"({"op":"mail_list","unacked_only":true,"ack":false})"},
      {"inbox --session ses_a",
       R"({"op":"mail_list","session":"ses_a","unacked_only":true,"ack":true})"},
      {"mail inbox --all --ack", R"({"op":"mail_list","unacked_only":false,"ack":true})"},
      {"mail ack msg_a", R"({"op":"mail_ack","message_id":"msg_a"})"},
      {"skill show", "local"},
      {"bench", "local"},
      {"daemon", "local"},
  };
  // Local paths are made absolute against the working directory, so the expected text can only be
  // finished at run time.
  const std::string here = std::filesystem::current_path().string();
  for (const auto& c : cases) {
    std::string expected = c.request;
    // Only the first "{here}" is replaced, and 6 is its length; with a working directory of
    // /tmp/t, "{here}/:x" becomes "/tmp/t/:x".
    if (auto at = expected.find("{here}"); at != std::string::npos) expected.replace(at, 6, here);
    // Streaming the line names the failing command, since a single test covers every case.
    EXPECT_EQ(planned(c.line), expected) << c.line;
  }
}

// Each word is passed whole, so "a  b" keeps its two blanks, while the words after "all" are
// joined with single blanks into the body "a  b c".
TEST(RequestPlan, WordsKeepTheirInnerBlanks) {
  ::unsetenv("WEXL_SESSION_ID");
  EXPECT_EQ(planned(std::vector<std::string>{"tell", "all", "a  b", "c"}),
            R"({"op":"mail_send","to":"all","body":"a  b c","inject":false})");
}

// A name made only of blanks counts as no name, so with no --cwd the plan fails, while " p " is
// sent unchanged, blanks and all; the check looks for blank names and does not trim them.
TEST(RequestPlan, FolderNewNeedsANameOrDirectory) {
  EXPECT_EQ(planned(std::vector<std::string>{"folder", "new", "--name", "  "}),
            "! pass at least one of --name or --cwd");
  EXPECT_EQ(planned(std::vector<std::string>{"folder", "new", "--name", " p "}),
            R"({"op":"folder_create","name":" p "})");
}

// A session id in the environment is trimmed, so " ses_me " becomes ses_me, which is used as the
// sender of "tell" and as the session of "inbox".
TEST(RequestPlan, SenderAndInboxFromTheEnvironment) {
  ::setenv("WEXL_SESSION_ID", " ses_me ", 1);
  EXPECT_EQ(planned("tell all hi"),
            R"({"op":"mail_send","from":"ses_me","to":"all","body":"hi","inject":false})");
  // With a session known, "inbox" acknowledges what it lists by default, whereas the plain "inbox"
  // in the table, run with the variable cleared, sends ack false.
  EXPECT_EQ(planned("inbox"),
            R"({"op":"mail_list","session":"ses_me","unacked_only":true,"ack":true})");
  // --keep-unread turns that default acknowledgement off while keeping the session.
  EXPECT_EQ(planned("inbox --keep-unread"),
            R"({"op":"mail_list","session":"ses_me","unacked_only":true,"ack":false})");
  ::setenv("WEXL_SESSION_ID", "not-a-session", 1);
  // A value that is not a session id is dropped, and both requests come out the same as with the
  // variable unset.
  EXPECT_EQ(planned("tell all hi"), R"({"op":"mail_send","to":"all","body":"hi","inject":false})");
  EXPECT_EQ(planned("inbox"), R"({"op":"mail_list","unacked_only":true,"ack":false})");
  ::unsetenv("WEXL_SESSION_ID");
}

}  // namespace
}  // namespace wexl::cli
