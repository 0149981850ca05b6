/*
 * Hashes bytes with OpenSSL's SHA-256 and spells them as lower-case hexadecimal.
 */
#include "daemon/store/sha256.h"

#include <openssl/evp.h>

namespace wexl {

std::string hex_lower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Each byte gives two digits, high nibble first: 0xA5 becomes "a5", so the output is twice the
  // input's length.
  for (unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace wexl
