#pragma once
// The local phases of the benchmark that need no child process: reading the workspace as a cold
// start does, and switching between warm terminal panes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "proto/error.h"
#include "term/terminal.h"

namespace wexl::cli {

// Walks every cell a window would draw for `terminal` and counts them.
size_t walk_visible_cells(const term::Terminal& terminal);

// Times `count` reads of the cold snapshot plus SSH host discovery, on a state directory made
// under `temp_dir` with five folders and removed again, whatever the outcome.
std::expected<std::vector<double>, StructuredError> measure_cold_launch(
    const std::filesystem::path& temp_dir, uint64_t count);

// Times `count` switches among 20 filled panes: one build-log line fed to a background pane,
// then the pane switched to walked whole.
std::vector<double> measure_warm_switch(uint64_t count);

}  // namespace wexl::cli
