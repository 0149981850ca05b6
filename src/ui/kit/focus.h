#pragma once

#include <cstdint>
#include <memory>

namespace wexl::ui {

// Names a place that can hold the keyboard focus. Views keep their handles across frames and
// attach them to the element that should receive keys; copies name the same place.
class FocusHandle {
 public:
  FocusHandle();
  uint64_t id() const { return id_; }
  friend bool operator==(const FocusHandle&, const FocusHandle&) = default;

 private:
  uint64_t id_;
};

}  // namespace wexl::ui
