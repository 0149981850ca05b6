// The editor of an account's login command and key variable, below its card's header.

#include <fmt/format.h>

#include "ui/app/account_row_ops.h"
#include "ui/views/account_row.h"
#include "ui/views/captioned_field.h"
#include "ui/views/settings_field.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// Tab goes from one field to the other and back, Shift or not; Enter saves from either.
TextField account_field(std::string id, std::string SettingsState::*buffer,
                        FocusHandle SettingsState::*focus, FocusHandle SettingsState::*other,
                        std::string placeholder) {
  return TextField{
      .id = std::move(id),
      .buffer = buffer,
      .focus = focus,
      .paste = PasteRule::Trimmed,
      .placeholder = std::move(placeholder),
      .tab_to = [other](const WorkspaceView& w) -> std::optional<FocusHandle> {
        // Reads the other field's focus handle from the view given at Tab time, not from a value
        // captured when the field was built.
        return w.settings.*other;
      },
      .submit =
          [](WorkspaceView& w, WindowCore& window, WorkspaceView::Cx& cx) {
            // Enter in either field saves the typed values unchanged.
            submit_account_editor(w, AccountSave::AsTyped, window, cx);
          },
  };
}

// The colour words of a button's border (none: no border, no background), background,
// background under the pointer and label, and its side padding.
struct EditorButton {
  const char* id;
  const char* label;
  float padding;
  // A button with no border word also gets no background, so kCancel's background word 0 is never
  // drawn.
  std::optional<size_t> border;
  size_t background, hover, text;
};

// Reset has padding 8, border word 7, background 3, hover 4 and label 9. Save uses word 11 for
// both its border and its label, on background 12.
constexpr EditorButton kReset{"acc-edit-reset", "Reset Default", 8, 7, 3, 4, 9};
constexpr EditorButton kCancel{"acc-edit-cancel", "Cancel", 8, std::nullopt, 0, 4, 9};
constexpr EditorButton kSave{"acc-edit-save", "Save", 10, 11, 12, 6, 11};

Element editor_button(const EditorButton& b, const Theme& theme, MouseFn press) {
  Style s{.display = Display::Flex,
          .height = px(24),
          .padding = sides_xy(b.padding, 0),
          .align = Align::Center,
          .radius = 4,
          .text = {.color = word(theme, b.text), .size = 12},
          .cursor = Cursor::PointingHand};
  // The border and the background are set together, so a borderless button shows only its hover
  // background.
  if (b.border) {
    s.border = all_sides(1);
    s.border_color = word(theme, *b.border);
    s.background = word(theme, b.background);
  }
  // The id stays the same from frame to frame; this is what the hover and press listeners hang on.
  return div(std::move(s), text(b.label))
      .with_id(b.id)
      .with_hover({.background = word(theme, b.hover)})
      .on_mouse_down(MouseButton::Left, std::move(press));
}

}  // namespace

Element render_account_editor(const WorkspaceView& view, const Theme& theme,
                              const WindowCore& window, const AccountSummary& account,
                              WorkspaceView::Cx& cx) {
  // With a default command such as "x login", the placeholder reads "Default: x login". Without
  // one, it shows an example command instead.
  std::optional<std::string> fallback = default_login_command(account);
  std::string login_placeholder = fmt::format(
      "Default: {}", fallback ? *fallback : "Custom login command (e.g. corp-sso login)");
  // Each field's tab_to names the other field's focus, so Tab and Shift-Tab both move between the
  // two fields.
  TextField login =
      account_field("acc-edit-login-cmd", &SettingsState::account_login_cmd_input,
                    &SettingsState::account_login_cmd_focus, &SettingsState::account_auth_env_focus,
                    std::move(login_placeholder));
  TextField key =
      account_field("acc-edit-auth-env", &SettingsState::account_auth_env_input,
                    &SettingsState::account_auth_env_focus, &SettingsState::account_login_cmd_focus,
                    "Optional API key env var (e.g. ANTHROPIC_API_KEY) — leave empty for OAuth");

  // The presses hold a weak handle to the view, not the view itself.
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  // save(how) makes a handler that captures `how`. Reset and Save therefore share
  // submit_account_editor and differ only in the AccountSave value they pass.
  auto save = [](AccountSave how) {
    return [how](WorkspaceView& w, WindowCore& win, WorkspaceView::Cx& vcx) {
      submit_account_editor(w, how, win, vcx);
    };
  };
  // The buttons sit at the right edge, in the order Reset, Cancel, Save.
  Element buttons =
      div({.display = Display::Flex, .gap_x = 6, .justify = Justify::End, .align = Align::Center},
          editor_button(kReset, theme, account_press(weak, save(AccountSave::ResetToDefault))),
          editor_button(kCancel, theme, account_press(weak, cancel_account_editor)),
          editor_button(kSave, theme, account_press(weak, save(AccountSave::AsTyped))));

  // The caption colour goes to captioned_field as a raw word value, not as a style colour.
  const uint32_t caption = theme.words[10];
  // The editor column has a top border only, in word 7, on the word 2 background, which marks it
  // off from the card's header above it.
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .padding = all_sides(12),
              .gap_y = 8,
              .border = {1, 0, 0, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 2)},
             captioned_field("Interactive Login Command (Tab switches fields)",
                             render_text_field(view, theme, window, std::move(login), cx), caption),
             captioned_field("API Key Environment Variable (optional)",
                             render_text_field(view, theme, window, std::move(key), cx), caption),
             std::move(buttons));
}

}  // namespace wexl::ui::settings
