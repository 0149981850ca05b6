/*
 * Finds the window module from the executable's own path, loads it, looks up its entry symbol and
 * passes the process's arguments to the function that entry returns. Candidates are tried in the
 * order window_module_candidates gives. The first one that exists is the only one loaded: a load
 * or lookup failure there ends the search instead of falling through to the next path.
 */
#include "cli/window_module.h"

#include <dlfcn.h>

#include <system_error>

#include "ui/window_entry.h"

namespace wexl::cli {

std::vector<std::filesystem::path> window_module_candidates(const std::filesystem::path& exe) {
  auto dir = exe.parent_path();
  // For /opt/x/bin/wexl this gives /opt/x/bin/ and then /opt/x/lib/wexl/, each followed by the
  // module's file name.
  return {dir / ui::kWindowModuleFile, dir.parent_path() / "lib" / "wexl" / ui::kWindowModuleFile};
}

std::expected<void, StructuredError> run_window_module(int& argc, char** argv) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return std::unexpected(
        make_error(ErrorCode::io, "cannot find the executable's own path: " + ec.message(), false));
  }
  std::string tried;
  for (const auto& path : window_module_candidates(exe)) {
    // A failed existence check counts as absent, so that path shows in the final "not installed"
    // error.
    if (!std::filesystem::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // The module stays loaded until the process ends: the window runs until then.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      return std::unexpected(make_error(
          ErrorCode::io, std::string("cannot load the window module: ") + ::dlerror(), false));
    }
    auto entry = reinterpret_cast<ui::WindowEntry>(::dlsym(module, ui::kWindowEntrySymbol));
    if (!entry) {
      return std::unexpected(make_error(
          ErrorCode::io, "the window module " + path.string() + " has no entry", false));
    }
    // The entry yields the function that runs the window, and that function's result is returned
    // unchanged.
    return entry()(argc, argv);
  }
  return std::unexpected(
      make_error(ErrorCode::io, "the window module is not installed (looked for " + tried + ")",
                 false));
}

}  // namespace wexl::cli
