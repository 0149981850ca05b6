#pragma once
// The folder picker's state: one per window, made with the root view and never replaced. The
// picker's drawing, its keys and the controller's picker operations read and change it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/ids.h"
#include "proto/model_snapshot.h"
#include "ui/assets/provider_brand.h"
#include "ui/kit/focus.h"

namespace wexl::ui {

struct FolderPickerState {
  // Closed, on this machine's home directory, with nothing listed.
  explicit FolderPickerState(FocusHandle filter_focus);

  std::string path;                   // the directory shown, on `host`
  std::vector<DirEntryInfo> entries;  // the last successful listing of `path`
  uint64_t unlisted = 0;              // entries of that listing that its answer only counted
  std::string query;                  // the filter text
  std::optional<std::string> error;   // the last failed listing's text
  FocusHandle filter_focus;           // the filter input
  HostId host;                        // whose folders are browsed
  bool show_hosts = false;
  std::optional<ProviderBrand> brand;  // the selected provider
  size_t selected = 0;                 // the highlighted row
  bool loading = false;
  uint64_t generation = 0;  // serial of the newest listing request
  // The repository a single press browsed into: the second press of that double click lands on
  // the repository's own listing and opens it.
  std::optional<std::string> entered_repository;
};

}  // namespace wexl::ui
