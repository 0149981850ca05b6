#pragma once
// Character sets that programs select into G0 and G1 (ESC ( x, ESC ) x) and shift in with
// SI and SO: US ASCII and the DEC special graphics (line drawing) set.

#include <cstdint>

namespace wexl::term {

enum class Charset : uint8_t { ascii, dec_graphics };

// The charset an ESC ( / ESC ) final byte designates; ASCII for sets that are not drawn
// differently ('B', 'A' and the national sets).
Charset charset_from_final(char final);

// The character printed for c in the given set.
char32_t translate(Charset set, char32_t c);

}  // namespace wexl::term
