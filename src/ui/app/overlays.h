#pragma once
// The window's overlays. The launcher menu, the folder picker, the settings modal, the project
// menu and the delete confirmation exclude one another, so they are one value: opening one
// replaces the one before. The peer message bar may stay open under any of them and keeps its
// own state beside that value. The rules that choose among them live here, each once: what
// Escape closes, which window shortcuts an open overlay blocks, where the keyboard focus goes
// while one is open, and where it goes back to when one closes. An overlay that no view draws
// cannot be opened, so its keys never lead into something invisible.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

#include "proto/ids.h"
#include "ui/app/settings_state.h"
#include "ui/app/workspace_records.h"
#include "ui/kit/geometry.h"

namespace wexl::ui {

// The launcher menu while it is open: where it was opened and what is typed into it.
struct LauncherMenu {
  Point origin{272, 42};
  HostId host = local_host_id();
  std::string dir;
  std::optional<FolderId> folder;
  std::string query;
  size_t selected = 0;
};

// The folder picker and the settings modal keep their state between openings
// (`FolderPickerState`, `SettingsState`); as overlays they are only marks.
struct FolderPickerOpen {};
struct SettingsOpen {};

using Overlay = std::variant<std::monostate, LauncherMenu, FolderPickerOpen, SettingsOpen,
                             ProjectMenu, PendingProjectDelete>;

enum class OverlayKind : uint8_t {
  Launcher,
  FolderPicker,
  Settings,
  ProjectMenu,
  DeleteConfirm,
  PeerBar,
};

// A set of overlay kinds.
class OverlaySet {
 public:
  constexpr OverlaySet(std::initializer_list<OverlayKind> kinds) {
    for (OverlayKind k : kinds) bits_ |= bit(k);
  }
  constexpr bool contains(OverlayKind k) const { return (bits_ & bit(k)) != 0; }

 private:
  static constexpr uint8_t bit(OverlayKind k) { return uint8_t(1u << static_cast<unsigned>(k)); }
  uint8_t bits_ = 0;
};

// The overlays some view draws; the others stay closed whatever asks for them.
inline constexpr OverlaySet kDrawnOverlays{OverlayKind::ProjectMenu, OverlayKind::DeleteConfirm,
                                           OverlayKind::Settings,    OverlayKind::Launcher,
                                           OverlayKind::PeerBar,     OverlayKind::FolderPicker};
inline constexpr OverlaySet kAllOverlays{OverlayKind::Launcher,      OverlayKind::FolderPicker,
                                         OverlayKind::Settings,      OverlayKind::ProjectMenu,
                                         OverlayKind::DeleteConfirm, OverlayKind::PeerBar};

// The peer message bar: its draft and choices stay while it is closed.
struct PeerBar {
  bool open = false;
  std::string target = "folder";
  std::string message;
  bool send_as_input = false;
};

// What Escape does, topmost first; None: Escape travels on to the focused element.
enum class EscapeStep : uint8_t {
  None,
  DropPendingDelete,
  CloseProjectMenu,
  CancelAccountEdit,
  CancelTargetEdit,
  CloseSettings,
  CloseLauncher,
  ClosePeerBar,
};

// Which window shortcuts act: all; only the settings modal's own (⌘, and the theme and font
// rows); or none but ⌘Q.
enum class ShortcutBlock : uint8_t { None, AllButSettingsKeys, All };

// Where the keyboard focus goes.
enum class FocusTarget : uint8_t {
  DeleteConfirm,
  SettingsModal,
  Launcher,
  PickerFilter,
  PeerBar,
  Session,  // the focused session's pane, else the root view
  Unchanged,
};

class Overlays {
 public:
  explicit Overlays(OverlaySet drawn = kDrawnOverlays) : drawn_(drawn) {}

  const Overlay& current() const { return current_; }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&current_);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&current_);
  }
  bool is_open(OverlayKind kind) const;
  bool can_open(OverlayKind kind) const { return drawn_.contains(kind); }

  // Replaces the open overlay with `next`; false, and nothing changes, when no view draws it.
  bool open(Overlay next);
  // Closes the open overlay when it is of `kind`; false when it was not open.
  bool close(OverlayKind kind);
  // Takes the open overlay of type T out, closing it.
  template <typename T>
  std::optional<T> take() {
    T* open = get<T>();
    if (!open) return std::nullopt;
    std::optional<T> out(std::move(*open));
    current_ = std::monostate{};
    return out;
  }

  const PeerBar& peer_bar() const { return peer_bar_; }
  PeerBar& peer_bar() { return peer_bar_; }
  // Opens or closes the peer bar; false when opening one that no view draws.
  bool set_peer_bar_open(bool open);

  // What Escape in the window does. The folder picker takes its own Escape, so nothing under it
  // closes while it is open.
  EscapeStep escape(const SettingsState& settings) const;
  ShortcutBlock shortcut_block() const;
  // Where the focus goes when the open overlay has just opened (the peer bar: when it opens).
  FocusTarget focus_on_open(OverlayKind kind) const;
  // Where a drawing that was asked to move the focus puts it.
  FocusTarget pending_focus() const;
  // Where the focus goes back to when something closes.
  FocusTarget restore_focus() const;

 private:
  OverlaySet drawn_;
  Overlay current_;
  PeerBar peer_bar_;
};

}  // namespace wexl::ui
