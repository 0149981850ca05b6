#pragma once
// How the daemon's allocator holds on to freed memory. Sessions come and go with buffers of
// up to a few megabytes each (output rings, frames), allocated on many short-lived threads;
// left to its defaults the C library keeps much of that after the sessions are gone.

namespace wexl::platform {

// Called once at daemon start, before any thread: large blocks are mapped on their own (so
// that freeing one returns it, and untouched pages of a fresh one cost nothing), and the
// number of per-thread pools is bounded.
void limit_allocator_retention();

// Hands free memory back to the system; called when a session has ended. Does nothing in a
// build with the address sanitizer, whose allocator replaces the C library's.
void release_free_memory();

}  // namespace wexl::platform
