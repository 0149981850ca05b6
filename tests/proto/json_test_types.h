/*
 * Defines small test-only records, variants and one enumeration, then registers each with the JSON
 * engine by specialising RecordInfo, EnumInfo, TaggedInfo or AdjacentInfo in wexl::json. A
 * record's specialisation lists its fields, each built with field<&T::member>(name, presence,
 * omit). A variant's specialisation names its alternatives in the std::variant's order. Each
 * expecting text is what a type error reports as the wanted type. Kind nests inside Holder, Holder
 * is carried by Event, and Event sits in Envelope, so one input can hold a tag inside a tagged
 * value.
 */
#pragma once
// Small types that exercise every shape of the JSON engine: a record with each presence class,
// a tagged value, a record holding it, a tagged value that carries that record, an adjacently
// tagged value, and a name enumeration.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/error_json.h"
#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/model_target.h"

namespace wexl::testing {

// Third and fourth members default, the fifth does not.
struct Probe {
  uint32_t a = 0;
  std::optional<std::string> b;
  bool c = false;
  std::vector<std::string> d;
  SessionId e;
  bool operator==(const Probe&) const = default;
};

enum class Mode { idle, running, needs_input };

struct Agent {
  std::string agent_cli;
  std::string model_account_id;
  bool operator==(const Agent&) const = default;
};
struct Shell {
  bool operator==(const Shell&) const = default;
};
using Kind = std::variant<Agent, Shell>;

struct Holder {
  Kind kind;
  uint32_t n = 0;
  bool operator==(const Holder&) const = default;
};

struct Quiet {
  bool operator==(const Quiet&) const = default;
};
// Tagged by "event"; its first variant carries a Holder's members.
using Event = std::variant<Holder, Quiet>;

struct Envelope {
  Event ev;
  bool operator==(const Envelope&) const = default;
};

struct Pong {
  uint32_t pid = 0;
  uint32_t schema_version = 0;
  bool operator==(const Pong&) const = default;
};
struct Names {
  std::vector<std::string> value;
  bool operator==(const Names&) const = default;
};
struct CarriedProbe {
  Probe value;
  bool operator==(const CarriedProbe&) const = default;
};
using Payload = std::variant<Pong, Names, CarriedProbe>;

// Tagged by "event"; its one variant carries a target's members beside the tag.
using TargetEvent = std::variant<TargetSummary>;

}  // namespace wexl::testing

namespace wexl::json {

using namespace wexl::testing;

template <>
struct RecordInfo<Probe> {
  static constexpr std::string_view expecting = "struct Probe";
  // b is left out of the output when nullopt and d when empty. c and d read as their defaults when
  // absent, while a and e are given no presence argument.
  static constexpr std::array fields{
      field<&Probe::a>("a"),
      field<&Probe::b>("b", Presence::optional, Omit::when_none),
      field<&Probe::c>("c", Presence::defaulted),
      field<&Probe::d>("d", Presence::defaulted, Omit::when_empty),
      field<&Probe::e>("e"),
  };
};

template <>
struct EnumInfo<Mode> {
  // Names index the enumerators in declaration order. An unknown name is refused with these three
  // listed in this order.
  static constexpr std::array<std::string_view, 3> names{"idle", "running", "needs_input"};
};

template <>
struct RecordInfo<Agent> {
  static constexpr std::string_view expecting = "struct variant SessionKind::Agent";
  static constexpr std::array fields{
      field<&Agent::agent_cli>("agent_cli"),
      field<&Agent::model_account_id>("model_account_id"),
  };
};
template <>
struct TaggedInfo<Kind> {
  static constexpr std::string_view tag = "kind";
  static constexpr std::string_view expecting = "internally tagged enum SessionKind";
  // By position, "agent" selects Agent and "shell" selects Shell. The "kind" tag sits beside the
  // chosen record's own members.
  static constexpr std::array<std::string_view, 2> variants{"agent", "shell"};
};

template <>
struct RecordInfo<Holder> {
  static constexpr std::string_view expecting = "struct Holder";
  // Holder's own member is also named "kind", so its value is an object that carries a second
  // "kind" tag.
  static constexpr std::array fields{field<&Holder::kind>("kind"), field<&Holder::n>("n")};
};

template <>
struct TaggedInfo<Event> {
  static constexpr std::string_view tag = "event";
  static constexpr std::string_view expecting = "internally tagged enum Event";
  static constexpr std::array<std::string_view, 2> variants{"session", "quiet"};
};

template <>
struct RecordInfo<Envelope> {
  static constexpr std::string_view expecting = "struct Envelope";
  static constexpr std::array fields{field<&Envelope::ev>("ev")};
};

template <>
struct RecordInfo<Pong> {
  static constexpr std::string_view expecting = "struct variant ResponseData::Pong";
  static constexpr std::array fields{
      field<&Pong::pid>("pid"),
      field<&Pong::schema_version>("schema_version"),
  };
};
template <>
struct AdjacentInfo<Payload> {
  static constexpr std::string_view expecting = "adjacently tagged enum ResponseData";
  // "targets" and "probe" select Names and CarriedProbe. The writer test shows Names{} written
  // with "value": [], which is its vector itself.
  static constexpr std::array<std::string_view, 3> variants{"pong", "targets", "probe"};
};

template <>
struct TaggedInfo<TargetEvent> {
  static constexpr std::string_view tag = "event";
  static constexpr std::string_view expecting = "internally tagged enum TargetEvent";
  static constexpr std::array<std::string_view, 1> variants{"t"};
};

}  // namespace wexl::json
