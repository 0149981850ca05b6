/*
 * Collects the host facts for the benchmark report. A platform-specific probe fills in model,
 * processor, memory and load average: on macOS from sysctl, elsewhere from /proc, /sys and uname.
 * probe_host then adds the online core count. Any source that cannot be read falls back to a fixed
 * value, so probing never fails. The small parsers below serve both probes and answer malformed
 * text with none or 0.
 */
#include "cli/bench/bench_host.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "proto/text.h"
#include "proto/utf8.h"
#include "ssh/child.h"

namespace wexl::cli {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

[[maybe_unused]] std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whitespace-only text counts as missing, so the fallbacks also cover blank files and empty
// output.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string trimmed(wexl::text::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

uint64_t online_cores() {
  // sysconf returns -1 on error; that value and 0 both become 1, so the core count stays positive.
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<uint64_t>(n) : 1;
}

#ifdef __APPLE__

HostFacts probe_platform() {
  HostFacts facts;
  facts.brand = sysctl_value("machdep.cpu.brand_string").value_or("Apple Silicon");
  auto memsize = sysctl_value("hw.memsize");
  auto bytes = memsize ? parse_u64_decimal(*memsize) : std::nullopt;
  // The size is truncated to whole GiB; an unreadable size shows as 0.
  facts.memory_gib = bytes ? *bytes / kGiB : 0;
  facts.model = sysctl_value("hw.model").value_or("Mac");
  facts.os = "macOS";
  auto load = sysctl_value("vm.loadavg");
  if (load) facts.load_avg_1m = parse_load_avg(*load);
  return facts;
}

#else

std::string os_name() {
  struct utsname name;
  // sysname is used as given; "Linux" is the answer only when uname fails or returns an empty
  // name.
  if (::uname(&name) == 0 && name.sysname[0] != '\0') return name.sysname;
  return "Linux";
}

// The board's product name, else the processor architecture.
std::string machine_model() {
  if (auto product = non_empty(read_file("/sys/class/dmi/id/product_name"))) return *product;
  struct utsname name;
  if (::uname(&name) == 0 && name.machine[0] != '\0') return name.machine;
  return "unknown machine";
}

HostFacts probe_platform() {
  HostFacts facts;
  auto cpuinfo = read_file("/proc/cpuinfo");
  auto brand = cpuinfo ? proc_field(*cpuinfo, "model name") : std::nullopt;
  facts.brand = brand && !brand->empty() ? *brand : "unknown CPU";
  auto meminfo = read_file("/proc/meminfo");
  auto total = meminfo ? proc_field(*meminfo, "MemTotal") : std::nullopt;
  facts.memory_gib = total ? meminfo_total_gib(*total) : 0;
  facts.model = machine_model();
  facts.os = os_name();
  if (auto load = read_file("/proc/loadavg")) facts.load_avg_1m = parse_load_avg(*load);
  return facts;
}

#endif

}  // namespace

HostFacts probe_host() {
  HostFacts facts = probe_platform();
  facts.cores = online_cores();
  return facts;
}

std::string hardware_line(const HostFacts& f) {
  return fmt::format("{}, {} ({} cores, {} GiB RAM, {})", f.model, f.brand, f.cores, f.memory_gib,
                     f.os);
}

std::optional<std::string> sysctl_value(std::string_view key) {
  ChildCommand command{.program = "/usr/sbin/sysctl", .args = {"-n", std::string(key)}, .env = {}};
  auto run = ssh::transport::output_with_deadline(command, std::nullopt, 5);
  // A failed call, an empty result and an unsuccessful exit all give none. Output is made valid
  // UTF-8 before it is trimmed.
  if (!run || !*run || !(*run)->success()) return std::nullopt;
  return non_empty(to_valid_utf8((*run)->out));
}

std::optional<uint64_t> parse_u64_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // The check runs before multiplying: value*10+digit overflows exactly when value >
    // (MAX-digit)/10 in integer division. So 18446744073709551615 parses, but 18446744073709551616
    // returns none.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> parse_load_avg(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string piece;
  while (in >> piece) {
    // Only a lone opening brace is skipped, as in sysctl output. The first remaining word must be
    // wholly numeric: "{ 2.05 1.98 }" gives 2.05, and "abc" gives none.
    if (piece == "{") continue;
    char* end = nullptr;
    double value = std::strtod(piece.c_str(), &end);
    if (end == piece.c_str() || *end != '\0') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> proc_field(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line without a line feed is still examined, since the remaining text is set to empty
    // only after the line is taken.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    size_t colon = line.find(':');
    // Lines without a colon, such as blank separator lines, are skipped.
    if (colon == std::string_view::npos) continue;
    if (wexl::text::trim(line.substr(0, colon)) == key) {
      return std::string(wexl::text::trim(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

uint64_t meminfo_total_gib(std::string_view value) {
  // Only the number before the first space is read. With "16318480 kB": 16318480 * 1024 / 2^30 =
  // 15 whole GiB. The overflow check guards the multiply by 1024.
  std::string_view digits = value.substr(0, value.find(' '));
  auto kib = parse_u64_decimal(digits);
  if (!kib || *kib > UINT64_MAX / 1024) return 0;
  return *kib * 1024 / kGiB;
}

}  // namespace wexl::cli
