/*
 * Measures SSH latency to one host in three ways: plain ssh processes with multiplexing off, the
 * first command through a new SshTransport, and further commands reusing that transport. Each
 * sample is the wall time in milliseconds around one remote `true`. Each call makes a fresh
 * control directory under /tmp, named with a generated id. Once the transport exists, a
 * TransportScope closes its control master and deletes the directory on every exit path. Any
 * failed round trip ends the whole measurement with its error, and the samples gathered so far are
 * dropped.
 */
#include "cli/bench/bench_ssh.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/bench/bench.h"
#include "proto/ids.h"
#include "proto/utf8.h"
#include "ssh/child.h"
#include "ssh/classify.h"
#include "ssh/search_path.h"
#include "ssh/transport.h"

namespace wexl::cli {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Closes the control connection and removes the transport's directory when the phase ends.
class TransportScope {
 public:
  // Holds a reference, so the transport must outlive the scope; in measure_ssh the scope is
  // declared after the transport, so it is destroyed first.
  TransportScope(const SshTransport& transport, std::string host)
      : transport_(transport), host_(std::move(host)) {}
  ~TransportScope() {
    transport_.close_control_master(host_);
    // Cleanup errors are swallowed through the error_code overload, which does not throw inside
    // the destructor.
    std::error_code ignored;
    stdfs::remove_all(transport_.control_dir(), ignored);
  }
  // A copy would close the master and delete the directory a second time.
  TransportScope(const TransportScope&) = delete;
  TransportScope& operator=(const TransportScope&) = delete;

 private:
  const SshTransport& transport_;
  std::string host_;
};

// One `ssh host true` without any control connection.
std::expected<void, StructuredError> plain_round_trip(const std::string& ssh_program,
                                                      const std::string& host) {
  // ControlMaster=no and ControlPath=none keep this run off any shared connection, so each sample
  // pays a full connection setup. BatchMode=yes makes ssh fail rather than prompt, and `--` stops
  // the host from being read as an option.
  ChildCommand command{
      .program = ssh_program,
      .args = {"-o", "ControlMaster=no", "-o", "ControlPath=none", "-o", "BatchMode=yes", "-o",
               "ConnectTimeout=8", "--", host, "true"},
      .env = {{"PATH", ssh::transport::augmented_env_path()}},
  };
  auto run = ssh::transport::output_with_deadline(command, std::string_view(),
                                                  ssh::transport::kScriptTimeoutSecs);
  // There are three outcomes: an error running the child, an empty optional when the deadline
  // passed, or the child's output.
  if (!run) {
    // An I/O failure becomes a retryable io error with the system message; any other SshError
    // keeps its own structured form.
    const auto* io = run.error().as<SshError::Io>();
    return std::unexpected(io ? make_error(ErrorCode::io, io->error.message(), true)
                              : run.error().to_structured());
  }
  if (!*run) {
    return std::unexpected(ssh::transport::classify_ssh_failure(host, std::nullopt, std::nullopt,
                                                                "ssh did not finish within 45 s")
                               .to_structured());
  }
  const CommandOutput& out = **run;
  // A non-zero exit is classified with ssh's stderr, made valid UTF-8 first because it comes from
  // ssh and the remote side.
  if (!out.success()) {
    return std::unexpected(ssh::transport::classify_ssh_failure(host, std::nullopt, out.exit_code(),
                                                                to_valid_utf8(out.err))
                               .to_structured());
  }
  return {};
}

// The clock spans the whole run_remote call, including any connection setup it performs; the time
// is discarded if the call fails.
std::expected<double, StructuredError> timed_remote_true(const SshTransport& transport,
                                                         const std::string& host) {
  auto t0 = Clock::now();
  auto run = transport.run_remote(host, std::nullopt, "true");
  double ms = elapsed_ms(t0, Clock::now());
  if (!run) return std::unexpected(run.error().to_structured());
  return ms;
}

}  // namespace

std::expected<SshSamples, StructuredError> measure_ssh(const std::string& host, uint64_t count) {
  stdfs::path control_dir = stdfs::path("/tmp") / ("wexl-b-" + HostId::generate().str());
  auto transport = SshTransport::create(control_dir);
  // The directory is removed by hand here because no TransportScope exists yet to do it.
  if (!transport) {
    std::error_code ignored;
    stdfs::remove_all(control_dir, ignored);
    return std::unexpected(transport.error().to_structured());
  }
  TransportScope scope(*transport, host);
  std::string ssh_program = ssh::transport::resolve_ssh_binary();

  SshSamples samples;
  // A count of zero leaves plain_ms and master_reused_ms empty but still takes the one cold
  // sample.
  for (uint64_t i = 0; i < count; ++i) {
    // t0 is taken before the process is spawned, so plain samples include starting ssh.
    auto t0 = Clock::now();
    if (auto ok = plain_round_trip(ssh_program, host); !ok) return std::unexpected(ok.error());
    samples.plain_ms.push_back(elapsed_ms(t0, Clock::now()));
  }
  // The cold sample must come before the reuse loop, because the first call through the transport
  // is the one that opens its connection.
  auto cold = timed_remote_true(*transport, host);
  if (!cold) return std::unexpected(cold.error());
  samples.master_cold_ms.push_back(*cold);
  for (uint64_t i = 0; i < count; ++i) {
    auto reused = timed_remote_true(*transport, host);
    if (!reused) return std::unexpected(reused.error());
    samples.master_reused_ms.push_back(*reused);
  }
  return samples;
}

}  // namespace wexl::cli
