#pragma once
// Real git work trees for the tests of project avatars.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/process_util.h"

namespace wexl::ui {

// Makes `dir` (and its parents) a new git work tree, with `origin` as its origin remote when
// given; returns its path as text.
inline std::string make_git_work_tree(const std::filesystem::path& dir,
                                      const std::optional<std::string>& origin = std::nullopt) {
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(wexl::testing::run_process({"git", "init", "-q", dir.string()}).exited_zero());
  if (origin) {
    EXPECT_TRUE(wexl::testing::run_process(
                    {"git", "-C", dir.string(), "config", "remote.origin.url", *origin})
                    .exited_zero());
  }
  return dir.string();
}

}  // namespace wexl::ui
