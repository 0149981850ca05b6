/*
 * Turns mail into the bytes typed into a recipient's terminal. Control characters are stripped
 * from each interpolated text before it is wrapped in bracketed-paste markers, and the MailMessage
 * JSON codec is compiled here.
 */
#include "proto/model_mail.h"

#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl {

std::string sanitize_injected_text(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    char32_t c = text::next_char(in, i);
    if (c == '\t' || c == '\n' || !text::is_control(c)) append_utf8(out, c);
  }
  return out;
}

std::string encode_injected_mail(const SessionKind& recipient, std::string_view sender_label,
                                 std::string_view body) {
  constexpr std::string_view kPasteStart = "\x1b[200~";
  constexpr std::string_view kPasteEnd = "\x1b[201~";
  std::string out(kPasteStart);
  bool agent = std::holds_alternative<session_kind::Agent>(recipient);
  if (agent) {
    out += "[from ";
    out += sanitize_injected_text(sender_label);
    out += "]: ";
  }
  out += sanitize_injected_text(body);
  out += kPasteEnd;
  // The return comes after the closing marker, outside the paste, so it arrives as typed input
  // rather than as pasted text.
  if (agent) out += '\r';
  return out;
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(MailMessage, RecordCodec)

}  // namespace wexl::json
