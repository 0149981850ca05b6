#pragma once
// The settings modal's operations against a scripted daemon: the test says how each request is
// answered (or holds the answer back), then looks at the requests that arrived and at the forms
// and the status line once every answer has been applied.

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <future>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "proto/rpc_frame.h"
#include "tests/ui/app/scripted_view.h"

// fontconfig, under the renderer's text measuring, keeps its caches until exit; those are not
// ours to free. Weak, so that every file of the executable may carry the same list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace wexl::ui {

inline void PrintTo(const SettingsStatus& s, std::ostream* os) {
  *os << (s.is_error ? "error " : "") << '"' << s.text << '"';
}

}  // namespace wexl::ui

namespace wexl::request {

// A request as the wire writes it, so that a failed comparison shows which member differs.
template <typename R>
requires std::constructible_from<Request, R>
void PrintTo(const R& r, std::ostream* os) { *os << frame_line(RequestFrame{.request = r}); }

}  // namespace wexl::request

namespace wexl::ui::testing {

class SettingsOpsTest : public ScriptedViewTest {
 protected:
  void SetUp() override { make_view(); }

  // Waits until every request sent so far has been answered and its answer applied.
  void drain() {
    ASSERT_TRUE(bg->wait_idle(std::chrono::seconds(120)));
    settle();
  }
  const SettingsState& settings() const { return v().settings; }
  std::optional<SettingsStatus> status() const { return v().settings.status; }
  template <typename F>
  void op(F&& f) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { f(w, cx); });
  }
  // The idempotency keys of the requests of one kind, in order; none for a request without.
  std::vector<std::optional<std::string>> keys_of(std::string_view name) const {
    std::vector<std::optional<std::string>> keys;
    for (const auto& frame : frames_of(name)) {
      keys.push_back(frame.idempotency_key ? std::optional(frame.idempotency_key->str())
                                           : std::nullopt);
    }
    return keys;
  }
  // Two or more requests that each carry a key of their own.
  static bool distinct_keys(const std::vector<std::optional<std::string>>& keys) {
    std::set<std::string> seen;
    for (const auto& k : keys) {
      if (!k || !seen.insert(*k).second) return false;
    }
    return keys.size() >= 2;
  }
  // Answers requests of type R with `reply(request, frame)`, the others by default.
  template <typename R, typename F>
  void answer_with(F reply) {
    script([reply](const RequestFrame& frame) -> std::optional<wexl::testing::ServerReply> {
      if (const auto* r = std::get_if<R>(&frame.request)) return reply(*r, frame);
      return std::nullopt;
    });
  }
};

inline SettingsStatus ok(std::string text) { return SettingsStatus{std::move(text), false}; }
inline SettingsStatus failed(std::string text) { return SettingsStatus{std::move(text), true}; }

}  // namespace wexl::ui::testing
