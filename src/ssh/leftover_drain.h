#pragma once
// What a process left running by an ended child writes into the output it inherited. Nobody
// wants it any more, yet closing the pipe would end that process at its next write (SIGPIPE),
// and a service a hook started must keep running. So the read ends of the ended calls are read
// and dropped here, by one thread for the whole process, started when the first pipe arrives
// and gone once it holds none.

#include <cstddef>

#include "ssh/unique_fd.h"

namespace wexl::ssh::transport {

// A pipe whose writer takes more than this within a minute floods: its read end is closed, so
// it ends (or stops writing) at its next write rather than costing a core for as long as it runs.
inline constexpr size_t kLeftoverFloodBytes = 16 * 1024 * 1024;

// Takes the non-blocking read end `pipe` of an ended call and reads and drops what arrives
// until every writer has closed it or it floods. Never blocks the caller on the pipe. Where no
// thread can be started the pipe is closed, as if it flooded.
void drain_leftover(UniqueFd pipe);

}  // namespace wexl::ssh::transport
