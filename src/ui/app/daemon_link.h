#pragma once
// The view's link to the daemon: the request client and the last picture the daemon gave of its
// lists (targets, accounts, folders, sessions, mail), kept current by its events.

#include <cstdint>
#include <memory>

#include "proto/model_snapshot.h"
#include "ui/app/ui_rpc_client.h"

namespace wexl::ui {

struct DaemonLink {
  UiRpcClient client;
  WorkspaceSnapshot snapshot;
  // Terminal input the client dropped, as far as the status line has told it.
  uint64_t input_drops_reported = 0;
  // Closes the event thread's channels when the view goes (see close_channels_on_release).
  std::shared_ptr<const void> event_channels_guard;
};

}  // namespace wexl::ui
