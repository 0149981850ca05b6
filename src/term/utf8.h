#pragma once
// Incremental UTF-8 decoder: a character may arrive split across any number of chunks.

#include <cstdint>
#include <optional>

namespace wexl::term {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

class Utf8Decoder {
 public:
  // What one byte did: nothing yet (inside a character), completed a character, or broke a
  // partial sequence (the caller emits U+FFFD and feeds the same byte again).
  enum class Step : uint8_t { pending, done, invalid };

  // Feeds a byte of 0x80 or above, or a lead byte. `out` is set when the step is `done`
  // (U+FFFD for a byte that can start no character, overlong forms and surrogates).
  Step feed(uint8_t byte, char32_t& out);

  bool in_sequence() const { return needed_ != 0; }
  // Forgets a partial character; answers whether there was one.
  bool reset();

 private:
  char32_t code_ = 0;
  uint8_t needed_ = 0;                   // continuation bytes still to come
  uint8_t lower_ = 0x80, upper_ = 0xBF;  // allowed range of the next continuation byte
};

}  // namespace wexl::term
