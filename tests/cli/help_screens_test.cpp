// The help and version screens of every command, checked against reviewed transcripts in
// tests/cli/golden (one per top-level command). Set WEXL_UPDATE_GOLDEN=1 to rewrite them (those
// tests then report as skipped), and review the diff before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/command_tree.h"
#include "cli_test_util.h"

namespace wexl::cli {
namespace {

using Path = std::vector<std::string>;

// The screen a command line prints, which must be a help or version screen.
std::string screen(const Path& args) {
  auto parsed = parse_command_line(args);
  if (parsed) {
    ADD_FAILURE() << testing::joined(args) << " parsed instead of printing a screen";
    return "";
  }
  EXPECT_FALSE(parsed.error().is_error()) << testing::joined(args) << "\n" << parsed.error().text;
  EXPECT_EQ(parsed.error().exit_code(), 0);
  return parsed.error().text;
}

void collect(const CommandSpec& cmd, Path prefix, std::vector<Path>& out) {
  prefix.push_back(cmd.name);
  out.push_back(prefix);
  for (const auto& sub : cmd.subcommands) collect(sub, prefix, out);
}

// Every command below one top-level word, the word itself first.
std::vector<Path> paths_under(const CommandSpec& top) {
  std::vector<Path> out;
  collect(top, {}, out);
  return out;
}

std::string transcript(const std::vector<Path>& paths, bool root) {
  std::string out;
  auto add = [&](const Path& args) {
    out += "$ " + testing::joined(args) + "\n" + screen(args) + "\n";
  };
  if (root) {
    add({"-h"});
    add({"--help"});
    add({"--version"});
    add({"-V"});
    return out;
  }
  for (const auto& path : paths) {
    Path short_args = path, long_args = path;
    short_args.push_back("-h");
    long_args.push_back("--help");
    add(short_args);
    add(long_args);
  }
  return out;
}

// The transcripts in the source tree; never a guess relative to wherever the test runs.
std::optional<std::filesystem::path> golden_dir() {
  const char* source = std::getenv("WEXL_SOURCE_DIR");
  if (source == nullptr || *source == '\0') return std::nullopt;
  return std::filesystem::path(source) / "tests" / "cli" / "golden";
}

bool updating_golden() {
  const char* update = std::getenv("WEXL_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// An update run rewrites the transcript and reports the test as skipped, so that it can never
// pass for a check; a transcript it could not write fails the test.
void check_golden(const std::string& name, const std::string& actual) {
  auto dir = golden_dir();
  ASSERT_TRUE(dir) << "WEXL_SOURCE_DIR is not set: run the test through ctest";
  auto file = *dir / (name + ".txt");
  if (updating_golden()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    ASSERT_FALSE(out.fail()) << "could not write golden " << file;
    GTEST_SKIP() << "WEXL_UPDATE_GOLDEN=1: rewrote " << file << ", nothing checked";
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden " << file << " (run with WEXL_UPDATE_GOLDEN=1)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str())
      << "golden " << file << " differs (WEXL_UPDATE_GOLDEN=1 rewrites it)";
}

TEST(HelpScreens, RootMatchesGolden) { check_golden("wexl", transcript({}, true)); }

TEST(HelpScreens, EveryTopLevelCommandMatchesGolden) {
  for (const auto& top : command_tree().subcommands) {
    SCOPED_TRACE(top.name);
    check_golden(top.name, transcript(paths_under(top), false));
  }
}

TEST(HelpScreens, HelpSubcommandPrintsTheLongScreen) {
  for (const auto& top : command_tree().subcommands) {
    for (const auto& path : paths_under(top)) {
      SCOPED_TRACE(testing::joined(path));
      Path long_args = path;
      long_args.push_back("--help");
      std::string expected = screen(long_args);
      Path via_root = {"help"};
      via_root.insert(via_root.end(), path.begin(), path.end());
      EXPECT_EQ(screen(via_root), expected);
      if (path.size() == 2) {
        // The group's own help subcommand, and --json anywhere, change nothing.
        EXPECT_EQ(screen({path[0], "help", path[1]}), expected);
        EXPECT_EQ(screen({"--json", path[0], path[1], "--help"}), expected);
      }
    }
  }
  EXPECT_EQ(screen({"help"}), screen({"--help"}));
}

TEST(HelpScreens, ShortAndLongDifferWhereTheyShould) {
  // A long about replaces the one-line about.
  std::string write_long = screen({"session", "write", "--help"});
  EXPECT_NE(
      write_long.find("Input is not idempotent: never retry blindly after a `disconnected` error."),
      std::string::npos);
  EXPECT_EQ(screen({"session", "write", "-h"}).find("Input is not idempotent"), std::string::npos);
  // Value lists: words only in the short screen, one line per word in the long one.
  std::string short_preset = screen({"host", "add", "-h"});
  EXPECT_NE(short_preset.find("[possible values: ssh, aws, plim, docker, k8s, orbstack, custom]"),
            std::string::npos);
  std::string long_preset = screen({"host", "add", "--help"});
  EXPECT_NE(
      long_preset.find("- k8s:      Kubernetes pod (`pod` or `namespace/pod` via `kubectl exec`)"),
      std::string::npos);
  EXPECT_EQ(long_preset.find("[possible values:"), std::string::npos);
  // Nothing to add: both screens are the same.
  EXPECT_EQ(screen({"host", "rm", "-h"}), screen({"host", "rm", "--help"}));
}

TEST(HelpScreens, HelpStopsParsingWhereItStands) {
  // Help given before a fault wins; a fault before help is reported.
  EXPECT_EQ(screen({"agent", "new", "--help", "--bogus"}), screen({"agent", "new", "--help"}));
  auto faulty = parse_command_line(Path{"agent", "new", "--bogus", "--help"});
  ASSERT_FALSE(faulty.has_value());
  EXPECT_TRUE(faulty.error().is_error());
  auto attached = parse_command_line(Path{"--help=1"});
  ASSERT_FALSE(attached.has_value());
  EXPECT_TRUE(attached.error().is_error());
  EXPECT_EQ(screen({"help", "session", "help"}), screen({"session", "help", "help"}));
}

}  // namespace
}  // namespace wexl::cli
