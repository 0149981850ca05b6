/*
 * Gives every new handle a distinct id from a process-wide atomic counter.
 */
#include "ui/kit/focus.h"

#include <atomic>

namespace wexl::ui {

FocusHandle::FocusHandle() {
  static std::atomic<uint64_t> next{1};
  id_ = next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace wexl::ui
