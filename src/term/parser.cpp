/*
 * Turns a byte stream into Performer calls. advance() hands runs of printable ASCII in the ground
 * state to print_ascii in one call and passes every other byte through byte(). byte() first
 * handles CAN, SUB and ESC from any state, then switches on state_. enter() clears parameters,
 * intermediates and overflow only when an escape, CSI or DCS begins, so what was collected lasts
 * until dispatch. Params gathers digits and separators, and finish() closes the last group before
 * csi_dispatch. UTF-8 is decoded only in ground.
 */
#include "term/parser.h"

namespace wexl::term {

std::span<const uint16_t> Params::group(size_t i) const {
  // starts_ holds groups_ + 1 offsets, so group i spans starts_[i] to starts_[i + 1]. Example:
  // "1:2;3" gives values 1, 2, 3 and offsets 0, 2, 3, so group 0 is {1, 2} and group 1 is {3}.
  if (i >= groups_) return {};
  return {values_.data() + starts_[i], size_t(starts_[i + 1] - starts_[i])};
}

void Params::clear() {
  count_ = 0;
  groups_ = 0;
  starts_[0] = 0;
  open_ = false;
  expect_value_ = false;
}

bool Params::push_empty() {
  if (count_ == kMaxValues) return false;
  values_[count_++] = 0;
  return true;
}

void Params::close_group() {
  ++groups_;
  starts_[groups_] = uint8_t(count_);
  open_ = false;
}

bool Params::take(uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (!open_) {
      if (!push_empty()) return false;
      open_ = true;
    }
    // Accumulates in 32 bits and clamps, so "99999" reads as 65535 rather than wrapping.
    uint32_t v = values_[count_ - 1] * 10u + (b - '0');
    values_[count_ - 1] = uint16_t(v > 0xFFFF ? 0xFFFF : v);
    return true;
  }
  // A separator with no digits before it stands for an omitted value, pushed as 0. A ':' does not
  // close the group, so the next value joins it.
  if (!open_ && !push_empty()) return false;
  open_ = false;
  expect_value_ = true;
  if (b == ';') close_group();
  return true;
}

void Params::finish() {
  // Each group holds at least one value, so groups_ never passes count_ and starts_ stays in
  // range. A trailing separator adds a 0 group, as "5;" gives {5}, {0}, while no bytes at all give
  // zero groups.
  if (open_) {
    close_group();
  } else if (expect_value_ && push_empty()) {
    close_group();
  }
}

void Parser::advance(Performer& p, std::string_view bytes) {
  advance(p, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void Parser::advance(Performer& p, std::span<const uint8_t> bytes) {
  const auto printable = [](uint8_t b) { return b >= 0x20 && b < 0x7F; };
  size_t i = 0;
  while (i < bytes.size()) {
    // Plain printable ASCII is by far the most common input: hand it over in runs.
    if (state_ == State::ground && printable(bytes[i]) && !utf8_.in_sequence()) {
      size_t end = i + 1;
      while (end < bytes.size() && printable(bytes[end])) ++end;
      p.print_ascii({reinterpret_cast<const char*>(bytes.data()) + i, end - i});
      i = end;
    } else {
      byte(p, bytes[i++]);
    }
  }
}

void Parser::enter(State s) {
  state_ = s;
  // escape_intermediate, csi_param and the other follow-on states set state_ directly, so the
  // bytes collected on entry survive to dispatch.
  if (s == State::escape || s == State::csi_entry || s == State::dcs_entry) {
    params_.clear();
    n_intermediates_ = 0;
    overflow_ = false;
  }
}

void Parser::collect(uint8_t b) {
  // A third intermediate, where a CSI marker counts as one, sets overflow_, and the dispatches
  // that check it drop the sequence.
  if (n_intermediates_ == kMaxIntermediates) {
    overflow_ = true;
  } else {
    intermediates_[n_intermediates_++] = char(b);
  }
}

void Parser::param(uint8_t b) {
  if (!params_.take(b)) overflow_ = true;
}

void Parser::ground_byte(Performer& p, uint8_t b) {
  if (b < 0x20) {
    p.execute(b);
    return;
  }
  if (b == 0x7F) return;
  char32_t c = 0;
  switch (utf8_.feed(b, c)) {
    case Utf8Decoder::Step::pending:
      return;
    case Utf8Decoder::Step::done:
      p.print(c);
      return;
    // The replacement is printed and the rejected byte is then handled again from the top of
    // ground_byte.
    case Utf8Decoder::Step::invalid:
      p.print(kReplacementChar);
      ground_byte(p, b);
      return;
  }
}

void Parser::byte(Performer& p, uint8_t b) {
  // Transitions from anywhere. A character cut short by a control is shown as U+FFFD.
  if (b == 0x18 || b == 0x1A || b == 0x1B || (state_ == State::ground && b < 0x20)) {
    if (utf8_.reset()) p.print(kReplacementChar);
  }
  // CAN and SUB abort any sequence or string and return to ground.
  if (b == 0x18 || b == 0x1A) {
    p.execute(b);
    enter(State::ground);
    return;
  }
  if (b == 0x1B) {
    enter(State::escape);
    return;
  }
  const bool c0 = b < 0x20;
  const bool intermediate = b >= 0x20 && b <= 0x2F;
  const bool final = b >= 0x40 && b <= 0x7E;
  const bool param_byte = (b >= '0' && b <= '9') || b == ';' || b == ':';
  const bool marker = b >= 0x3C && b <= 0x3F;

  switch (state_) {
    case State::ground:
      ground_byte(p, b);
      return;

    case State::escape:
      if (c0) {
        p.execute(b);
      } else if (intermediate) {
        collect(b);
        state_ = State::escape_intermediate;
      } else if (b == '[') {
        enter(State::csi_entry);
      } else if (b == ']') {
        enter(State::osc_string);
      } else if (b == 'P') {
        enter(State::dcs_entry);
      } else if (b == 'X' || b == '^' || b == '_') {
        enter(State::sos_pm_apc_string);
      } else if (b >= 0x30 && b <= 0x7E) {
        p.esc_dispatch(intermediates(), char(b));
        enter(State::ground);
      }
      return;

    case State::escape_intermediate:
      if (c0) {
        p.execute(b);
      } else if (intermediate) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x7E) {
        if (!overflow_) p.esc_dispatch(intermediates(), char(b));
        enter(State::ground);
      }
      return;

    case State::csi_entry:
    case State::csi_param:
      if (c0) {
        p.execute(b);
      } else if (param_byte) {
        param(b);
        state_ = State::csi_param;
      } else if (marker) {
        // A marker is kept only as the first byte after CSI, so it leads the intermediates: CSI ?
        // 2 5 h dispatches group {25} with "?" and 'h'. A later marker sends the sequence to
        // csi_ignore.
        if (state_ == State::csi_entry) {
          collect(b);
          state_ = State::csi_param;
        } else {
          state_ = State::csi_ignore;
        }
      } else if (intermediate) {
        collect(b);
        state_ = State::csi_intermediate;
      } else if (final) {
        params_.finish();
        if (!overflow_) p.csi_dispatch(params_, intermediates(), char(b));
        enter(State::ground);
      }
      return;

    case State::csi_intermediate:
      if (c0) {
        p.execute(b);
      } else if (intermediate) {
        collect(b);
      } else if (b >= 0x30 && b <= 0x3F) {
        // A parameter or marker byte after an intermediate makes the sequence invalid, and it is
        // skipped up to its final byte.
        state_ = State::csi_ignore;
      } else if (final) {
        params_.finish();
        if (!overflow_) p.csi_dispatch(params_, intermediates(), char(b));
        enter(State::ground);
      }
      return;

    case State::csi_ignore:
      if (c0) {
        p.execute(b);
      } else if (final) {
        enter(State::ground);
      }
      return;

    // Device control strings are parsed so that they are skipped whole; none is acted on.
    case State::dcs_entry:
    // Bytes are only classified to follow the string's structure; nothing is stored or dispatched.
    case State::dcs_param:
      if (param_byte || (marker && state_ == State::dcs_entry)) {
        state_ = State::dcs_param;
      } else if (marker) {
        state_ = State::dcs_ignore;
      } else if (intermediate) {
        state_ = State::dcs_intermediate;
      } else if (final) {
        state_ = State::dcs_passthrough;
      }
      return;

    case State::dcs_intermediate:
      if (b >= 0x30 && b <= 0x3F) {
        state_ = State::dcs_ignore;
      } else if (final) {
        state_ = State::dcs_passthrough;
      }
      return;

    case State::dcs_passthrough:
    case State::dcs_ignore:
    case State::sos_pm_apc_string:
      return;  // ended only by ESC (the string terminator ESC \), CAN or SUB

    case State::osc_string:
      if (b == 0x07) enter(State::ground);  // xterm also ends it with BEL
      return;
  }
}

}  // namespace wexl::term
