#pragma once
// The escape-sequence parser: the DEC VT500-series state machine (after Paul Williams'
// description) with UTF-8 decoding in the ground state. It keeps its state between calls, so
// a sequence or a character may be split across chunks at any byte.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "term/utf8.h"

namespace wexl::term {

// Parameters of a control sequence: groups separated by ';', each one value or several
// separated by ':' (sub-parameters, as in "38:2::255:0:0"). An omitted value reads as 0.
class Params {
 public:
  static constexpr size_t kMaxValues = 32;

  size_t size() const { return groups_; }
  bool empty() const { return groups_ == 0; }
  std::span<const uint16_t> group(size_t i) const;
  // The first value of group i, or 0 when the group is absent.
  uint16_t at(size_t i) const { return i < groups_ ? values_[starts_[i]] : 0; }
  // The first value of group i where 0 and absent both mean 1 (counts and positions).
  uint16_t count(size_t i) const { return at(i) == 0 ? 1 : at(i); }

 private:
  friend class Parser;
  void clear();
  // Digit, ';' or ':'; answers false when there are too many values.
  bool take(uint8_t byte);
  void finish();
  bool push_empty();
  void close_group();

  std::array<uint16_t, kMaxValues> values_{};
  std::array<uint8_t, kMaxValues + 1> starts_{};
  size_t count_ = 0;           // values taken, the last one possibly still being written
  size_t groups_ = 0;          // groups closed by finish()
  bool open_ = false;          // a value is being written
  bool expect_value_ = false;  // a separator was seen: the sequence has at least one group
};

// What the parser produces; the terminal model implements it.
class Performer {
 public:
  virtual ~Performer() = default;
  virtual void print(char32_t c) = 0;
  // A run of printable ASCII (0x20 .. 0x7E) in the ground state: the common case, in one call.
  virtual void print_ascii(std::string_view run) {
    for (char c : run) print(char32_t(uint8_t(c)));
  }
  virtual void execute(uint8_t control) = 0;
  // `intermediates` holds the private marker (one of "<=>?") and intermediate bytes, in order.
  virtual void csi_dispatch(const Params& params, std::string_view intermediates, char final) = 0;
  virtual void esc_dispatch(std::string_view intermediates, char final) = 0;
};

class Parser {
 public:
  enum class State : uint8_t {
    ground,
    escape,
    escape_intermediate,
    csi_entry,
    csi_param,
    csi_intermediate,
    csi_ignore,
    dcs_entry,
    dcs_param,
    dcs_intermediate,
    dcs_passthrough,
    dcs_ignore,
    osc_string,
    sos_pm_apc_string,
  };

  void advance(Performer& performer, std::span<const uint8_t> bytes);
  void advance(Performer& performer, std::string_view bytes);
  State state() const { return state_; }

 private:
  void byte(Performer& p, uint8_t b);
  void ground_byte(Performer& p, uint8_t b);
  void enter(State s);
  void collect(uint8_t b);
  void param(uint8_t b);
  std::string_view intermediates() const { return {intermediates_.data(), n_intermediates_}; }

  static constexpr size_t kMaxIntermediates = 2;
  State state_ = State::ground;
  Utf8Decoder utf8_;
  Params params_;
  std::array<char, kMaxIntermediates> intermediates_{};
  size_t n_intermediates_ = 0;
  bool overflow_ = false;  // too many parameters or intermediates: the sequence is dropped
};

}  // namespace wexl::term
