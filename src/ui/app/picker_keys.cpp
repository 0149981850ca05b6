// The folder picker from the keyboard: its filter's keys, the arrows through its one list of
// rows, Enter on a row or a typed path, and Escape backing out. A key the picker does not take
// travels on to the window's shortcuts.

#include <string_view>

#include "proto/text.h"
#include "ui/app/picker_paths.h"
#include "ui/app/picker_rows.h"
#include "ui/app/text_match.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// The clipboard's text as it joins the one-line filter.
std::string pasted_text(std::string_view clip) {
  std::string out;
  for (char c : text::trim(clip)) {
    if (c != '\0' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

void WorkspaceView::close_folder_picker(WindowCore& window, Cx& cx) {
  overlays.close(OverlayKind::FolderPicker);
  folder_picker.show_hosts = false;
  ++folder_picker.generation;  // a listing still under way is dropped when it arrives
  restore_focus(window);
  cx.notify();
}

bool WorkspaceView::picker_key_down(const KeyEvent& key, WindowCore& window, Cx& cx) {
  FolderPickerState& picker = folder_picker;
  const std::string_view k = key.key;
  const bool command = key.modifiers.platform;
  auto edited = [&] {
    picker.selected = 0;
    cx.notify();
    return true;
  };

  if (command && k == "v") {
    if (auto clip = window.read_clipboard_text()) {
      picker.query += pasted_text(*clip);
      return edited();
    }
    return true;
  }
  if (command && k.size() == 1) return false;
  if (k == "up") {
    if (picker.selected > 0) --picker.selected;
    cx.notify();
    return true;
  }
  const palette::PickerInputs in = palette::picker_inputs(*this);
  if (k == "down") {
    size_t rows = palette::picker_row_actions(in).size();
    picker.selected = std::min(picker.selected + 1, rows == 0 ? 0 : rows - 1);
    cx.notify();
    return true;
  }
  if (k == "tab" || k == "right") {
    if (palette::host_list_visible(in)) return false;
    std::vector<PickerRowAction> rows = palette::picker_row_actions(in);
    if (picker.selected < rows.size()) {
      if (auto* dir = std::get_if<picker_row::Directory>(&rows[picker.selected])) {
        picker_load_directory(dir->path, cx);
      }
    }
    return true;
  }
  if (k == "left") {
    if (!picker.query.empty() || palette::host_list_visible(in)) return false;
    picker_load_directory(palette::parent_path(picker.path), cx);
    return true;
  }
  if (k == "enter") {
    std::string typed(text::trim(picker.query));
    if (typed.starts_with('/') || typed.starts_with('~')) {
      if (command) {
        choose_picker_folder(picker.host, std::move(typed), window, cx);
      } else {
        picker_load_directory(std::move(typed), cx);
      }
      return true;
    }
    std::vector<PickerRowAction> rows = palette::picker_row_actions(in);
    if (picker.selected >= rows.size()) {
      // No row: Enter opens the folder being browsed.
      choose_picker_folder(picker.host, picker.path, window, cx);
      return true;
    }
    PickerRowAction row = std::move(rows[picker.selected]);
    if (auto* host = std::get_if<picker_row::Host>(&row)) {
      picker_switch_host(host->host, std::move(host->path), cx);
    } else if (auto* recent = std::get_if<picker_row::Recent>(&row)) {
      choose_picker_folder(recent->host, std::move(recent->path), window, cx);
    } else if (auto* dir = std::get_if<picker_row::Directory>(&row)) {
      if (command || dir->is_git_repo) {
        choose_picker_folder(picker.host, std::move(dir->path), window, cx);
      } else {
        picker_load_directory(std::move(dir->path), cx);
      }
    }
    return true;
  }
  if (k == "escape") {
    if (picker.show_hosts && !palette::host_list_visible(in)) {
      picker.show_hosts = false;  // the "Switch" panel closes, the picker stays
      cx.notify();
    } else {
      close_folder_picker(window, cx);
    }
    return true;
  }
  if (k == "backspace") {
    palette::pop_code_point(picker.query);
    return edited();
  }
  if (auto typed = palette::keystroke_printable_text(key)) {
    picker_type_text(*typed, cx);
    return true;
  }
  return false;
}

void WorkspaceView::picker_type_text(std::string_view typed, Cx& cx) {
  folder_picker.query += typed;
  folder_picker.selected = 0;
  cx.notify();
}

}  // namespace wexl::ui
