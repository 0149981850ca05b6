// The built-in agent guide: its outline, every example command parsing with the real command
// tree, `skill show` byte for byte, and `skill install` under a private HOME.

#include "cli/skill.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli/command_tree.h"
#include "proto/json_writer.h"
#include "support/process_util.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace wexl::cli {
namespace {

using wexl::testing::StdoutCapture;

namespace stdfs = std::filesystem;
using wexl::testing::ScopedEnv;
using wexl::testing::TempDir;

// Words of one shell command line: blanks separate, single and double quotes group.
std::vector<std::string> shell_words(std::string_view line) {
  // Splits on the space character only; a quote opens a group that runs to the same quote
  // character, so `a "b c" 'd'` gives a, b c and d, and the quote marks themselves are dropped.
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      // Setting in_word on the opening quote lets an empty quoted argument such as "" still come
      // out as an empty word.
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      // std::exchange hands over the finished word and leaves an empty one; repeated spaces push
      // nothing because in_word is already false.
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // The last word has no space after it, so it is pushed here.
  if (in_word) words.push_back(word);
  return words;
}

// The `wexl` invocations of the guide's shell block, without the program name.
std::vector<std::string> example_commands() {
  // Only the first ```bash block is read; 8 is the length of "```bash\n", and the closing fence is
  // searched from after the opening one so the opening fence cannot match itself.
  std::string_view text = skill_markdown();
  size_t start = text.find("```bash\n");
  size_t end = text.find("```\n", start + 8);
  std::istringstream block{std::string(text.substr(start + 8, end - start - 8))};
  std::vector<std::string> commands;
  for (std::string line; std::getline(block, line);) {
    // Blank lines and shell comment lines in the block are not commands.
    if (line.empty() || line.starts_with("#")) continue;
    // Whatever precedes "wexl " on the line is dropped, and the +5 skips "wexl " itself; a line
    // without it fails the test but adds no command.
    size_t pos = line.find("wexl ");
    EXPECT_NE(pos, std::string::npos) << line;
    if (pos != std::string::npos) commands.push_back(line.substr(pos + 5));
  }
  return commands;
}

TEST(SkillGuide, OutlineAndSize) {
  std::string_view text = skill_markdown();
  EXPECT_TRUE(text.starts_with("---\nname: wexl\ndescription: ")) << text.substr(0, 60);
  EXPECT_TRUE(text.ends_with(".\n"));
  // The guide's length must stay between 5500 and 7500 bytes.
  EXPECT_GT(text.size(), 5500u);
  EXPECT_LT(text.size(), 7500u);
  // Each search starts where the previous part ended, so the parts must appear in this order; the
  // first missing part stops the test.
  size_t at = 0;
  for (std::string_view part :
       {"\n---\n", "\n# wexl Agent Skill\n", "## JSON Envelope Contract", "```json",
        "\"schema_version\": 1", "bench --json", "## Common Commands", "```bash", "WEXL_SESSION_ID",
        "also removes the folder", "host rm is refused", "must be an existing directory",
        "after `--`", "## Safe Retries & Verification", "1. Always give `--idempotency-key`",
        "2. After `agent new`", "3. On `sso_expired`", "4. Input is not idempotent",
        "5. `pane focus` and `pane split`"}) {
    size_t found = text.find(part, at);
    ASSERT_NE(found, std::string_view::npos) << "missing or out of order: " << part;
    at = found + part.size();
  }
}

TEST(SkillGuide, EveryExampleParsesWithJsonAndKeysOnMutations) {
  auto commands = example_commands();
  ASSERT_GT(commands.size(), 50u);
  // Examples whose command changes nothing, or, for `session write`, takes no key.
  const std::vector<std::string> keyless = {
      "host ls",    "host probe",    "account ls",     "env ls",   "fs ls",
      "session ls", "session show",  "read",           "pane",     "inbox",
      "mail ack",   "session write", "session resize", "folder ls"};
  for (const std::string& command : commands) {
    auto words = shell_words(command);
    auto parsed = parse_command_line(words);
    ASSERT_TRUE(parsed.has_value()) << command << "\n" << parsed.error().text;
    EXPECT_TRUE(parsed->json) << command;
    // The prefix test runs on what follows "--json ", so "pane" exempts every pane subcommand and
    // "session show" exempts any session id after it.
    std::string rest = command.substr(command.find("--json ") + 7);
    bool exempt = std::any_of(keyless.begin(), keyless.end(),
                              [&](const std::string& k) { return rest.starts_with(k); });
    // Every other example must carry an idempotency key.
    if (!exempt) {
      EXPECT_NE(command.find("--idempotency-key "), std::string::npos) << command;
    }
  }
}

TEST(SkillShow, PrintsTheGuideExactlyOrInTheEnvelope) {
  {
    StdoutCapture out;
    // The second argument selects the JSON envelope; the result holds the exit code when the
    // command succeeds.
    auto status = run_skill(SkillShow{}, false);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(out.text(), skill_markdown());
  }
  StdoutCapture out;
  ASSERT_EQ(run_skill(SkillShow{}, true), 0);
  std::string expected =
      "{\n  \"schema_version\": 1,\n  \"ok\": true,\n  \"data\": {\n"
      "    \"skill_markdown\": ";
  // The guide's JSON string form comes from append_json_string, so the expected text needs no hand
  // escaping.
  json::append_json_string(expected, skill_markdown());
  expected += "\n  },\n  \"error\": null\n}\n";
  EXPECT_EQ(out.text(), expected);
}

class SkillInstallTest : public ::testing::Test {
 protected:
  // Declaration order matters: home exists before home_env reads its path, and HOME points at it
  // for the fixture's lifetime.
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  stdfs::path installed = home.path() / ".agents/skills/wexl/SKILL.md";
};

TEST_F(SkillInstallTest, CreatesTheDirectoriesAndReportsThePath) {
  // Starting without .agents shows install creates the whole directory chain.
  ASSERT_FALSE(stdfs::exists(home.path() / ".agents"));
  StdoutCapture out;
  ASSERT_EQ(run_skill(SkillInstall{}, false), 0);
  EXPECT_EQ(out.text(), "installed " + installed.string() + "\n");
  EXPECT_EQ(wexl::testing::read_file(installed), skill_markdown());
}

TEST_F(SkillInstallTest, OverwritesAnEditedGuideAndAnswersInJson) {
  // The existing file is deliberately non-empty, so an install that did not truncate would leave
  // trailing bytes and the final comparison would fail.
  home.write(".agents/skills/wexl/SKILL.md", "my own edits, much longer than nothing at all\n");
  StdoutCapture out;
  ASSERT_EQ(run_skill(SkillInstall{}, true), 0);
  std::string expected =
      "{\n  \"schema_version\": 1,\n  \"ok\": true,\n  \"data\": {\n"
      "    \"installed_path\": ";
  json::append_json_string(expected, installed.string());
  expected += "\n  },\n  \"error\": null\n}\n";
  EXPECT_EQ(out.text(), expected);
  EXPECT_EQ(wexl::testing::read_file(installed), skill_markdown());
}

TEST_F(SkillInstallTest, FailuresAreIoErrors) {
  {
    ScopedEnv unset{"HOME", std::nullopt};
    auto status = run_skill(SkillInstall{}, false);
    ASSERT_FALSE(status.has_value());
    // A missing HOME is an io error marked retryable.
    EXPECT_EQ(status.error(), make_error(ErrorCode::io, "HOME not set", true));
  }
  {
    // An empty HOME is refused with the same message as an unset one.
    ScopedEnv empty{"HOME", ""};
    EXPECT_EQ(run_skill(SkillInstall{}, false).error().message, "HOME not set");
  }
  // A file where a directory must go.
  home.write(".agents", "not a directory");
  StdoutCapture out;
  auto status = run_skill(SkillInstall{}, true);
  // Even in JSON mode nothing reaches standard output when install fails; the failure comes back
  // only in the returned error.
  EXPECT_EQ(out.text(), "");
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().code, ErrorCode::io);
  EXPECT_TRUE(status.error().retryable);
  EXPECT_FALSE(status.error().message.empty());
}

}  // namespace
}  // namespace wexl::cli
