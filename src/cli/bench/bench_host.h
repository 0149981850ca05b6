#pragma once
// What the benchmark says about the machine it runs on: one line of hardware facts and the
// one-minute load average. macOS answers through sysctl; Linux through /proc and /sys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wexl::cli {

struct HostFacts {
  std::string model;
  std::string brand;  // the processor
  uint64_t cores = 1;
  uint64_t memory_gib = 0;
  std::string os;
  std::optional<double> load_avg_1m;
};

// Probes the running machine; never fails (unreadable facts take fallback values).
HostFacts probe_host();

// "{model}, {brand} ({cores} cores, {memory} GiB RAM, {os})".
std::string hardware_line(const HostFacts& facts);

// `/usr/sbin/sysctl -n key`: its trimmed output, or none when it cannot run, fails or says
// nothing.
std::optional<std::string> sysctl_value(std::string_view key);

// An unsigned 64-bit decimal: one optional "+", then digits only; none on overflow.
std::optional<uint64_t> parse_u64_decimal(std::string_view text);

// The first figure of a load-average text, both "{ 2.05 1.98 1.77 }" (sysctl) and
// "2.05 1.98 1.77 1/123 456" (/proc/loadavg).
std::optional<double> parse_load_avg(std::string_view text);

// The value of the first "key: value" line of /proc/cpuinfo or /proc/meminfo text whose key
// (trimmed) equals `key`; the value trimmed.
std::optional<std::string> proc_field(std::string_view text, std::string_view key);

// Whole GiB of a /proc/meminfo "MemTotal" value such as "16318480 kB"; 0 when unparsable.
uint64_t meminfo_total_gib(std::string_view value);

}  // namespace wexl::cli
