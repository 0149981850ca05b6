// The edit form of a target, drawn in its card while it is under edit: how a command target is
// reached and started, and for every target its default directory.

#include <algorithm>
#include <variant>

#include "ui/views/captioned_field.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_field.h"
#include "ui/views/target_rows.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

using Cx = WorkspaceView::Cx;

// Describes one input as pointers to SettingsState members: its text buffer, its own focus handle
// and the handle Tab moves to. This lets editor_field draw all five inputs.
struct EditorField {
  const char* id;
  const char* caption;
  const char* placeholder;
  std::string SettingsState::*buffer;
  FocusHandle SettingsState::*focus;
  FocusHandle SettingsState::*tab_to;
  // Tab does nothing unless the target under edit is a command target (which has that field).
  bool tab_needs_command = false;
};

// In display order; {cmd} is the literal token an attach command may hold.
constexpr EditorField kExec{"tgt-edit-exec",
                            "Exec Command (stdin sh -s)",
                            "Non-interactive stdin-script command (e.g. docker exec -i ctr "
                            "/bin/sh -s)",
                            &SettingsState::target_exec_input,
                            &SettingsState::target_exec_focus,
                            &SettingsState::target_attach_focus};
// Tab order runs Exec, Attach, Provision, Teardown, Directory, then back to Exec.
constexpr EditorField kAttach{"tgt-edit-attach",
                              "Attach Command (TTY / {cmd})",
                              "Interactive TTY attach command (e.g. docker exec -it ctr or fly "
                              "ssh console --pty -C {cmd})",
                              &SettingsState::target_attach_input,
                              &SettingsState::target_attach_focus,
                              &SettingsState::target_provision_focus};
constexpr EditorField kProvision{"tgt-edit-prov",
                                 "Start Hook (optional)",
                                 "Optional Start / provision command (e.g. docker start ctr)",
                                 &SettingsState::target_provision_input,
                                 &SettingsState::target_provision_focus,
                                 &SettingsState::target_teardown_focus};
constexpr EditorField kTeardown{"tgt-edit-tear",
                                "Stop Hook (optional)",
                                "Optional Stop / teardown command (e.g. docker stop ctr)",
                                &SettingsState::target_teardown_input,
                                &SettingsState::target_teardown_focus,
                                &SettingsState::target_cwd_focus};
// Only this field sets tab_needs_command. Tab from here wraps to Exec, which only command targets
// show, so for other kinds Tab stays put.
constexpr EditorField kDirectory{"tgt-edit-cwd",
                                 "Default Directory (optional)",
                                 "Optional default working directory (e.g. /workspace or ~)",
                                 &SettingsState::target_cwd_input,
                                 &SettingsState::target_cwd_focus,
                                 &SettingsState::target_exec_focus,
                                 true};

// Whether the target under edit is a command target as the daemon's list shows it now.
bool editing_command_target(const WorkspaceView& view) {
  // Returns false when no edit is open, or when the id being edited is not in the current target
  // list.
  const auto& editing = view.settings.editing_target;
  if (!editing) return false;
  const auto& targets = view.link.snapshot.targets;
  // Searches the targets by their id, using the projection argument of ranges::find.
  auto it = std::ranges::find(targets, *editing, &TargetSummary::id);
  return it != targets.end() && std::holds_alternative<target_kind::Command>(it->target);
}

Element editor_field(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                     const EditorField& f, Cx& cx) {
  // tab_to runs when Tab is pressed and checks the view as it is then, not as it was at render.
  TextField field{.id = f.id, .buffer = f.buffer, .focus = f.focus, .placeholder = f.placeholder};
  field.tab_to = [next = f.tab_to, needs = f.tab_needs_command](
                     const WorkspaceView& w) -> std::optional<FocusHandle> {
    if (needs && !editing_command_target(w)) return std::nullopt;
    // Reads the focus handle that this descriptor names from the current settings state.
    return w.settings.*next;
  };
  // The card takes the focus first, so the form closing under a focused field leaves it there.
  field.submit = [](WorkspaceView& w, WindowCore& win, Cx& vcx) {
    win.focus(w.settings.modal_focus);
    w.save_target_edit(vcx);
  };
  return captioned_field(f.caption, render_text_field(view, theme, window, std::move(field), cx),
                         theme.words[10]);
}

// A zero basis with grow, shrink and a zero minimum width gives two equal columns that can narrow
// below their content.
Element half(Element field) {
  return div({.grow = 1, .shrink = 1, .basis = px(0), .min_width = px(0)}, std::move(field));
}

Element buttons(const Theme& theme, Cx& cx) {
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  Element cancel = div({.display = Display::Flex,
                        .height = px(24),
                        .padding = sides_xy(8, 0),
                        .align = Align::Center,
                        .radius = 4,
                        .text = {.color = word(theme, 9), .size = 12},
                        .cursor = Cursor::PointingHand},
                       text("Cancel"))
                       .with_id("tgt-edit-cancel")
                       .with_hover({.background = word(theme, 4)});
  // The status line stays as it is: Cancel only drops the typed texts.
  cancel.on_mouse_down(MouseButton::Left,
                       press_updates(weak, true, [](WorkspaceView& w, WindowCore& win, Cx& vcx) {
                         // Cancel drops the typed texts and returns focus to the modal card
                         // without saving.
                         w.settings.cancel_edit_target();
                         win.focus(w.settings.modal_focus);
                         vcx.notify();
                       }));
  Element save = div({.display = Display::Flex,
                      .height = px(24),
                      .padding = sides_xy(10, 0),
                      .align = Align::Center,
                      .border = all_sides(1),
                      .border_color = word(theme, 11),
                      .radius = 4,
                      .background = word(theme, 12),
                      .text = {.color = word(theme, 11), .size = 12},
                      .cursor = Cursor::PointingHand},
                     text("Save"))
                     .with_id("tgt-edit-save")
                     .with_hover({.background = word(theme, 6)});
  save.on_mouse_down(MouseButton::Left,
                     press_updates(weak, true, [](WorkspaceView& w, WindowCore& win, Cx& vcx) {
                       // Focus goes to the card before saving, the same order as a field's submit,
                       // so the form closing does not strand focus in a removed field.
                       win.focus(w.settings.modal_focus);
                       w.save_target_edit(vcx);
                     }));
  return div(
      {.display = Display::Flex, .gap_x = 6, .justify = Justify::End, .align = Align::Center},
      std::move(cancel), std::move(save));
}

}  // namespace

// Which fields are drawn depends on the kind of the `target` passed in. Command targets get Exec,
// Attach, and Provision beside Teardown; every target gets Directory and the buttons. Tab gating,
// by contrast, checks the snapshot through editing_command_target.
Element render_target_editor(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                             const TargetSummary& target, WorkspaceView::Cx& cx) {
  Element panel = div({.display = Display::Flex,
                       .direction = FlexDirection::Column,
                       .padding = all_sides(12),
                       .gap_y = 8,
                       .border = {1, 0, 0, 0},
                       .border_color = word(theme, 7),
                       .background = word(theme, 2)});
  if (std::holds_alternative<target_kind::Command>(target.target)) {
    panel.child(editor_field(view, theme, window, kExec, cx));
    panel.child(editor_field(view, theme, window, kAttach, cx));
    panel.child(div({.display = Display::Flex, .gap_x = 8},
                    half(editor_field(view, theme, window, kProvision, cx)),
                    half(editor_field(view, theme, window, kTeardown, cx))));
  }
  panel.child(editor_field(view, theme, window, kDirectory, cx));
  panel.child(buttons(theme, cx));
  return panel;
}

}  // namespace wexl::ui::settings
