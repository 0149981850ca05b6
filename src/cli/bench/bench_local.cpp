/*
 * Times two in-process parts of the workload: reading state as a cold start does, and switching
 * between panes. The cold-launch phase makes a throw-away state directory and seeds it with folder
 * rows through a writer that closes before timing starts. It then repeatedly times a cold snapshot
 * read plus SSH host discovery, and a guard removes the directory on every return path. The
 * warm-switch phase fills twenty terminal models once. Each of its samples feeds one line to a
 * background pane and walks every visible cell of another pane.
 */
#include "cli/bench/bench_local.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <system_error>

#include "cli/bench/bench.h"
#include "daemon/store/db.h"
#include "daemon/store/paths.h"
#include "proto/ids.h"
#include "ssh/config.h"

namespace wexl::cli {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 5;
constexpr uint16_t kPaneCols = 120;
constexpr uint16_t kPaneRows = 36;
constexpr int kPaneFillLines = 60;
// 33 bytes of build output; the line feed follows separately.
constexpr std::string_view kBuildLogLine = "   Compiling wexl-term v0.1.0 ok ";
static_assert(kBuildLogLine.size() == 33);

// Removes the benchmark's state directory when the phase ends, however it ends.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(stdfs::path root) : root_(std::move(root)) {}
  // Removal errors go into an error code and are dropped, so the destructor never throws.
  ~RemoveOnExit() {
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  stdfs::path root_;
};

// Five folders on this machine, so the snapshot has rows to read. Failures only make the read
// lighter and are ignored.
std::expected<void, StructuredError> seed_folders(const WexlPaths& paths) {
  // Only a failure to open the database aborts the phase; each upsert result is discarded.
  auto db = DaemonDb::open_writer(paths.db_path);
  if (!db) return std::unexpected(db.error().to_structured());
  for (int i = 0; i < kFolders; ++i) {
    FolderSummary folder{.id = FolderId::generate(),
                         .name = fmt::format("folder-{}", i),
                         .target_id = local_host_id(),
                         .cwd = fmt::format("/tmp/folder-{}", i),
                         .sort_order = i};
    (void)db->upsert_folder(folder);
  }
  return {};  // the writer closes here, before the first sample
}

struct Pane {
  std::unique_ptr<term::Terminal> terminal;
  term::Parser parser;
};

}  // namespace

size_t walk_visible_cells(const term::Terminal& terminal) {
  size_t cells = 0;
  for (int r = 0; r < terminal.rows(); ++r) {
    for (const term::Cell& cell : terminal.visible_row(r)) {
      // The right half of a wide character is drawn with its left half.
      if (cell.ch != 0) ++cells;
    }
  }
  return cells;
}

std::expected<std::vector<double>, StructuredError> measure_cold_launch(const stdfs::path& temp_dir,
                                                                        uint64_t count) {
  stdfs::path root = temp_dir / ("wexl-bench-" + SessionId::generate().str());
  // The guard is declared before any early return, so the directory is removed even when making or
  // seeding it fails.
  RemoveOnExit cleanup(root);
  WexlPaths paths = WexlPaths::from_root(root);
  if (auto made = paths.ensure_dirs(); !made) {
    return std::unexpected(to_structured(made.error(), true));
  }
  if (auto seeded = seed_folders(paths); !seeded) return std::unexpected(seeded.error());

  std::vector<double> samples;
  samples.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto t0 = Clock::now();
    auto snapshot = DaemonDb::read_cold_snapshot(paths.db_path);
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    // The discovered hosts are never used; only the time the discovery takes counts.
    auto hosts = ssh::config::discover_ssh_hosts();
    samples.push_back(elapsed_ms(t0, Clock::now()));
  }
  return samples;
}

std::vector<double> measure_warm_switch(uint64_t count) {
  std::vector<Pane> panes(kWarmPanes);
  for (size_t j = 0; j < panes.size(); ++j) {
    panes[j].terminal =
        std::make_unique<term::Terminal>(kPaneCols, kPaneRows, term::TermConfig{10000});
    std::string line =
        fmt::format("\x1b[32mwexl pane #{}\x1b[0m \u2014 /workspace/repo-{}\r\n", j, j);
    // Sixty lines on a 36-row pane push content past the visible rows before timing starts.
    for (int i = 0; i < kPaneFillLines; ++i) panes[j].parser.advance(*panes[j].terminal, line);
  }

  std::string log_line = std::string(kBuildLogLine) + "\r\n";
  std::vector<double> samples;
  samples.reserve(count);
  for (uint64_t k = 0; k < count; ++k) {
    auto t0 = Clock::now();
    // The pane that gets the line is offset by 7 from the pane walked, so the two differ. With
    // k=0, pane 7 gets the log line and pane 0 is walked.
    Pane& background = panes[(k + 7) % kWarmPanes];
    background.parser.advance(*background.terminal, log_line);
    // volatile keeps the walk from being optimized away as unused work.
    volatile size_t cells = walk_visible_cells(*panes[k % kWarmPanes].terminal);
    (void)cells;
    samples.push_back(elapsed_ms(t0, Clock::now()));
  }
  return samples;
}

}  // namespace wexl::cli
