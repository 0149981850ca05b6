/*
 * Serves a fixed table of asset paths from the files compiled into the executable. Each path is
 * looked up in kAssets. A plain row hands out the embedded file of the same name. A row with a
 * recipe has its bytes made once from a template by text replacement, kept in a per-row slot, and
 * lent out from then on; only that first build is synchronised.
 */
#include "ui/assets/wexl_assets.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "ui/assets/embedded_files.h"

namespace wexl::ui {
namespace {

struct Replacement {
  std::string_view from, to;
};

// A file made from an embedded template by replacing texts, in order, each everywhere.
struct TemplateRecipe {
  std::string_view template_name;
  std::array<Replacement, 2> replacements;  // an empty `from` ends the list
};

// One served path: a file compiled in as it is, or a recipe built on first load.
struct AssetRow {
  std::string_view path;
  const TemplateRecipe* recipe = nullptr;
};

constexpr TemplateRecipe kDarkLogo{
    "wexl.svg",
    {{{R"(fill="#fff")", R"(fill="#12161f")"}, {R"(stroke="#181b20")", R"(stroke="#e8edf4")"}}}};
constexpr TemplateRecipe kAwsDark{"brands/aws-template.svg", {{{"__WORD__", "#F1F5F9"}}}};
constexpr TemplateRecipe kAwsLight{"brands/aws-template.svg", {{{"__WORD__", "#232F3E"}}}};
constexpr TemplateRecipe kPlimDark{"brands/plim-template.svg", {{{"__FILL__", "#5B7CFA"}}}};
constexpr TemplateRecipe kPlimLight{"brands/plim-template.svg", {{{"__FILL__", "#263FA9"}}}};
constexpr TemplateRecipe kOpenAiDark{"brands/openai-template.svg", {{{"__FILL__", "#F1F5F9"}}}};
constexpr TemplateRecipe kOpenAiLight{"brands/openai-template.svg", {{{"__FILL__", "#0D0D0D"}}}};
constexpr TemplateRecipe kAppleDark{"brands/apple-template.svg", {{{"__FILL__", "#E2E8F0"}}}};
constexpr TemplateRecipe kAppleLight{"brands/apple-template.svg", {{{"__FILL__", "#1E293B"}}}};

constexpr std::array<AssetRow, 35> kAssets = {{
    {"wexl.svg"},
    {"wexl-dark.svg", &kDarkLogo},
    {"icons/chevron-down.svg"},
    {"icons/chevron-right.svg"},
    {"icons/plus.svg"},
    {"icons/folder.svg"},
    {"icons/folder-plus.svg"},
    {"icons/repo.svg"},
    {"icons/panel-left.svg"},
    {"icons/settings.svg"},
    {"icons/x.svg"},
    {"icons/search.svg"},
    {"icons/split-right.svg"},
    {"icons/split-down.svg"},
    {"icons/terminal.svg"},
    {"icons/star.svg"},
    {"icons/star-filled.svg"},
    {"icons/trash.svg"},
    {"icons/ellipsis.svg"},
    {"icons/pin.svg"},
    {"icons/provider-ssh.svg"},
    {"icons/provider-generic.svg"},
    {"brands/aws-dark.svg", &kAwsDark},
    {"brands/aws-light.svg", &kAwsLight},
    {"brands/plim-dark.svg", &kPlimDark},
    {"brands/plim-light.svg", &kPlimLight},
    {"brands/claude.svg"},
    {"brands/openai-dark.svg", &kOpenAiDark},
    {"brands/openai-light.svg", &kOpenAiLight},
    {"brands/antigravity.svg"},
    {"brands/docker.svg"},
    {"brands/kubernetes.svg"},
    {"brands/apple-dark.svg", &kAppleDark},
    {"brands/apple-light.svg", &kAppleLight},
    {"brands/orbstack.png"},
}};

// Linear search by exact name over every embedded file; the returned view stays valid for the
// whole process.
std::string_view embedded_bytes(std::string_view name) {
  for (const embedded::File& f : embedded::files()) {
    if (f.name == name) return f.bytes;
  }
  // The build embeds every file the table names; a gap is a build fault, not a user's.
  std::abort();
}

// Applies each replacement to the output of the one before, replacing every non-overlapping match
// from left to right. Scanning resumes after the inserted text, so a `to` that contains `from` is
// not replaced again. Example: "a__FILL__b__FILL__" with __FILL__ replaced by X becomes "aXbX".
std::string build(const TemplateRecipe& recipe) {
  std::string out(embedded_bytes(recipe.template_name));
  for (const Replacement& r : recipe.replacements) {
    // A recipe that gives one replacement leaves the second value-initialised, with an empty
    // `from`. Stopping here also keeps find from matching an empty text at every position.
    if (r.from.empty()) break;
    std::string next;
    next.reserve(out.size());
    size_t start = 0;
    for (size_t at; (at = out.find(r.from, start)) != std::string::npos;
         start = at + r.from.size()) {
      next.append(out, start, at - start).append(r.to);
    }
    next.append(out, start);
    out = std::move(next);
  }
  return out;
}

// The built templated files, one slot per row of kAssets. A slot is filled once under its own
// flag; after that its bytes never change, so readers take no lock.
struct BuiltSlot {
  std::once_flag once;
  std::string bytes;
  std::atomic<int> builds{0};
};

// A function-local static, so the slots are created on first use from any thread; rows without a
// recipe keep an unused slot.
std::array<BuiltSlot, kAssets.size()>& built_slots() {
  static std::array<BuiltSlot, kAssets.size()> slots;
  return slots;
}

// Called only for rows with a recipe. call_once builds exactly once even when several threads load
// the path together; the others wait, then all read the same string.
std::string_view built(size_t row) {
  BuiltSlot& slot = built_slots()[row];
  std::call_once(slot.once, [&] {
    slot.bytes = build(*kAssets[row].recipe);
    slot.builds.fetch_add(1, std::memory_order_relaxed);
  });
  return slot.bytes;
}

std::optional<size_t> row_of(std::string_view path) {
  for (size_t i = 0; i < kAssets.size(); ++i) {
    if (kAssets[i].path == path) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<AssetBytes> WexlAssets::load(const std::string& path) const {
  std::optional<size_t> row = row_of(path);
  if (!row) return std::nullopt;
  // A built slot's string lives for the rest of the process, so both branches can lend their bytes
  // without a copy.
  if (kAssets[*row].recipe) return AssetBytes::borrowed(built(*row));
  return AssetBytes::borrowed(embedded_bytes(path));
}

std::vector<std::string> WexlAssets::list(std::string_view) const {
  std::vector<std::string> paths;
  paths.reserve(kAssets.size());
  for (const AssetRow& row : kAssets) paths.emplace_back(row.path);
  return paths;
}

// Reads the counter without building anything: an unknown path, a plain row, or a templated row
// not yet loaded all give 0.
int WexlAssets::builds_of(std::string_view path) {
  std::optional<size_t> row = row_of(path);
  if (!row || !kAssets[*row].recipe) return 0;
  return built_slots()[*row].builds.load(std::memory_order_relaxed);
}

}  // namespace wexl::ui
