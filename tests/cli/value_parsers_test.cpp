// Decimal numbers and fixed word lists, below the command tables.
#include "cli/value_parsers.h"

#include <gtest/gtest.h>

#include <limits>

#include "cli/value_lists.h"

namespace wexl::cli {
namespace {

TEST(ParseDecimal, AcceptsDecimalDigitsWithinTheBound) {
  // The cases set out the accepted grammar. One optional leading '+' is allowed, followed only by
  // decimal digits, with leading zeros read as decimal. There is no '-', no space on either side,
  // and nothing above `max`, including a value one past the 64-bit maximum.
  constexpr uint64_t u64max = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"0", 65535, 0},
           {"65535", 65535, 65535},
           {"65536", 65535, std::nullopt},
           {"+10", u64max, 10},
           {"010", u64max, 10},  // decimal, not octal
           {"0x10", u64max, std::nullopt},
           {"18446744073709551615", u64max, u64max},
           {"18446744073709551616", u64max, std::nullopt},
           {"99999999999999999999999", u64max, std::nullopt},
           {"", u64max, std::nullopt},
           {"+", u64max, std::nullopt},
           {"-0", u64max, std::nullopt},
           {"1 ", u64max, std::nullopt},
           {" 1", u64max, std::nullopt},
           {"++1", u64max, std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_decimal(c.text, c.max);
    // Presence is compared first, so *parsed is only read when a value was both expected and
    // given.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(*parsed, *c.expected);
    }
  }
}

TEST(ValueLists, WordsMatchExactlyInDeclarationOrder) {
  EXPECT_EQ(parse_word<HostPresetArg>("k8s"), HostPresetArg::k8s);
  // A member's number is its place in declaration order.
  EXPECT_EQ(static_cast<int>(HostPresetArg::k8s), 4);  // the fifth preset
  // Matching is exact: there is no case folding, no prefix match and no trimming of spaces.
  EXPECT_EQ(parse_word<HostPresetArg>("K8S"), std::nullopt);
  EXPECT_EQ(parse_word<HostPresetArg>("k8"), std::nullopt);
  EXPECT_EQ(parse_word<HostPresetArg>(" k8s"), std::nullopt);
  EXPECT_EQ(parse_word<AccountProviderArg>("local"), std::nullopt);
  EXPECT_EQ(parse_word<EventStateArg>("turn-done"), EventStateArg::turn_done);
  EXPECT_EQ(word_of(SplitDirectionArg::right), "right");
  EXPECT_EQ(word_of(EnvScopeArg::all), "all");
  EXPECT_EQ(value_entry(SettingsTabArg::targets).help,
            "Targets (SSH, AWS, Plim, Docker, K8s, OrbStack, Custom CLI) tab");
  // Every member's word reads back as that member.
  for (size_t i = 0; i < value_words<AccountProviderArg>().size(); ++i) {
    // This relies on the members being numbered 0 to n-1 in the order of value_words, so each
    // index names a member.
    auto member = static_cast<AccountProviderArg>(i);
    EXPECT_EQ(parse_word<AccountProviderArg>(word_of(member)), member);
  }
}

}  // namespace
}  // namespace wexl::cli
