#include "ui/app/event_pump.h"

namespace wexl::ui {

bool EventPump::tick() {
  if (!sink_.alive()) {
    channels_->close();
    return false;
  }
  auto control = channels_->take_control();
  auto output = channels_->take_output(kPumpOutputBudget);
  auto dropped = channels_->take_dropped();
  uint64_t dropped_input = dropped_input_();
  if (control.empty() && output.empty() && dropped.empty() &&
      dropped_input == last_dropped_input_) {
    return true;
  }
  last_dropped_input_ = dropped_input;

  bool alive = sink_.update([&](EventSink& sink) {
    for (auto& item : control) {
      if (auto* status = std::get_if<StatusLine>(&item)) {
        sink.set_status(std::move(status->text));
      } else {
        sink.apply_daemon_event(std::move(std::get<DaemonEvent>(item)));
      }
    }
    for (auto& event : output) sink.apply_daemon_event(DaemonEvent(std::move(event)));
    for (const auto& session : dropped) {
      if (sink.wants_resync(session)) sink.resync_pane(session);
    }
    if (dropped_input > sink.input_drops_reported()) {
      sink.set_input_drops_reported(dropped_input);
      sink.set_status(std::string(kInputDroppedStatus));
    }
  });
  if (!alive) channels_->close();
  return alive;
}

void spawn_event_pump(const std::shared_ptr<ForegroundExecutor>& foreground,
                      std::shared_ptr<EventChannels> channels,
                      std::function<uint64_t()> dropped_input, SinkAccess sink) {
  auto pump =
      std::make_shared<EventPump>(std::move(channels), std::move(dropped_input), std::move(sink));
  run_every(foreground, kPumpPeriod, [pump] { return pump->tick(); });
}

}  // namespace wexl::ui
