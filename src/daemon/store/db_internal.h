#pragma once
// Shorthands of the database code: return at once with a DbError when a step fails.

#include "daemon/store/db.h"

// Evaluates `expr` (an expected); on failure returns its error as a DbError.
#define DB_TRY(expr)                                                   \
  do {                                                                 \
    if (auto db_try_result_ = (expr); !db_try_result_)                 \
      return std::unexpected(::wexl::DbError(db_try_result_.error())); \
  } while (0)

// Declares `name` holding the value of `expr`; on failure returns its error as a DbError.
#define DB_LET(name, expr)                                                              \
  auto name##_result_ = (expr);                                                         \
  if (!name##_result_) return std::unexpected(::wexl::DbError(name##_result_.error())); \
  auto name = std::move(*name##_result_)
