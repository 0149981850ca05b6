#pragma once
// The system's folder chooser, behind an interface that tests replace. Asking never waits: the
// dialog runs in the window's own event loop (no nested loop on the UI thread), and the answer
// comes later, on the UI thread.

#include <functional>
#include <string>
#include <vector>

namespace wexl::ui {

struct FolderChooserRequest {
  std::string prompt;  // the dialog's title and accept button
  bool files = false;
  bool directories = true;
  bool multiple = false;
};

class FolderChooser {
 public:
  // The chosen paths as the file system gives them (bytes); empty when cancelled or failed.
  using Done = std::function<void(std::vector<std::string> chosen)>;

  virtual ~FolderChooser() = default;
  // Returns at once; `done` runs exactly once, later, on the UI thread.
  virtual void choose(const FolderChooserRequest& request, Done done) = 0;
};

}  // namespace wexl::ui
