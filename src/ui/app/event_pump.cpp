#include "ui/app/event_pump.h"

namespace wexl::ui {

bool EventPump::turn() {
  ++turns_;
  auto channels = channels_.lock();
  if (!channels) return false;
  if (!sink_.alive()) {
    channels->close();
    return false;
  }
  // Rearmed before taking: whatever arrives from here on rings for a turn of its own.
  channels->rearm();
  auto control = channels->take_control();
  auto output = channels->take_output(kPumpOutputBudget);
  auto dropped = channels->take_dropped();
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
  if (!alive) {
    channels->close();
    return false;
  }
  // Output left over from the budget waits for a turn behind what the view just asked for.
  if (channels->output_waiting()) channels->ring();
  return true;
}

std::shared_ptr<EventPump> spawn_event_pump(const std::shared_ptr<ForegroundExecutor>& foreground,
                                            std::shared_ptr<EventChannels> channels,
                                            std::function<uint64_t()> dropped_input,
                                            SinkAccess sink) {
  auto pump = std::make_shared<EventPump>(channels, std::move(dropped_input), std::move(sink));
  // The doorbell owns the pump; closing the channels lets both go.
  std::weak_ptr<ForegroundExecutor> weak_fg = foreground;
  channels->set_doorbell([weak_fg, pump] {
    if (auto fg = weak_fg.lock()) fg->post([pump] { pump->turn(); });
  });
  // Whatever was queued before the doorbell was hung gets its turn.
  if (channels->anything_waiting()) channels->ring();
  return pump;
}

}  // namespace wexl::ui
