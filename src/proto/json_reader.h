#pragma once
// A pull reader over one JSON text. It reads values straight from the bytes, buffers a value
// only when asked, and scans skipped values without building anything (and without a depth
// limit, since scanning is iterative). Errors are thrown as JsonError and caught by the public
// entry points (json_codec.h); each carries the position the wire's rules give it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/json_error.h"
#include "proto/json_value.h"

namespace wexl::json {

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Tagged values are streamed when their tag comes first (see json_tagged.h). Switched off,
  // every tagged value takes the buffered path: the reference that the streamed path must
  // match in every value and every error.
  void set_streaming(bool enabled) { streaming_enabled_ = enabled; }
  bool streaming_enabled() const { return streaming_enabled_; }

  // Skips whitespace and returns the next byte without consuming it; nullopt at the end.
  std::optional<uint8_t> peek_ws();
  void eat() { ++index_; }

  // Errors positioned at the byte just peeked (or the last byte at the end of the text).
  [[noreturn]] void fail_peek(std::string_view message) const;
  // Errors positioned at the last byte consumed.
  [[noreturn]] void fail_here(std::string_view message) const;
  [[noreturn]] void fail_here(JsonError error) const;
  Position position_at(size_t end) const;
  Position position_here() const { return position_at(index_); }

  // Scalars. `read_string_body` starts after the opening quote; `read_number` at "-" or a digit;
  // `read_ident` after the first letter of true, false or null.
  std::string read_string_body();
  Value read_number();
  void read_ident(std::string_view rest);
  // Reads the value that stands where `expected` was wanted and fails with the invalid-type
  // error naming it ("expected value" when no value can start here).
  [[noreturn]] void fail_invalid_type(std::string_view expected);

  // Containers. `enter` consumes "[" or "{" and counts the depth.
  void enter();
  void leave() { ++remaining_depth_; }
  // True when another element follows; the reader then stands at it.
  bool next_element(bool& first);
  // True when another member follows; its decoded name is read into `name`.
  bool next_key(bool& first, std::string& name);
  void colon();
  void end_array();
  void end_object();

  // Runs `body` inside a container whose opening bracket stands next, then consumes the closing
  // bracket. An error without a position gets the position where the container's read stops,
  // its closing bracket included when that bracket comes next.
  template <class Body>
  void in_container(uint8_t open, Body&& body) {
    enter();
    try {
      body();
    } catch (JsonError& error) {
      if (!error.position) {
        close_if_next(open);
        error.position = position_here();
      }
      throw;
    }
    leave();
    if (open == '[') {
      end_array();
    } else {
      end_object();
    }
  }

  // Reads a byte string written in the compact form ("[", decimal bytes joined by ",", "]",
  // no blanks) into `out` and returns true; returns false with nothing consumed for anything
  // else, which the general reader then reads (or refuses) exactly as it would.
  bool try_read_byte_array(std::vector<uint8_t>& out);

  // Where the reader stands, to read a value a second time from the same place.
  struct Mark {
    size_t index;
    int remaining_depth;
  };
  Mark mark() const { return {index_, remaining_depth_}; }
  void reset(Mark at) {
    index_ = at.index;
    remaining_depth_ = at.remaining_depth;
  }

  // While a tagged value's members are read straight from the text instead of being buffered,
  // a skipped value is checked as a buffered one would be.
  class StreamingScope {
   public:
    explicit StreamingScope(TextReader& r) : r_(r), outermost_(r.streaming_ == 0) {
      ++r_.streaming_;
    }
    ~StreamingScope() { --r_.streaming_; }
    StreamingScope(const StreamingScope&) = delete;
    StreamingScope& operator=(const StreamingScope&) = delete;
    bool outermost() const { return outermost_; }

   private:
    TextReader& r_;
    bool outermost_;
  };

  // Reads any value into a buffered value (the depth limit applies).
  Value read_any();
  // Scans one value for well-formed JSON at any depth and drops it.
  void skip_value();
  // Only whitespace may follow the value of a whole text.
  void finish();

 private:
  void close_if_next(uint8_t open);
  uint16_t read_hex4();
  void read_escape(std::string& out);
  void skip_string_body();
  void skip_number();

  std::string_view text_;
  size_t index_ = 0;
  int remaining_depth_ = 128;
  int streaming_ = 0;
  bool streaming_enabled_ = true;
};

}  // namespace wexl::json
