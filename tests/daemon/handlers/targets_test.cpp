/*
 * Tests how a target selector is resolved against a list of targets, plus the small target
 * helpers. Each selector is trimmed and matched in turn against ids, aliases, display names and
 * the local words, and the first kind that matches wins. When nothing matches, a non-retryable
 * not_found error quotes the trimmed selector.
 */
#include "daemon/handlers/targets.h"

#include <gtest/gtest.h>

#include "support/process_util.h"

namespace wexl::state {
namespace {

// Builds a target summary whose availability is Unknown and whose last field is unset, with an
// optional compute alias.
TargetSummary target(const char* id, const char* display, TargetKind kind,
                     std::optional<std::string> compute = std::nullopt) {
  return {*HostId::parse(id),           display,     std::move(kind), std::move(compute),
          host_availability::Unknown{}, std::nullopt};
}

TEST(FindTarget, PassesInOrder) {
  std::vector<TargetSummary> targets{
      target("hst_local", "This Mac", target_kind::Local{}),
      target("hst_ssh_a", "local", target_kind::Ssh{"hst_cmd_b", std::nullopt}),
      target("hst_cmd_b", "B", target_kind::Command{"b", "sh", "sh", {}, {}}),
      target("hst_ssh_c", "b", target_kind::Ssh{"c", std::nullopt}),
  };
  struct Case {
    std::string selector;
    std::string id;
  } cases[] = {
      {"THIS MAC", "hst_local"},
      {"  local  ", "hst_local"},
      {"This Mac", "hst_local"},
      {"hst_cmd_b", "hst_cmd_b"},  // an id wins over another target's alias
      {"b", "hst_cmd_b"},          // an alias wins over another target's display name
      {"c", "hst_ssh_c"},
      {"B", "hst_cmd_b"},
      {"HST_LOCAL", "! target 'HST_LOCAL' not found"},
      {" this-mac ", "! target 'this-mac' not found"},
      {"thismac", "! target 'thismac' not found"},
  };
  for (const auto& c : cases) {
    auto found = find_target(targets, c.selector);
    EXPECT_EQ(found ? found->id.str() : "! " + found.error().message, c.id) << c.selector;
  }
  auto missing = find_target(targets, "zz");
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_FALSE(missing.error().retryable);
}

TEST(FindTarget, LocalWordsWithoutTheLocalTargetAreLookedUp) {
  std::vector<TargetSummary> targets{target("hst_ssh_a", "local", target_kind::Ssh{"a", {}})};
  // Without a local target, "local" is not a local word any more; it finds the target whose
  // display name is "local".
  EXPECT_EQ(find_target(targets, "local")->id.str(), "hst_ssh_a");
}

TEST(TargetRules, SmallHelpers) {
  EXPECT_TRUE(is_local_host_word("Hst_Local"));
  EXPECT_TRUE(is_local_host_word("THIS MAC"));
  EXPECT_FALSE(is_local_host_word("this  mac"));
  EXPECT_FALSE(is_local_host_word("this-mac"));
  EXPECT_EQ(target_alias(target_kind::Local{}), "local");
  // Only the lowercase "aws:" prefix yields a profile; a bare prefix gives an empty profile, and
  // "AWS:" gives none at all.
  EXPECT_EQ(aws_profile_of_target(target("hst_x", "x", target_kind::Local{}, "aws:")), "");
  EXPECT_EQ(aws_profile_of_target(target("hst_x", "x", target_kind::Local{}, "aws:dev")), "dev");
  EXPECT_EQ(aws_profile_of_target(target("hst_x", "x", target_kind::Local{}, "AWS:dev")),
            std::nullopt);
  // Non-local targets default to "~"; the local target uses HOME, or "/tmp" when HOME is unset.
  EXPECT_EQ(default_target_cwd(*HostId::parse("hst_ssh_a")), "~");
  {
    testing::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(default_target_cwd(local_host_id()), "/tmp");
  }
  {
    testing::ScopedEnv home("HOME", "/home/me");
    EXPECT_EQ(default_target_cwd(local_host_id()), "/home/me");
  }
  // Without an explicit alias, the aws and plim presets get "<preset>:default", and docker gets
  // none; an explicit alias always wins.
  EXPECT_EQ(default_compute_alias(std::nullopt, TargetPreset::aws), "aws:default");
  EXPECT_EQ(default_compute_alias(std::nullopt, TargetPreset::plim), "plim:default");
  EXPECT_EQ(default_compute_alias(std::nullopt, TargetPreset::docker), std::nullopt);
  EXPECT_EQ(default_compute_alias("mine", TargetPreset::aws), "mine");
}

}  // namespace
}  // namespace wexl::state
