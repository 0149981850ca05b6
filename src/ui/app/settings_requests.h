#pragma once
// What the settings modal's operations share: fields read trimmed, and requests whose outcome
// goes to the modal's status line. Nothing is marked as under way and nothing is disabled while
// a request runs; answers are applied in the order they arrive.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "proto/error.h"
#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

// A field's text without the Unicode white space at its ends.
std::string trimmed(std::string_view text);

// An error answer in the status line, marked as an error.
void show_settings_error(WorkspaceView& view, const StructuredError& error);

// Sends `request` in the background; a success is handed to `on_success(view, answer)`, an
// error goes to the status line, and the view redraws either way.
template <typename OnSuccess>
void send_settings_request(WorkspaceView::Cx& cx, UiRpcClient client, Request request,
                           std::optional<IdempotencyKey> key, OnSuccess on_success) {
  spawn_request(cx.app(), cx.weak_handle(), std::move(client), std::move(request), std::move(key),
                [on_success = std::move(on_success)](WorkspaceView& v, WorkspaceView::Cx& vcx,
                                                     CallResult result) mutable {
                  if (result) {
                    on_success(v, *result);
                  } else {
                    show_settings_error(v, result.error());
                  }
                  vcx.notify();
                });
}

// Sends `request` under a fresh key and shows only a failure: a success shows in the lists when
// the daemon's event arrives, and does not redraw.
void send_quiet_settings_request(WorkspaceView::Cx& cx, UiRpcClient client, Request request);

}  // namespace wexl::ui
