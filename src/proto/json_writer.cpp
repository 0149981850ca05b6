#include "proto/json_writer.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "proto/json_escape.h"
#include "proto/utf8.h"

namespace wexl::json {

void append_json_string(std::string& out, std::string_view text) {
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = to_valid_utf8(text);
    text = valid;
  }
  // The string's size is known from the table before it is written, so the buffer grows once;
  // runs of characters that need no escape are copied whole: answers carry megabytes of text.
  size_t size = 2;
  for (char c : text) size += string_byte_size(static_cast<uint8_t>(c));
  const size_t start = out.size();
  out.resize_and_overwrite(start + size, [&](char* data, size_t) {
    char* p = data + start;
    *p++ = '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<uint8_t>(text[i]);
      size_t n = string_byte_size(c);
      if (n == 1) continue;
      std::memcpy(p, text.data() + run, i - run);
      p += i - run;
      run = i + 1;
      // Constant sizes, so that each copy is a move or two rather than a call.
      if (n == 2) {
        std::memcpy(p, kStringBytes.text[c], 2);
      } else {
        std::memcpy(p, kStringBytes.text[c], 6);
      }
      p += n;
    }
    if (run < text.size()) {
      std::memcpy(p, text.data() + run, text.size() - run);
      p += text.size() - run;
    }
    *p++ = '"';
    return static_cast<size_t>(p - data);
  });
}

void Writer::newline_and_indent() {
  out_ += '\n';
  for (size_t i = 0; i < has_items_.size(); ++i) out_ += "  ";
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty() || !is_array_.back()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == Layout::indented) newline_and_indent();
}

void Writer::key(std::string_view name) {
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == Layout::indented) newline_and_indent();
  append_json_string(out_, name);
  out_ += layout_ == Layout::indented ? ": " : ":";
  after_key_ = true;
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  has_items_.push_back(false);
  is_array_.push_back(bracket == '[');
}

void Writer::close(char bracket) {
  bool had_items = has_items_.back();
  has_items_.pop_back();
  is_array_.pop_back();
  if (had_items && layout_ == Layout::indented) newline_and_indent();
  out_ += bracket;
}

void Writer::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::unsigned_int(uint64_t value) {
  before_value();
  char digits[24];
  out_.append(digits, fmt::format_to(digits, "{}", value));
}

void Writer::signed_int(int64_t value) {
  before_value();
  char digits[24];
  out_.append(digits, fmt::format_to(digits, "{}", value));
}

void Writer::byte_array(std::span<const uint8_t> bytes) {
  if (bytes.empty() || layout_ == Layout::indented) {
    begin_array();
    for (uint8_t b : bytes) unsigned_int(b);
    end_array();
    return;
  }
  before_value();
  // At most three digits and a comma a byte: size the buffer once (without clearing it),
  // copy four bytes per byte from the table, and cut the buffer back to what was written (the
  // last comma becomes "]").
  const size_t start = out_.size();
  out_.resize_and_overwrite(start + 1 + bytes.size() * 4, [&](char* data, size_t) {
    char* p = data + start;
    *p++ = '[';
    for (uint8_t b : bytes) {
      std::memcpy(p, kArrayBytes.text[b], 4);
      p += array_element_size(b);
    }
    p[-1] = ']';
    return static_cast<size_t>(p - data);
  });
}

}  // namespace wexl::json

namespace wexl::json {

void Writer::floating(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";  // JSON has no infinity or NaN
    return;
  }
  std::string digits = fmt::format("{}", value);
  if (digits.find_first_of(".en") == std::string::npos) digits += ".0";
  out_ += digits;
}

}  // namespace wexl::json
