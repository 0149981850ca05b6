/*
 * Each enumeration gets a ValueList specialization whose words array is indexed by the member's
 * underlying value. The array order must therefore follow the enum's declaration order, and its
 * size must equal the member count. value_words hands a whole list to the help screens.
 * value_entry and word_of map a member to its entry by that index, and parse_word maps typed text
 * back by a linear search, converting the found index into the member.
 */
#pragma once
// The command line's own fixed word lists: each enumeration's members in declaration order, with
// the word the user types and the help line the help screens show. The runner maps a member to
// the protocol's enumeration of the same meaning.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace wexl::cli {

// Both fields view string literals, so every entry lives for the whole program.
struct ValueWord {
  std::string_view word;
  std::string_view help;
};

enum class AccountKindArg : uint8_t { compute, model };
enum class AccountProviderArg : uint8_t { aws, ssh, plim, claude, codex, antigravity };
enum class HostPresetArg : uint8_t { ssh, aws, plim, docker, k8s, orbstack, custom };
enum class SplitDirectionArg : uint8_t { right, down };
enum class EnvScopeArg : uint8_t { all, agents, shells };
// The typed words use hyphens where the members use underscores: turn_done is typed "turn-done",
// so "turn_done" does not parse.
enum class EventStateArg : uint8_t { idle, running, turn_done, needs_input };
enum class SettingsTabArg : uint8_t { accounts, targets, environment, general };

// The words of one list, indexed by the member's value.
template <class E>
struct ValueList;

template <>
struct ValueList<AccountKindArg> {
  // Two members, two entries: compute is 0, model is 1.
  static constexpr std::array<ValueWord, 2> words{{
      {"compute", "Compute target/profile account"},
      {"model", "Model subscription or key account"},
  }};
};

template <>
struct ValueList<AccountProviderArg> {
  // "ssh" here is a different member from HostPresetArg's "ssh": parse_word<E> chooses the list by
  // type, giving AccountProviderArg::ssh (1) or HostPresetArg::ssh (0).
  static constexpr std::array<ValueWord, 6> words{{
      {"aws", "AWS profile"},
      {"ssh", "SSH host"},
      {"plim", "Plim sandbox"},
      {"claude", "Claude CLI"},
      {"codex", "Codex CLI"},
      {"antigravity", "Antigravity CLI"},
  }};
};

template <>
struct ValueList<HostPresetArg> {
  // Seven entries for seven presets, in declaration order from ssh (0) to custom (6).
  static constexpr std::array<ValueWord, 7> words{{
      {"ssh", "OpenSSH host (`~/.ssh/config` alias or `user@host`)"},
      {"aws", "AWS EC2 / SSM host (`i-0123456789abcdef0` or EC2 DNS)"},
      {"plim", "Plim sandbox (`plim ssh` + `plim resume`/`stop`)"},
      {"docker", "Docker container (`docker exec` + `docker start`/`stop`)"},
      {"k8s", "Kubernetes pod (`pod` or `namespace/pod` via `kubectl exec`)"},
      {"orbstack", "OrbStack Linux VM (`orb -m <vm>` + `orb start`/`stop`)"},
      {"custom", "Custom CLI connector (`--exec-cmd` + `--attach-cmd`)"},
  }};
};

template <>
struct ValueList<SplitDirectionArg> {
  static constexpr std::array<ValueWord, 2> words{{
      {"right", "Side-by-side split (left | right)"},
      {"down", "Stacked split (top / bottom)"},
  }};
};

template <>
struct ValueList<EnvScopeArg> {
  static constexpr std::array<ValueWord, 3> words{{
      {"all", "Share into both Agent and Terminal sessions"},
      {"agents", "Share only into Agent sessions"},
      {"shells", "Share only into plain Terminal shell sessions"},
  }};
};

template <>
struct ValueList<EventStateArg> {
  // Four entries; "turn-done" is index 2 and "needs-input" is index 3, matching turn_done and
  // needs_input.
  static constexpr std::array<ValueWord, 4> words{{
      {"idle", "Clear marks (idle & read)"},
      {"running", "Turn actively running"},
      {"turn-done", "Finished turn with unread result (`✓`)"},
      {"needs-input", "Input or auth required (`?`)"},
  }};
};

template <>
struct ValueList<SettingsTabArg> {
  static constexpr std::array<ValueWord, 4> words{{
      {"accounts", "Accounts & Login tab"},
      {"targets", "Targets (SSH, AWS, Plim, Docker, K8s, OrbStack, Custom CLI) tab"},
      {"environment", "Shared Environment tab"},
      {"general", "General (Appearance & Terminal Zoom) tab"},
  }};
};

// All members' entries, in declaration order.
template <class E>
constexpr std::span<const ValueWord> value_words() {
  // The static array converts to a span over its entries, in index order.
  return ValueList<E>::words;
}

template <class E>
constexpr const ValueWord& value_entry(E value) {
  // The member's underlying value is the index: HostPresetArg::k8s is 4, so this reads the fifth
  // entry, "k8s".
  return ValueList<E>::words[static_cast<size_t>(value)];
}

template <class E>
constexpr std::string_view word_of(E value) {
  return value_entry(value).word;
}

// The member whose word equals `text` exactly (no case folding, no prefixes, no trimming).
template <class E>
constexpr std::optional<E> parse_word(std::string_view text) {
  const auto& words = ValueList<E>::words;
  for (size_t i = 0; i < words.size(); ++i) {
    // Matching is exact and first match wins; within each list the words are distinct. For
    // example, parse_word<SplitDirectionArg>("down") stops at i = 1 and returns
    // SplitDirectionArg::down, while "Down" matches nothing.
    if (words[i].word == text) return static_cast<E>(i);
  }
  // No word matched, so the text names no member of this list.
  return std::nullopt;
}

}  // namespace wexl::cli
