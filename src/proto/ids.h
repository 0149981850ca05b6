#pragma once
// Typed text identifiers: a four-character prefix that tells the kind, then a body of ASCII
// letters, digits, "-" and "_". Idempotency keys have no prefix.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wexl {

struct IdError {
  enum class Kind { missing_prefix, invalid_length, invalid_characters };
  Kind kind;
  std::string expected_prefix;  // set for missing_prefix

  bool operator==(const IdError&) const = default;
};

std::string id_error_text(const IdError& error);

// Where a new body's time and randomness come from; tests replace both.
struct IdSource {
  // Milliseconds since the epoch; nullopt when the clock reads before 1970.
  std::function<std::optional<uint64_t>()> now_ms;
  // Fills exactly 10 bytes, or returns false (the body then falls back to mixing).
  std::function<bool(uint8_t (&)[10])> random10;
};

const IdSource& system_id_source();

namespace ids {
// A fresh 26-character body: 10 characters of time, 16 of randomness.
std::string generate_body(const IdSource& source = system_id_source());
// Keeps ASCII letters, digits, "-" and "_", turns every other character into "_", cuts to
// `max_chars` characters; "default" when nothing is left.
std::string sanitize_slug(std::string_view text, size_t max_chars);
}  // namespace ids

// One identifier type; `Prefix` is its four-character prefix.
template <class Tag>
class Identifier {
 public:
  static std::expected<Identifier, IdError> parse(std::string_view text);
  static Identifier generate(const IdSource& source = system_id_source()) {
    return Identifier(std::string(Tag::prefix) + ids::generate_body(source));
  }

  // An empty placeholder, so that records holding identifiers can be built member by member;
  // it is no valid identifier and is never produced by parse or generate.
  Identifier() = default;

  const std::string& str() const { return text_; }
  bool operator==(const Identifier&) const = default;
  auto operator<=>(const Identifier&) const = default;

 private:
  explicit Identifier(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct SessionIdTag {
  static constexpr std::string_view prefix = "ses_";
};
struct MessageIdTag {
  static constexpr std::string_view prefix = "msg_";
};
struct AccountIdTag {
  static constexpr std::string_view prefix = "acc_";
};
struct FolderIdTag {
  static constexpr std::string_view prefix = "fld_";
};
struct HostIdTag {
  static constexpr std::string_view prefix = "hst_";
};

using SessionId = Identifier<SessionIdTag>;
using MessageId = Identifier<MessageIdTag>;
using AccountId = Identifier<AccountIdTag>;
using FolderId = Identifier<FolderIdTag>;
using HostId = Identifier<HostIdTag>;

// "hst_local": the machine the daemon runs on.
HostId local_host_id();

// The retry key of one request: 1 to 96 identifier characters, no prefix.
class IdempotencyKey {
 public:
  static std::expected<IdempotencyKey, IdError> parse(std::string_view text);
  // "ui_" and a fresh body.
  static IdempotencyKey generate(const IdSource& source = system_id_source());

  IdempotencyKey() = default;  // empty placeholder, as for Identifier

  const std::string& str() const { return text_; }
  bool operator==(const IdempotencyKey&) const = default;
  auto operator<=>(const IdempotencyKey&) const = default;

 private:
  explicit IdempotencyKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

namespace detail {
std::optional<IdError> check_prefixed(std::string_view text, std::string_view prefix);
}

template <class Tag>
std::expected<Identifier<Tag>, IdError> Identifier<Tag>::parse(std::string_view text) {
  if (auto error = detail::check_prefixed(text, Tag::prefix)) return std::unexpected(*error);
  return Identifier(std::string(text));
}

}  // namespace wexl

template <class Tag>
struct std::hash<wexl::Identifier<Tag>> {
  size_t operator()(const wexl::Identifier<Tag>& id) const noexcept {
    return std::hash<std::string>{}(id.str());
  }
};
