#include "ui/app/avatar_owner.h"

#include <algorithm>
#include <string>

namespace wexl::ui {
namespace {

constexpr size_t kMaxOwnerLength = 39;

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trimmed_lower(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

bool owner_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool valid_avatar_owner(std::string_view name) {
  return !name.empty() && name.size() <= kMaxOwnerLength && name.front() != '-' &&
         name.back() != '-' && std::ranges::all_of(name, owner_char);
}

std::optional<std::string> avatar_owner(std::string_view remote) {
  const std::string text = trimmed_lower(remote);
  const std::string slash_form = std::string(kAvatarHost) + "/";
  const std::string colon_form = std::string(kAvatarHost) + ":";
  auto after_at = [&](size_t p) { return p > 0 && text[p - 1] == '@'; };

  size_t at = text.find(slash_form);
  size_t start;
  if (at != std::string::npos) {
    bool after_scheme = at >= 3 && text.compare(at - 3, 3, "://") == 0;
    if (at != 0 && !after_scheme && !after_at(at)) return std::nullopt;
    start = at + slash_form.size();
  } else {
    at = text.find(colon_form);
    if (at == std::string::npos || (at != 0 && !after_at(at))) return std::nullopt;
    start = at + colon_form.size();
  }
  std::string owner = text.substr(start, text.find('/', start) - start);
  if (!valid_avatar_owner(owner)) return std::nullopt;
  return owner;
}

}  // namespace wexl::ui
