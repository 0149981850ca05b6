#pragma once
// How much mail one frame line carries. A message body may take 16 KiB, and six times as much
// once its control bytes are escaped, so a list of mail outgrows a frame line long before it
// reaches its count limit: every list of mail that travels whole is cut by bytes as well.

#include <cstddef>
#include <cstdint>
#include <span>

#include "proto/model_mail.h"
#include "proto/model_snapshot.h"

namespace wexl {

// The most one list of mail takes of a frame line: a page of an inbox, the messages of a
// snapshot. Half the line, so that the rest of an answer (the snapshot's sessions, targets,
// accounts, folders and variables) always keeps the other half.
inline constexpr size_t kMailListBytes = 1024 * 1024;

// What a frame takes besides its payload's lists: its own members, the payload's tag and the
// members beside the lists, with room to spare.
inline constexpr size_t kFrameOverheadBytes = 4096;

// The bytes `message` takes as compact JSON.
size_t json_size(const MailMessage& message);

// How many of the last (newest) messages of `oldest_first` fit in `budget` bytes as elements
// of one JSON array.
size_t newest_that_fit(std::span<const MailMessage> oldest_first, size_t budget);

// Drops the oldest messages of `snapshot` until its messages take at most `kMailListBytes`
// and the whole snapshot fits a frame line beside the frame's own members. Returns how many
// were dropped; the other lists are left whole.
size_t fit_snapshot_mail(WorkspaceSnapshot& snapshot);

}  // namespace wexl
