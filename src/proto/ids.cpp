/*
 * Generates and checks typed identifiers. A body is 26 base-32 characters built from the clock, a
 * process-wide counter and ten random bytes. When randomness fails, it is built instead from a mix
 * of clock, counter and process id. The parse functions check the prefix, a body of 1 to 96
 * characters and the allowed characters, and report the first broken rule as an IdError.
 */
#include "proto/ids.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace wexl {
namespace {

// 32 symbols, so each character carries 5 bits.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// The longest body after a prefix, and the longest idempotency key.
constexpr size_t kMaxBody = 96;

// Shared by every thread; relaxed order suffices, since only the distinct value each fetch_add
// returns matters.
std::atomic<uint64_t> g_counter{0};

bool is_id_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// SplitMix64's finalizer: spreads the bits of the fallback seed.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Retries open and read when a signal interrupts them. End of file before 10 bytes counts as
// failure, and the descriptor is closed on every path once open.
bool read_urandom(uint8_t (&out)[10]) {
  int fd;
  do {
    fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  size_t got = 0;
  bool ok = true;
  while (got < sizeof out) {
    ssize_t n = ::read(fd, out + got, sizeof out - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

std::optional<uint64_t> system_now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  if (ms < 0) return std::nullopt;
  return static_cast<uint64_t>(ms);
}

// Writes the low 5*chars bits, most significant first: value 33 with chars 2 gives "11".
void append_base32(std::string& out, uint64_t value, int chars) {
  for (int i = chars - 1; i >= 0; --i) out += kAlphabet[(value >> (5 * i)) & 31];
}

}  // namespace

const IdSource& system_id_source() {
  static const IdSource source{system_now_ms, read_urandom};
  return source;
}

std::string id_error_text(const IdError& error) {
  // invalid_characters, like any other value, falls out of the switch to the text after it.
  switch (error.kind) {
    case IdError::Kind::missing_prefix:
      return "identifier must start with '" + error.expected_prefix + "'";
    case IdError::Kind::invalid_length:
      return "identifier length out of bounds (1..=96)";
    case IdError::Kind::invalid_characters:
      break;
  }
  return "identifier may only contain ASCII alphanumerics, '-', and '_'";
}

namespace ids {

// Time fills 10 characters (its low 50 bits), r fills 12 (its low 60 bits) and s fills 4. On the
// random path s holds only 16 bits, so its first character is '0'.
std::string generate_body(const IdSource& source) {
  // A clock before 1970 gives time 0, written as ten '0' characters.
  uint64_t t = source.now_ms().value_or(0);
  uint64_t c = g_counter.fetch_add(1, std::memory_order_relaxed);
  uint64_t r;
  uint64_t s;
  uint8_t bytes[10];
  if (source.random10(bytes)) {
    r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | bytes[i];
    // XOR with the counter makes two bodies from one process differ even when the random bytes
    // repeat.
    r ^= c;
    s = (uint64_t{bytes[8]} << 8) | bytes[9];
  } else {
    // Without random bytes the body depends only on clock, counter and process id.
    uint64_t pid = static_cast<uint64_t>(::getpid());
    r = mix((c * 0x9e3779b97f4a7c15ULL) ^ rotl(t, 17) ^ pid);
    s = mix(r ^ rotl(c, 29));
  }
  std::string body;
  body.reserve(26);
  append_base32(body, t, 10);
  append_base32(body, r, 12);
  append_base32(body, s, 4);
  return body;
}

// Each multibyte UTF-8 character counts as one character and becomes a single '_', since its lead
// byte sets how many bytes are skipped: "héllo" gives "h_llo". A stray continuation byte counts
// alone.
std::string sanitize_slug(std::string_view text, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    if (chars >= max_chars) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    out += is_id_char(c) ? static_cast<char>(c) : '_';
    ++chars;
    i += len;
  }
  // Empty input, or max_chars 0, gives "default".
  return out.empty() ? "default" : out;
}

}  // namespace ids

// "hst_local" passes check_prefixed, so the parse always holds a value.
HostId local_host_id() { return *HostId::parse("hst_local"); }

namespace detail {

// Checks prefix, then length, then characters, and reports the first failure: "se" is
// missing_prefix, "ses_" is invalid_length, "ses_a.b" is invalid_characters.
std::optional<IdError> check_prefixed(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || text.substr(0, prefix.size()) != prefix) {
    return IdError{IdError::Kind::missing_prefix, std::string(prefix)};
  }
  if (text.size() < prefix.size() + 1 || text.size() > prefix.size() + kMaxBody) {
    return IdError{IdError::Kind::invalid_length, {}};
  }
  for (unsigned char c : text.substr(prefix.size())) {
    if (!is_id_char(c)) return IdError{IdError::Kind::invalid_characters, {}};
  }
  return std::nullopt;
}

}  // namespace detail

// The same rules as a prefixed body but without a prefix; the length is checked before the
// characters.
std::expected<IdempotencyKey, IdError> IdempotencyKey::parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxBody) {
    return std::unexpected(IdError{IdError::Kind::invalid_length, {}});
  }
  for (unsigned char c : text) {
    if (!is_id_char(c)) return std::unexpected(IdError{IdError::Kind::invalid_characters, {}});
  }
  return IdempotencyKey(std::string(text));
}

IdempotencyKey IdempotencyKey::generate(const IdSource& source) {
  // "ui_" plus 26 body characters makes 29, within the 96-character limit.
  return IdempotencyKey("ui_" + ids::generate_body(source));
}

}  // namespace wexl
