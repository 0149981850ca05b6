#pragma once
// A writer database in a private state directory, opened fresh for each test.

#include <gtest/gtest.h>

#include <optional>

#include "daemon/store/db.h"
#include "support/temp_dir.h"

namespace wexl::testing {

class WriterDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = DaemonDb::open_writer(path_);
    ASSERT_TRUE(opened) << opened.error().message();
    db_.emplace(std::move(*opened));
  }
  DaemonDb& db() { return *db_; }

  TempDir dir_;
  std::filesystem::path path_ = dir_.path() / "state.db";
  std::optional<DaemonDb> db_;
};

}  // namespace wexl::testing
