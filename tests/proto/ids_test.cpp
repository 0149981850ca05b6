/*
 * Tests identifier parsing and generation. It checks which error kind each bad session id text
 * yields, the error messages, the rules for HostId and IdempotencyKey, the length, alphabet and
 * time order of generated ids, and slug sanitizing. Generation is driven through an IdSource made
 * of a clock and a random-byte filler, so tests pin time and randomness to fixed values or make
 * the randomness fail.
 */
#include "proto/ids.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wexl {
namespace {

// One parse input with the error kind it must give, or nullopt when it must parse.
struct ParseCase {
  std::string text;
  std::optional<IdError::Kind> error;
};

TEST(SessionIdParse, AcceptsAndRefusesByRuleOrder) {
  const std::string body96(96, 'a');
  // The rows fix the order of the checks: "ses" gives missing_prefix and "ses_" gives
  // invalid_length. The body allows 1 to 96 characters, and 95 'a' plus " b" is 97, so length is
  // reported even though a space is present.
  const ParseCase cases[] = {
      {"ses_", IdError::Kind::invalid_length},
      {"ses", IdError::Kind::missing_prefix},
      {"", IdError::Kind::missing_prefix},
      {"msg_abc", IdError::Kind::missing_prefix},
      {"SES_abc", IdError::Kind::missing_prefix},
      {"ses_" + body96, std::nullopt},
      {"ses_" + body96 + "a", IdError::Kind::invalid_length},
      {"ses_" + std::string(95, 'a') + " b", IdError::Kind::invalid_length},
      {"ses_a b", IdError::Kind::invalid_characters},
      {"ses_a.b", IdError::Kind::invalid_characters},
      {"ses_caf\xc3\xa9", IdError::Kind::invalid_characters},
      {"ses_-", std::nullopt},
      {"ses__", std::nullopt},
      {"ses_0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = SessionId::parse(c.text);
    if (c.error) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().kind, *c.error) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->str(), c.text);
    }
  }
}

TEST(IdErrorText, NamesThePrefix) {
  EXPECT_EQ(id_error_text(SessionId::parse("msg_x").error()), "identifier must start with 'ses_'");
  EXPECT_EQ(id_error_text(SessionId::parse("ses_").error()),
            "identifier length out of bounds (1..=96)");
  EXPECT_EQ(id_error_text(HostId::parse("hst_a b").error()),
            "identifier may only contain ASCII alphanumerics, '-', and '_'");
}

TEST(HostIdParse, LocalAndFormedIdsAreValid) {
  EXPECT_EQ(local_host_id().str(), "hst_local");
  EXPECT_TRUE(HostId::parse("hst_ssh_my-box_1"));
  EXPECT_TRUE(HostId::parse("hst_cmd_docker_dev"));
}

TEST(IdempotencyKeyParse, LengthThenCharacters) {
  // Exactly 96 characters pass; 97 and empty give length errors. No prefix is checked here.
  EXPECT_TRUE(IdempotencyKey::parse(std::string(96, 'k')));
  EXPECT_EQ(IdempotencyKey::parse(std::string(97, 'k')).error().kind,
            IdError::Kind::invalid_length);
  EXPECT_EQ(IdempotencyKey::parse("").error().kind, IdError::Kind::invalid_length);
  EXPECT_EQ(IdempotencyKey::parse("a b").error().kind, IdError::Kind::invalid_characters);
  auto generated = IdempotencyKey::generate();
  EXPECT_EQ(generated.str().substr(0, 3), "ui_");
  // "ui_" plus a 26-character body is 29.
  EXPECT_EQ(generated.str().size(), 29u);
  EXPECT_TRUE(IdempotencyKey::parse(generated.str()));
}

bool only_alphabet(std::string_view body) {
  // The alphabet leaves out I, L, O and U.
  return body.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string_view::npos;
}

TEST(IdGeneration, ShapeAndOrder) {
  auto id = SessionId::generate();
  // "ses_" plus a 26-character body is 30.
  EXPECT_EQ(id.str().size(), 30u);
  EXPECT_EQ(id.str().substr(0, 4), "ses_");
  EXPECT_TRUE(only_alphabet(id.str().substr(4)));
  // A real body's 23rd character carries only the top bit of a 16-bit value.
  char c23 = id.str()[4 + 22];
  EXPECT_TRUE(c23 == '0' || c23 == '1');

  uint64_t now = 1700000000000;
  // The clock lambda reads now by reference, so adding 1 ms between the two calls must make the
  // second id sort after the first.
  IdSource early{[&] { return std::optional<uint64_t>(now); }, system_id_source().random10};
  auto first = SessionId::generate(early);
  now += 1;
  auto second = SessionId::generate(early);
  EXPECT_LT(first.str(), second.str());
}

TEST(IdGeneration, ClockBeforeEpochGivesZeroTime) {
  // A clock that returns nullopt gives a zero time part: the first ten characters are all '0'.
  IdSource before{[] { return std::optional<uint64_t>(); }, system_id_source().random10};
  EXPECT_EQ(ids::generate_body(before).substr(0, 10), "0000000000");
}

TEST(IdGeneration, PinnedRandomBytes) {
  IdSource pinned{[] { return std::optional<uint64_t>(0); },
                  [](uint8_t(&out)[10]) {
                    std::memset(out, 0, sizeof out);
                    out[9] = 1;
                    return true;
                  }};
  std::string body = ids::generate_body(pinned);
  // Time and random bytes are zero apart from the last; only the counter shows in R.
  EXPECT_EQ(body.substr(0, 10), "0000000000");
  EXPECT_EQ(body.substr(22), "0001");
}

TEST(IdGeneration, FallbackWhenRandomnessFails) {
  // The filler reports failure, yet the body is still 26 characters of the alphabet, and two calls
  // still differ.
  IdSource broken{system_id_source().now_ms, [](uint8_t(&)[10]) { return false; }};
  auto a = ids::generate_body(broken);
  auto b = ids::generate_body(broken);
  EXPECT_EQ(a.size(), 26u);
  EXPECT_TRUE(only_alphabet(a));
  EXPECT_NE(a, b);
}

TEST(SanitizeSlug, Cases) {
  // Characters other than alphanumerics, '-' and '_' become '_'; the two bytes of é give a single
  // '_'. The limit cuts "abcdef" to "abc", and empty input or a zero limit gives "default".
  EXPECT_EQ(ids::sanitize_slug("my host.local", 56), "my_host_local");
  EXPECT_EQ(ids::sanitize_slug("ok-name_1", 56), "ok-name_1");
  EXPECT_EQ(ids::sanitize_slug("caf\xc3\xa9", 56), "caf_");
  EXPECT_EQ(ids::sanitize_slug("abcdef", 3), "abc");
  EXPECT_EQ(ids::sanitize_slug("", 10), "default");
  EXPECT_EQ(ids::sanitize_slug("abc", 0), "default");
}

}  // namespace
}  // namespace wexl
