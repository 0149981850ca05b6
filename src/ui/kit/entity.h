#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/kit/executor.h"

namespace wexl::ui {

// The application's state model: entities, the executors, and the coalesced frame request that
// every notify turns into. Used on the foreground thread only (the executors excepted).
class App {
 public:
  // Receives the entities notified since the last frame, in the order of their first notify.
  using FrameFn = std::function<void(const std::vector<uint64_t>& notified)>;

  App(std::shared_ptr<ForegroundExecutor> foreground,
      std::shared_ptr<BackgroundExecutor> background);

  const std::shared_ptr<ForegroundExecutor>& foreground() const { return foreground_; }
  BackgroundExecutor& background() const { return *background_; }

  void set_frame_callback(FrameFn fn);
  // Marks an entity changed. However many notifies come before the posted frame request runs,
  // the frame callback runs once.
  void notify(uint64_t entity_id);
  uint64_t next_entity_id() { return next_id_++; }

 private:
  struct FrameState {
    FrameFn on_frame;
    bool pending = false;
    std::vector<uint64_t> notified;
  };
  std::shared_ptr<ForegroundExecutor> foreground_;
  std::shared_ptr<BackgroundExecutor> background_;
  std::shared_ptr<FrameState> frame_;
  uint64_t next_id_ = 1;
};

template <typename T>
class Entity;
template <typename T>
class WeakEntity;

namespace detail {
template <typename T>
struct EntityCell {
  EntityCell(App& a, uint64_t i, T v) : app(a), id(i), value(std::move(v)) {}
  App& app;
  uint64_t id;
  T value;
  bool updating = false;
};
}  // namespace detail

// Handed to an update: the entity's own handles and the application.
template <typename T>
class Context {
 public:
  explicit Context(Entity<T> self) : self_(std::move(self)) {}
  void notify() { self_.notify(); }
  WeakEntity<T> weak_handle() const { return self_.downgrade(); }
  const Entity<T>& handle() const { return self_; }
  App& app() const { return self_.app(); }

 private:
  Entity<T> self_;
};

// A strong handle to a piece of view state. The state lives while any strong handle does.
template <typename T>
class Entity {
 public:
  static Entity create(App& app, T value) {
    return Entity(
        std::make_shared<detail::EntityCell<T>>(app, app.next_entity_id(), std::move(value)));
  }

  uint64_t id() const { return cell_->id; }
  App& app() const { return cell_->app; }
  const T& read() const { return cell_->value; }

  // Runs `f(state, context)` with mutable access; an update must not nest inside another update
  // of the same entity.
  template <typename F>
  decltype(auto) update(F&& f) const {
    assert(!cell_->updating && "entity updated inside its own update");
    struct Guard {
      detail::EntityCell<T>& c;
      ~Guard() { c.updating = false; }
    } guard{*cell_};
    cell_->updating = true;
    Context<T> cx(*this);
    return std::forward<F>(f)(cell_->value, cx);
  }

  void notify() const { cell_->app.notify(cell_->id); }
  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }

  friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

 private:
  friend class WeakEntity<T>;
  explicit Entity(std::shared_ptr<detail::EntityCell<T>> cell) : cell_(std::move(cell)) {}
  std::shared_ptr<detail::EntityCell<T>> cell_;
};

// A handle that does not keep the state alive; `upgrade` gives a strong one while it lives.
template <typename T>
class WeakEntity {
 public:
  WeakEntity() = default;
  std::optional<Entity<T>> upgrade() const {
    if (auto cell = cell_.lock()) return Entity<T>(std::move(cell));
    return std::nullopt;
  }

 private:
  friend class Entity<T>;
  explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> cell) : cell_(std::move(cell)) {}
  std::weak_ptr<detail::EntityCell<T>> cell_;
};

// Runs `job()` on the background executor, then on the foreground thread applies its result
// through `apply(state, context, result)` if the entity still lives; otherwise the result is
// dropped. The job runs to completion either way.
template <typename T, typename Job, typename Apply>
void run_in_background_then(App& app, WeakEntity<T> target, Job job, Apply apply) {
  using Result = std::invoke_result_t<Job&>;
  static_assert(!std::is_void_v<Result>, "the background job returns what the view applies");
  auto job_ptr = std::make_shared<Job>(std::move(job));
  auto apply_ptr = std::make_shared<Apply>(std::move(apply));
  std::shared_ptr<ForegroundExecutor> fg = app.foreground();
  app.background().spawn([job_ptr, apply_ptr, target, fg] {
    auto result = std::make_shared<Result>((*job_ptr)());
    fg->post([apply_ptr, target, result] {
      if (auto strong = target.upgrade()) {
        strong->update(
            [&](T& state, Context<T>& cx) { (*apply_ptr)(state, cx, std::move(*result)); });
      }
    });
  });
}

}  // namespace wexl::ui
