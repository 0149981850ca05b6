#pragma once
// How much mail one frame line carries. A message body may take 16 KiB, and six times as much
// once its control bytes are escaped, so a list of mail outgrows a frame line long before it
// reaches its count limit: every list of mail that travels whole is cut by bytes as well.

#include <cstddef>
#include <cstdint>
#include <span>

#include "proto/answer_budget.h"
#include "proto/model_mail.h"
#include "proto/model_snapshot.h"

namespace wexl {

// How many of the last (newest) messages of `oldest_first` fit in `budget` bytes as elements
// of one JSON array.
size_t newest_that_fit(std::span<const MailMessage> oldest_first, size_t budget);

// Drops the oldest messages of `snapshot` until its messages take at most `kAnswerListBytes`
// and the whole snapshot fits a frame line beside the frame's own members. Returns how many
// were dropped; the other lists are left whole.
size_t fit_snapshot_mail(WorkspaceSnapshot& snapshot);

}  // namespace wexl
