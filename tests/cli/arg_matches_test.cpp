// Reading parsed values back: each id once, with the type it was defined with.
#include "cli/arg_matches.h"

#include <gtest/gtest.h>

namespace wexl::cli {
namespace {

// Each of declare, add and set_flag registers an id as unread, and reading it with its typed
// getter consumes it. "selector" is declared and then given a value, so it counts once: unread()
// holds 3 ids and is empty after each is read once.
TEST(ArgMatches, ValuesAreConsumedWhenRead) {
  ArgMatches m;
  m.declare("selector");
  m.add("selector", std::string("box"));
  m.set_flag("tree", true);
  m.declare("name");
  EXPECT_EQ(m.unread().size(), 3u);
  EXPECT_EQ(m.text("selector"), "box");
  // "name" was declared but given no value, so opt_text answers nullopt and still consumes the id.
  EXPECT_EQ(m.opt_text("name"), std::nullopt);
  EXPECT_TRUE(m.flag("tree"));
  EXPECT_TRUE(m.unread().empty());
  // A second read finds nothing: an always-present field then reports the missing argument.
  try {
    // "selector" was consumed by the first text() call, so this read finds no value and throws
    // MissingArgument.
    m.text("selector");
    ADD_FAILURE() << "expected MissingArgument";
  } catch (const MissingArgument& e) {
    EXPECT_STREQ(e.what(), "the following required argument was not provided: selector");
  }
}

TEST(ArgMatches, ListsKeepTheirOrder) {
  ArgMatches m;
  m.declare("body");
  // A declared list with no values reads as an empty vector rather than failing.
  EXPECT_TRUE(m.texts("body").empty());
  m.add("body", std::string("hello"));
  m.add("body", std::string("world"));
  EXPECT_EQ(m.texts("body"), (std::vector<std::string>{"hello", "world"}));
}

TEST(ArgMatchesDeathTest, ReadingWithAnotherTypeStopsTheProcess) {
  // The "threadsafe" style re-executes the test binary for each death statement instead of forking
  // the current, possibly multi-threaded, process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto read_as_number = [] {
    ArgMatches m;
    m.add("tail", std::string("10"));
    // The value was stored as text, so reading it as uint64_t is a type mismatch that aborts.
    m.required<uint64_t>("tail");
  };
  EXPECT_DEATH(read_as_number(), "Mismatch between definition and access of `tail`\\.");
  auto undefined = [] {
    ArgMatches m;
    // An id that was never declared or added counts as the same definition/access mismatch.
    m.flag("nope");
  };
  EXPECT_DEATH(undefined(), "Mismatch between definition and access of `nope`\\.");
  auto other_list = [] {
    ArgMatches m;
    m.add("kind", WordIndex{value_words<AccountKindArg>().data(), 0});
    // The stored WordIndex points into AccountKindArg's word list, so reading it through
    // EnvScopeArg's list is a mismatch.
    m.word<EnvScopeArg>("kind");
  };
  EXPECT_DEATH(other_list(), "Mismatch between definition and access of `kind`\\.");
}

}  // namespace
}  // namespace wexl::cli
