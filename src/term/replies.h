#pragma once
// The bytes the terminal sends back to the program in answer to its queries.

#include <string>

namespace wexl::term {

// The version the model gives in its secondary device attributes.
inline constexpr int kTerminalVersion = 100;

std::string reply_status_ok();                                 // DSR 5: CSI 0 n
std::string reply_cursor_position(int line, int column);       // DSR 6, both from 1: CSI l ; c R
std::string reply_primary_attributes();                        // DA1: CSI ? 6 c
std::string reply_secondary_attributes();                      // DA2: CSI > 0 ; version ; 1 c
std::string reply_mode(int mode, int state, bool is_private);  // DECRQM: CSI [?] m ; s $ y
std::string reply_text_area_chars(int rows, int columns);      // window op 18: CSI 8 ; r ; c t

}  // namespace wexl::term
