/*
 * Turns host, provider and compute-account ids into labels by matching exact ids and fixed
 * prefixes. An id that matches nothing comes back as it is, so no input fails.
 */
#include "ui/app/display_labels.h"

#include <fmt/format.h>

namespace wexl::ui {

std::string host_display_name(const std::vector<TargetSummary>& targets, std::string_view host) {
  // The local id is checked before the targets, so a target carrying that id never supplies its
  // own name.
  if (host == local_host_id().str()) return "Local Mac";
  for (const auto& target : targets) {
    if (target.id.str() == host) return target.display_name;
  }
  return std::string(host);
}

namespace sidebar {
namespace {

std::string_view provider_label(std::string_view provider) {
  if (provider == "claude") return "Claude";
  if (provider == "codex") return "Codex";
  if (provider == "agy" || provider == "antigravity") return "Antigravity";
  // An unrecognised provider keeps its raw spelling as the label.
  return provider;
}

}  // namespace

std::string provider_display_name(std::string_view id) {
  auto colon = id.find(':');
  // Only the first colon splits: "x:a:b" gives provider "x" and profile "a:b".
  if (colon == std::string_view::npos) return std::string(id);
  std::string_view label = provider_label(id.substr(0, colon));
  std::string_view profile = id.substr(colon + 1);
  if (profile.empty() || profile == "default") return std::string(label);
  return fmt::format("{} · {}", label, profile);
}

std::string target_display_name(std::string_view id) {
  if (id == "local:this-mac") return "This Mac";
  if (id.starts_with("ssh:")) return std::string(id.substr(4));
  if (id.starts_with("aws:")) return fmt::format("AWS · {}", id.substr(4));
  if (id.starts_with("plim:")) return fmt::format("Plim · {}", id.substr(5));
  return std::string(id);
}

}  // namespace sidebar
}  // namespace wexl::ui
