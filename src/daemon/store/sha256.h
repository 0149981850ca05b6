#pragma once
// SHA-256 as 64 lower-case hexadecimal digits, and the hexadecimal form of raw bytes.

#include <string>
#include <string_view>

namespace wexl {

std::string sha256_hex(std::string_view bytes);
std::string hex_lower(std::string_view bytes);

}  // namespace wexl
