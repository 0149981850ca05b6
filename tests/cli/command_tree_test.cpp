// Rules the whole tree keeps, checked over every command rather than case by case.
#include "cli/command_tree.h"

#include <gtest/gtest.h>

#include <set>

#include "cli/arg_parser.h"
#include "cli_test_util.h"

namespace wexl::cli {
namespace {

using SpecPath = std::vector<const CommandSpec*>;

// Walks the tree depth-first and records the path from the root to every node, the root included.
// The prefix is taken by value, so each sibling extends its own copy: a root with "host" holding
// "add" yields [root], [root, host] and [root, host, add].
void collect_specs(const CommandSpec& cmd, SpecPath prefix, std::vector<SpecPath>& out) {
  prefix.push_back(&cmd);
  out.push_back(prefix);
  for (const auto& sub : cmd.subcommands) collect_specs(sub, prefix, out);
}

// The empty starting prefix puts the root spec of command_tree() at index 0 of every path, which
// the tests below rely on when they skip it.
std::vector<SpecPath> all_commands() {
  std::vector<SpecPath> out;
  collect_specs(command_tree(), {}, out);
  return out;
}

// Skips index 0, so the root's own name never appears and the root path gives an empty string. The
// rest are joined with single blanks: [root, host, add] gives "host add".
std::string name_of(const SpecPath& path) {
  std::string out;
  for (size_t i = 1; i < path.size(); ++i) out += (i > 1 ? " " : "") + path[i]->name;
  return out;
}

// A value every argument of this type accepts.
std::string sample_value(const ArgSpec& arg) {
  // A word argument takes the first listed word. This relies on the list being non-empty, which
  // TablesAreWellFormed checks. Text and idempotency keys fall through to the shared "k" below.
  switch (arg.type) {
    case ValueType::session_id:
      return "ses_1";
    case ValueType::message_id:
      return "msg_1";
    case ValueType::count:
    case ValueType::size:
      return "1";
    case ValueType::word:
      return std::string(arg.words.front().word);
    case ValueType::text:
    case ValueType::idempotency_key:
      break;
  }
  return "k";
}

// Checks the top-level words in order, not as a set. It also checks that a command requires a
// subcommand exactly when it has some.
TEST(CommandTree, TopLevelWordsAndGroupsInOrder) {
  std::vector<std::string> words, groups;
  for (const auto& sub : command_tree().subcommands) {
    words.push_back(sub.name);
    if (sub.subcommand_required) groups.push_back(sub.name);
    EXPECT_EQ(sub.subcommand_required, !sub.subcommands.empty()) << sub.name;
  }
  EXPECT_EQ(words, testing::words("app daemon host fs account env folder agent term session read "
                                  "event pane mail tell inbox skill bench"));
  EXPECT_EQ(groups,
            testing::words("host fs account env folder agent term session pane mail skill"));
}

// The list is built in all_commands order, depth-first in table order, so the expected list fails
// on a reordering as well as on an added or missing command.
TEST(CommandTree, ExactlyTheseCommandsTakeAnIdempotencyKey) {
  std::vector<std::string> keyed;
  for (const auto& path : all_commands()) {
    if (path.back()->find_arg("idempotency_key")) keyed.push_back(name_of(path));
  }
  std::vector<std::string> expected = {
      "host add",       "host config", "host up",       "host down", "host rm",  "account add",
      "account config", "account rm",  "account login", "env share", "env set",  "env update",
      "env rm",         "folder new",  "folder rm",     "agent new", "term new", "session detach",
      "session close",  "event",       "mail send",     "tell"};
  EXPECT_EQ(keyed, expected);
}

TEST(CommandTree, TablesAreWellFormed) {
  for (const auto& path : all_commands()) {
    const CommandSpec& cmd = *path.back();
    SCOPED_TRACE(name_of(path));
    // Only the root may lack an about text, and only the root may carry the version flag.
    if (path.size() > 1) {
      EXPECT_FALSE(cmd.about.empty());
    }
    EXPECT_EQ(cmd.has_version, path.size() == 1);
    std::set<std::string> ids;
    bool optional_positional_seen = false;
    for (size_t i = 0; i < cmd.args.size(); ++i) {
      const ArgSpec& arg = cmd.args[i];
      // set::insert reports false in .second when the id is already present, which marks a
      // duplicate within one command.
      EXPECT_TRUE(ids.insert(arg.id).second) << "duplicate id " << arg.id;
      EXPECT_FALSE(arg.help.empty()) << arg.id;
      for (const auto& other : arg.conflicts) {
        EXPECT_TRUE(cmd.find_arg(other)) << other;
      }
      if (arg.type == ValueType::word) {
        EXPECT_FALSE(arg.words.empty()) << arg.id;
      }
      if (arg.kind != ArgKind::positional) continue;
      // Positionals fill in order: no required one after an optional one, and only the last
      // may take several words.
      if (!arg.required) optional_positional_seen = true;
      if (arg.required) {
        EXPECT_FALSE(optional_positional_seen) << arg.id;
      }
      if (arg.multiple) {
        for (size_t j = i + 1; j < cmd.args.size(); ++j) {
          EXPECT_NE(cmd.args[j].kind, ArgKind::positional) << arg.id;
        }
      }
    }
  }
}

// Parses each leaf with only its required arguments and a sample value each. It then checks that
// build turns the matches into a record and consumes every match. The root is skipped even if it
// has no subcommands.
TEST(CommandTree, EveryLeafBuildsItsRecordFromEveryArgument) {
  for (const auto& path : all_commands()) {
    const CommandSpec& cmd = *path.back();
    if (!cmd.subcommands.empty() || path.size() == 1) continue;
    SCOPED_TRACE(name_of(path));
    std::vector<std::string> args;
    for (size_t i = 1; i < path.size(); ++i) args.push_back(path[i]->name);
    for (const auto& arg : cmd.args) {
      // Optional arguments are left out. Named ones are given as their long name followed by the
      // value, and positionals by the value alone.
      if (!arg.required) continue;
      if (arg.kind != ArgKind::positional) args.push_back(arg.long_name());
      args.push_back(sample_value(arg));
    }
    auto parsed = parse_args(command_tree(), args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    ASSERT_TRUE(cmd.build);
    Commands record = cmd.build(parsed->matches);
    // The record is of the variant of its top-level word.
    const auto& top = command_tree().subcommands;
    // Finds the top-level word's position by address, since path[1] points into the same
    // subcommand vector.
    size_t index = 0;
    while (&top[index] != path[1]) ++index;
    EXPECT_EQ(record.index(), index);
    // An unread match left after build means an argument was parsed but never used in the record.
    EXPECT_EQ(parsed->matches.unread(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace wexl::cli
