#pragma once
// Writes JSON into one growing buffer, compact for the wire and the database, or indented by
// two blanks a level for the command line's envelopes. The indented writer's state (depth,
// whether the open container holds anything yet) is shared with the envelope writer, which
// writes its own members through the same object.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wexl::json {

class Writer {
 public:
  enum class Layout { compact, indented };
  // Whether the texts that records declare bounded are written cut to their bound, as every
  // answer and event shows them, or whole, as the store's own JSON columns keep them.
  enum class BoundedTexts { cut, whole };

  explicit Writer(std::string& out, Layout layout = Layout::compact,
                  BoundedTexts texts = BoundedTexts::cut)
      : out_(out), layout_(layout), texts_(texts) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The name of the next member; its value follows with one of the value calls.
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void unsigned_int(uint64_t value);
  void signed_int(int64_t value);
  void floating(double value);
  // A byte string: the array of its bytes in decimal, written in one pass (terminal output and
  // input travel in this form, so it is the hot path of the wire).
  void byte_array(std::span<const uint8_t> bytes);

  std::string& buffer() { return out_; }
  bool cuts_bounded_texts() const { return texts_ == BoundedTexts::cut; }

 private:
  void open(char bracket);
  void close(char bracket);
  // Separator and indentation before an array element (members get theirs from `key`).
  void before_value();
  void newline_and_indent();

  std::string& out_;
  Layout layout_;
  BoundedTexts texts_;
  // One entry per open container: whether it already holds a member or element.
  std::vector<bool> has_items_;
  std::vector<bool> is_array_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string: quotes, escapes, and U+FFFD for bytes that are no UTF-8.
void append_json_string(std::string& out, std::string_view text);

}  // namespace wexl::json
