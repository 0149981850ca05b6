// The SSH configuration reader on real files below a private HOME: includes (relative, "~/",
// absolute, globbed, cyclic, through links), Host and Match blocks, HostName and the AWS
// profiles of SSM ProxyCommands.

#include "ssh/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl::ssh::config {
namespace {

using std::nullopt;
using std::string;
using Hosts = std::vector<SshHostEntry>;

// Keeps only the aliases, in returned order, for tests that check which hosts appear and in what
// order.
std::vector<string> aliases(const Hosts& hosts) {
  std::vector<string> out;
  for (const auto& h : hosts) out.push_back(h.alias);
  return out;
}

TEST(ParseSshConfig, HostBlocksAndKeywords) {
  auto hosts = parse_ssh_config(
      "HostName before-any-host\n"
      "Host web-* db1 !db2\n"
      "  HostName \"10.0.0.5\"\n"
      "host=db3\n"
      "  HOSTNAME = host # comment\n"
      "Host db1\n"
      "  HostName second\n"
      "Host quoted\r\n"
      "  HostName \"a#b\"\r\n"
      "Match host db3\n"
      "  HostName matched\n"
      "  ProxyCommand aws ssm start-session --profile m\n"
      "Host\n"
      "Host novalue\n"
      "  HostName\n");
  // From the expected list: a keyword before any Host is ignored; patterns with * or ! give no
  // entry; keywords match in any case and take '='; quotes are stripped, a quoted # is kept and an
  // unquoted one starts a comment; CRLF lines parse; db1 keeps its first HostName; the Match block
  // changes nothing; a bare Host and a valueless HostName are skipped.
  EXPECT_EQ(hosts, (Hosts{{"db1", "10.0.0.5", nullopt},
                          {"db3", "host", nullopt},
                          {"quoted", "a#b", nullopt},
                          {"novalue", nullopt, nullopt}}));
}

TEST(ParseSshConfig, ProfilesFromProxyCommands) {
  auto hosts = parse_ssh_config(
      "Host i-*\n"
      "  ProxyCommand sh -c \"aws ssm start-session --target %h --profile 'dev'\"\n"
      "Host i-123 box\n"
      "  HostName i-abc\n"
      "Host own\n"
      "  HostName i-own\n"
      "  ProxyCommand aws ssm start-session --profile=prod\n"
      "Host other\n"
      "  HostName 10.0.0.1\n");
  // The i-* ProxyCommand gives dev to i-123 and also to box, whose alias does not match but whose
  // HostName i-abc does; own takes its profile from its own ProxyCommand.
  EXPECT_EQ(hosts, (Hosts{{"i-123", "i-abc", "dev"},
                          {"box", "i-abc", "dev"},
                          {"own", "i-own", "prod"},
                          {"other", "10.0.0.1", nullopt}}));
}

TEST(ExtractAwsProfile, Table) {
  struct Case {
    string command;
    std::optional<string> profile;
  } cases[] = {
      {"aws ssm start-session --profile dev", "dev"},
      {"aws ssm start-session --profile 'dev'", "dev"},
      {"aws ssm start-session --profile \"dev\"", "dev"},
      {"aws ssm start-session --profile=prod", "prod"},
      {"aws ssm --profile='' --profile next", "next"},
      {"aws ssm --profile= --profile=two", "two"},
      {"aws ssm --profile", nullopt},
      {"aws ssm --profile '' --profile x", nullopt},
      {"aws ec2-instance-connect --profile dev", nullopt},
      {"AWS SSM --profile dev", nullopt},
      {"awsssm --profile dev", "dev"},
  };
  // From the rows: quotes are stripped; an empty value after '=' moves on to the next --profile,
  // but an empty quoted separate word gives nullopt; only the lowercase "aws" and "ssm" count,
  // even run together as in awsssm.
  for (const auto& c : cases) EXPECT_EQ(extract_aws_profile(c.command), c.profile) << c.command;
}

TEST(WildcardMatch, Table) {
  EXPECT_TRUE(wildcard_match("i-*", "i-123"));
  // '?' matches one character even when it takes several bytes (é), matching is case-sensitive,
  // and a pattern without * must cover the whole name.
  EXPECT_TRUE(wildcard_match("*", ""));
  EXPECT_TRUE(wildcard_match("a?c", "abc"));
  EXPECT_TRUE(wildcard_match("a?c", "aéc"));
  EXPECT_FALSE(wildcard_match("a?c", "ac"));
  EXPECT_FALSE(wildcard_match("I-*", "i-1"));
  EXPECT_TRUE(wildcard_match("*-*-x", "a-b-c-x"));
  EXPECT_FALSE(wildcard_match("web", "web1"));
}

class ConfigFiles : public ::testing::Test {
 protected:
  testing::TempDir home;
  // Members are built in declaration order, so the temporary directory exists before HOME points
  // at it, and HOME is restored when the fixture ends.
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  std::filesystem::path ssh = home.path() / ".ssh";

  void write(const string& relative, const string& content) { home.write(relative, content); }
};

TEST_F(ConfigFiles, GlobbedIncludesComeFirstInNameOrder) {
  write(".ssh/config", "Include conf.d/*\nHost main\n");
  write(".ssh/conf.d/20-work", "Host work\n");
  write(".ssh/conf.d/10-base", "Host base\n");
  write(".ssh/conf.d/.old", "Host old\n");
  write(".ssh/conf.d/30-dir/inner", "Host inner\n");
  // Included hosts come before the including file's later Host lines, in sorted file name order; *
  // matches a dot file here and the subdirectory is skipped.
  EXPECT_EQ(aliases(discover_ssh_hosts()), (std::vector<string>{"old", "base", "work", "main"}));
}

TEST_F(ConfigFiles, HomeAbsoluteAndQuotedIncludes) {
  write("elsewhere/abs", "Host abs\n");
  write(".ssh/config", "Host first\nInclude ~/extra/hosts \"" +
                           (home.path() / "elsewhere/abs").string() + "\" missing-file conf.d\n");
  write("extra/hosts", "Host extra\n");
  std::filesystem::create_directories(ssh / "conf.d");
  // "~/" resolves against HOME, a quoted absolute path works, and a missing file or a directory in
  // the Include line adds nothing without stopping the rest.
  EXPECT_EQ(aliases(discover_ssh_hosts()), (std::vector<string>{"extra", "abs", "first"}));
}

TEST_F(ConfigFiles, NestedRelativeIncludesResolveAgainstDotSsh) {
  write(".ssh/config", "Include sub/a\n");
  write(".ssh/sub/a", "Include b\nHost a\n");  // b is ~/.ssh/b, not ~/.ssh/sub/b
  write(".ssh/b", "Host b\n");
  write(".ssh/sub/b", "Host wrong\n");
  EXPECT_EQ(aliases(discover_ssh_hosts()), (std::vector<string>{"b", "a"}));
}

TEST_F(ConfigFiles, CyclesAndLinksLoadEachFileOnce) {
  write(".ssh/config", "Include config\nInclude one\nInclude link\nHost main\n");
  write(".ssh/one", "Include two\nHost one\n");
  write(".ssh/two", "Include one\nHost two\n");
  std::filesystem::create_symlink(ssh / "one", ssh / "link");
  // config including itself is skipped, one and two stop at each other, and link, which leads to
  // one, adds nothing more.
  EXPECT_EQ(aliases(discover_ssh_hosts()), (std::vector<string>{"two", "one", "main"}));
}

TEST_F(ConfigFiles, FirstFileDefiningAnAliasWins) {
  write(".ssh/config", "Include inc\nHost dup\n  HostName from-main\nHost mine\n");
  write(".ssh/inc", "Host dup\n  HostName from-include\n");
  // The include is read first, so its dup wins and the later Host dup in config is dropped.
  EXPECT_EQ(discover_ssh_hosts(),
            (Hosts{{"dup", "from-include", nullopt}, {"mine", nullopt, nullopt}}));
}

TEST_F(ConfigFiles, WildcardProfilesStayInTheirFile) {
  write(".ssh/config",
        "Include inc\nHost i-*\n  ProxyCommand aws ssm start-session --profile dev\nHost i-main\n");
  write(".ssh/inc", "Host i-inc\n");
  // The i-* profile reaches i-main in the same file but not i-inc from the include.
  EXPECT_EQ(discover_ssh_hosts(), (Hosts{{"i-inc", nullopt, nullopt}, {"i-main", nullopt, "dev"}}));
}

TEST_F(ConfigFiles, UnreadableOrMissingFilesContributeNothing) {
  write(".ssh/config", "Include bad\nHost ok\n");
  write(".ssh/bad", "Host bad\xff\n");
  // A file with an invalid UTF-8 byte adds nothing while the rest loads; with no config or no HOME
  // the result is empty.
  EXPECT_EQ(aliases(discover_ssh_hosts()), (std::vector<string>{"ok"}));
  std::filesystem::remove(ssh / "config");
  EXPECT_TRUE(discover_ssh_hosts().empty());
  testing::ScopedEnv no_home("HOME", nullopt);
  EXPECT_TRUE(discover_ssh_hosts().empty());
}

}  // namespace
}  // namespace wexl::ssh::config
