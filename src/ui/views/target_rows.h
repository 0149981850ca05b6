#pragma once
// The Targets tab's cards: one per target, with its badge, name, kind, reachability mark, a line
// that tells how it is reached, and its action buttons; while the target is under edit, its edit
// form below. Every press stops there and hands the target's id, fixed when the card was drawn,
// to one operation of the root view.

#include <cstddef>
#include <string>

#include "proto/model_target.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// The reachability mark after a target's name: its text and the theme word it is drawn in.
struct TargetMark {
  std::string text;
  size_t word = 10;
  bool operator==(const TargetMark&) const = default;
};
TargetMark target_mark(const HostAvailability& availability);

// How the target is reached, then why it is offline or else its default directory.
std::string target_detail(const TargetSummary& target);

// The card of `target`, the `index`th of the view's list (the index only names the buttons).
Element render_target_rows(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                           const TargetSummary& target, size_t index, WorkspaceView::Cx& cx);

// The edit form of the target under edit: its directory, and for a command target its four
// commands first.
Element render_target_editor(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                             const TargetSummary& target, WorkspaceView::Cx& cx);

}  // namespace wexl::ui::settings
