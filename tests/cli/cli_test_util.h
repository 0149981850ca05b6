#pragma once
// Shared helpers of the command-line tests: parsing a written-out argument list, and typed
// identifiers for expected records.

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_tree.h"
#include "proto/ids.h"
#include "support/test_ids.h"

namespace wexl::cli::testing {

// Splits on blanks; a case that needs a blank inside one word builds its vector itself.
inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

using wexl::testing::key;
using wexl::testing::sid;
inline MessageId mid(const std::string& text) { return MessageId::parse(text).value(); }

inline std::string joined(const std::vector<std::string>& args) {
  std::string out = "wexl";
  for (const auto& a : args) out += " " + a;
  return out;
}

}  // namespace wexl::cli::testing
