/*
 * Keeps the one exclusive overlay as a variant and the peer bar's open flag beside it, and answers
 * every question about them from those two values. `kind_of` turns the variant's alternative into
 * an `OverlayKind` through a table indexed in variant order, so `open`, `close`, `is_open`,
 * `escape` and the focus queries all compare kinds rather than types. Opening is refused for kinds
 * outside `drawn_`, while closing is never refused. The peer bar never lives in the variant, so
 * each method that accepts `PeerBar` handles it separately.
 */
#include "ui/app/overlays.h"

namespace wexl::ui {
namespace {

// The kind of each alternative of `Overlay`, in its order; the empty one has none.
constexpr std::optional<OverlayKind> kKindOf[] = {
    std::nullopt,          OverlayKind::Launcher,    OverlayKind::FolderPicker,
    OverlayKind::Settings, OverlayKind::ProjectMenu, OverlayKind::DeleteConfirm,
};
// Only the count is checked here. A new variant alternative without a row fails to compile, but
// the rows must still follow the variant's order by hand.
static_assert(std::size(kKindOf) == std::variant_size_v<Overlay>);

// Index 0, the empty `std::monostate`, yields no kind; for example, a `SettingsOpen` value has
// index 3 and reads `OverlayKind::Settings`.
std::optional<OverlayKind> kind_of(const Overlay& overlay) { return kKindOf[overlay.index()]; }

}  // namespace

bool Overlays::is_open(OverlayKind kind) const {
  // `kind_of` never yields `PeerBar`, so its state comes from its own flag.
  if (kind == OverlayKind::PeerBar) return peer_bar_.open;
  return kind_of(current_) == kind;
}

bool Overlays::open(Overlay next) {
  std::optional<OverlayKind> kind = kind_of(next);
  // An empty `Overlay` has no kind and is always accepted, which is how opening nothing clears the
  // current overlay.
  if (kind && !can_open(*kind)) return false;
  current_ = std::move(next);
  return true;
}

bool Overlays::close(OverlayKind kind) {
  if (kind == OverlayKind::PeerBar) {
    bool was_open = peer_bar_.open;
    peer_bar_.open = false;
    return was_open;
  }
  // Asking to close a kind other than the open one leaves the open one in place.
  if (kind_of(current_) != kind) return false;
  current_ = std::monostate{};
  return true;
}

bool Overlays::set_peer_bar_open(bool open) {
  // Only opening is checked against the drawn set; closing always succeeds.
  if (open && !can_open(OverlayKind::PeerBar)) return false;
  peer_bar_.open = open;
  return true;
}

EscapeStep Overlays::escape(const SettingsState& settings) const {
  // No exclusive overlay maps to the `PeerBar` case, so the peer bar is closed by Escape only when
  // nothing else is open above it. In Settings, an account edit is cancelled before a target edit,
  // and only then does the modal close.
  switch (kind_of(current_).value_or(OverlayKind::PeerBar)) {
    case OverlayKind::DeleteConfirm:
      return EscapeStep::DropPendingDelete;
    case OverlayKind::ProjectMenu:
      return EscapeStep::CloseProjectMenu;
    case OverlayKind::Settings:
      if (settings.editing_account) return EscapeStep::CancelAccountEdit;
      if (settings.editing_target) return EscapeStep::CancelTargetEdit;
      return EscapeStep::CloseSettings;
    case OverlayKind::Launcher:
      return EscapeStep::CloseLauncher;
    case OverlayKind::FolderPicker:
      return EscapeStep::None;
    case OverlayKind::PeerBar:
      return peer_bar_.open ? EscapeStep::ClosePeerBar : EscapeStep::None;
  }
  // Reached only for a value outside the enumerators, since the switch covers every one.
  return EscapeStep::None;
}

ShortcutBlock Overlays::shortcut_block() const {
  // The peer bar never blocks shortcuts; only the exclusive overlays are consulted.
  if (is_open(OverlayKind::FolderPicker) || is_open(OverlayKind::DeleteConfirm)) {
    return ShortcutBlock::All;
  }
  if (is_open(OverlayKind::Settings)) return ShortcutBlock::AllButSettingsKeys;
  return ShortcutBlock::None;
}

FocusTarget Overlays::focus_on_open(OverlayKind kind) const {
  if (kind == OverlayKind::PeerBar) return FocusTarget::PeerBar;
  if (kind == OverlayKind::ProjectMenu) return FocusTarget::Unchanged;
  return pending_focus();
}

FocusTarget Overlays::pending_focus() const {
  // Uses the same empty-to-`PeerBar` mapping as `escape`, so both an empty overlay and the project
  // menu fall through to `restore_focus`.
  switch (kind_of(current_).value_or(OverlayKind::PeerBar)) {
    case OverlayKind::DeleteConfirm:
      return FocusTarget::DeleteConfirm;
    case OverlayKind::Settings:
      return FocusTarget::SettingsModal;
    case OverlayKind::Launcher:
      return FocusTarget::Launcher;
    case OverlayKind::FolderPicker:
      return FocusTarget::PickerFilter;
    case OverlayKind::ProjectMenu:
    case OverlayKind::PeerBar:
      break;
  }
  return restore_focus();
}

// The settings modal and the picker are left by closing them, which restores the focus after;
// the launcher and the delete confirmation keep it while they are open.
FocusTarget Overlays::restore_focus() const {
  // An open peer bar does not hold focus here; with neither of these open, focus returns to the
  // session.
  if (is_open(OverlayKind::DeleteConfirm)) return FocusTarget::DeleteConfirm;
  if (is_open(OverlayKind::Launcher)) return FocusTarget::Launcher;
  return FocusTarget::Session;
}

}  // namespace wexl::ui
