#pragma once
// Encoding and decoding of one 64 KiB pty_output event frame and one 64 KiB session_write
// request frame, each beside the way it was done before (byte by byte through a formatted
// temporary; every tagged value buffered), printed as milliseconds of
// thread CPU time per frame and MB/s of payload.

namespace wexl::bench {

void run_micro_benchmarks();

}  // namespace wexl::bench
