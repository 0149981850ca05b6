#pragma once
// The standard descriptors 0–2 of a process started without some of them.

namespace wexl {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that the next descriptor
// the process opens (the daemon's socket, a database, a lock file) cannot take the place of a
// standard stream and receive what is printed or logged. Each stand-in is open only the other
// way than its stream is used (standard input for writing, output and error for reading): a
// write to an output that was closed still fails, and a command still knows it printed nothing.
// Called first in main, before anything is opened. False when /dev/null cannot be opened.
bool hold_closed_standard_streams();

}  // namespace wexl
