// Bounded texts on the wire: cut on a character boundary in every answer and event, kept whole
// in the store's own JSON, read back as given.

#include "proto/text_bounds.h"

#include <gtest/gtest.h>

#include <string>

#include "proto/json_codec.h"
#include "proto/model_target.h"
#include "proto/rpc_event.h"
#include "proto/utf8.h"

namespace wexl {
namespace {

TEST(Utf8Prefix, NeverEndsInsideACharacter) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abc", 5, "abc"},
      {"abcd", 2, "ab"},
      {"a\xC3\xA9", 2, "a"},                            // é is two bytes
      {"a\xC3\xA9", 3, "a\xC3\xA9"},                    //
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},  // € is three bytes
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  //
      {"\xF0\x9F\x98\x80!", 3, ""},                     // a four-byte character
      {"\xF0\x9F\x98\x80!", 4, "\xF0\x9F\x98\x80"},
      {"ab\x80\x80\x80\x80\x80", 4, "ab\x80\x80"},  // stray bytes stand alone
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_prefix(c.text, c.max), c.expected);
  }
}

TEST(BoundedFields, CutOnTheWireWholeInTheStore) {
  std::string name = std::string(kMaxNameBytes - 1, 'n') + "\xC3\xA9" + "tail";
  std::string command(kMaxCommandBytes + 10, 'c');
  TargetSummary target{
      .id = local_host_id(),
      .display_name = name,
      .target = target_kind::Command{"box", command, "attach", command, std::nullopt},
      .availability = host_availability::Unknown{},
      .default_cwd = std::string(kMaxPathBytes * 2, '/'),
  };
  auto shown = json::from_json<TargetSummary>(json::to_json(target));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->display_name, name.substr(0, kMaxNameBytes - 1));
  const auto& kind = std::get<target_kind::Command>(shown->target);
  EXPECT_EQ(kind.exec_cmd.size(), kMaxCommandBytes);
  EXPECT_EQ(kind.attach_cmd, "attach");
  EXPECT_EQ(kind.provision_cmd->size(), kMaxCommandBytes);
  EXPECT_EQ(shown->default_cwd->size(), kMaxPathBytes);

  // The store's form of a target's kind keeps its commands whole.
  auto stored = json::from_json<TargetKind>(json::to_stored_json(target.target));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, target.target);

  // Events carry the same cut records.
  auto event = json::from_json<DaemonEvent>(json::to_json(DaemonEvent(target)));
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<TargetSummary>(*event), *shown);
}

}  // namespace
}  // namespace wexl
