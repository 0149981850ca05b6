#pragma once
// An account of the settings modal's Accounts tab as a card: its brand, name, alias, login state,
// how it authenticates, and its chips (Default, Configure, Log in or Set Key, ×). While the
// account is under edit the card also holds the editor of its login command and key variable.

#include <cstddef>
#include <string>
#include <utility>

#include "proto/model_account.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// The first row number of the compute section; the model section counts from 0. The number is
// only ever part of the element ids.
inline constexpr size_t kComputeRowBase = 100;

Element render_account_rows(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                            const AccountSummary& account, size_t row, WorkspaceView::Cx& cx);

// The editor section of the card of the account under edit.
Element render_account_editor(const WorkspaceView& view, const Theme& theme,
                              const WindowCore& window, const AccountSummary& account,
                              WorkspaceView::Cx& cx);

// The line under the account's name: its key variable, else its login command (its own when not
// blank, else its provider's), else "Local OS user".
std::string account_detail_line(const AccountSummary& account);

// A left-button press on the tab's controls: it goes no further (the card behind would take the
// focus), then `act(view, window, cx)` runs on the root view, unless the view is gone.
template <typename Act>
MouseFn account_press(WeakEntity<WorkspaceView> weak, Act act) {
  return [weak = std::move(weak), act = std::move(act)](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();
    if (auto v = weak.upgrade()) {
      v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) { act(w, ev.window(), cx); });
    }
  };
}

}  // namespace wexl::ui::settings
