/*
 * App::notify records each entity once and keeps at most one frame task posted to the foreground
 * executor at a time.
 */
#include "ui/kit/entity.h"

#include <algorithm>

namespace wexl::ui {

App::App(std::shared_ptr<ForegroundExecutor> foreground,
         std::shared_ptr<BackgroundExecutor> background)
    : foreground_(std::move(foreground)),
      background_(std::move(background)),
      frame_(std::make_shared<FrameState>()) {}

void App::set_frame_callback(FrameFn fn) { frame_->on_frame = std::move(fn); }

void App::notify(uint64_t entity_id) {
  auto& f = *frame_;
  if (std::find(f.notified.begin(), f.notified.end(), entity_id) == f.notified.end()) {
    f.notified.push_back(entity_id);
  }
  if (f.pending) return;
  f.pending = true;
  // The task holds only a weak reference, so it does nothing once the App is gone. It clears
  // `pending` and the list before the callback, so a notify made during the frame posts a new
  // request.
  std::weak_ptr<FrameState> weak = frame_;
  foreground_->post([weak] {
    auto state = weak.lock();
    if (!state) return;
    state->pending = false;
    std::vector<uint64_t> notified = std::move(state->notified);
    state->notified.clear();
    if (state->on_frame) state->on_frame(notified);
  });
}

}  // namespace wexl::ui
