/*
 * Builds one account's settings card. The header shows a provider badge, the display name, the
 * alias, a login status mark and a line telling how the account authenticates, and a bar of action
 * buttons sits beside it. While the account is being edited, the card gets an accent border and
 * the editor below its header. Each action goes through press_updates with a weak handle to the
 * workspace view and calls an account operation. Button ids carry the row number, so the controls
 * of different cards stay apart.
 */
#include "ui/views/account_row.h"

#include <fmt/format.h>

#include <array>

#include "proto/text.h"
#include "ui/app/account_row_ops.h"
#include "ui/app/display_labels.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_controls.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// The status text of a login state and the theme word it is drawn in.
struct LoginMark {
  const char* text;
  size_t colour;
};

// Indexed by LoginState.
constexpr std::array<LoginMark, 4> kLoginMarks{{
    {"● Logged in", 13},
    {"○ Logged out", 15},
    {"● Expired", 14},
    {"○ Ready", 10},
}};

// An empty variable name counts as no key variable.
bool has_key_variable(const AccountSummary& account) {
  return account.auth_env && !account.auth_env->empty();
}

// A command of only whitespace counts as no login of the account's own.
bool has_own_login(const AccountSummary& account) {
  return account.login_cmd && !text::trim(*account.login_cmd).empty();
}

// Model accounts are named by their provider and all others by their target. The alias follows in
// faint text, then the status mark.
Element title_line(const AccountSummary& account, const Theme& theme) {
  std::string label = account.kind == AccountKind::model
                          ? sidebar::provider_display_name(account.alias)
                          : sidebar::target_display_name(account.alias);
  // The login state's value indexes the four marks directly, so its values must stay 0 .. 3, in
  // the table's order.
  const LoginMark& mark = kLoginMarks[static_cast<size_t>(account.login_state)];
  // The name and the mark never shrink. Only the alias box, with min width 0 and hidden overflow,
  // is clipped when the row gets narrow.
  return div(
      {.display = Display::Flex,
       .min_width = px(0),
       .gap_x = 6,
       .align = Align::Center,
       .overflow_x = Overflow::Hidden,
       .overflow_y = Overflow::Hidden,
       .text = {.nowrap = true}},
      label_text(label,
                 {.shrink = 0,
                  .text = {.color = word(theme, 8), .size = 12, .line_height = 14, .weight = 600}}),
      div({.min_width = px(0),
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .text = {.color = word(theme, 10), .size = 11, .line_height = 13}},
          label_text(account.alias)),
      text(mark.text,
           {.shrink = 0,
            .text = {.color = word(theme, mark.colour), .size = 11, .line_height = 13}}));
}

// Basis 0 with min width 0 lets the identity take whatever space the chip bar leaves, even less
// than its content needs.
Element identity(const AccountSummary& account, const Theme& theme) {
  // The detail stays on one line and is clipped rather than wrapped.
  Element detail =
      div({.overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .text = {.color = word(theme, 9), .size = 11, .line_height = 14, .nowrap = true}},
          label_text(account_detail_line(account)));
  Element column = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .grow = 1,
                        .shrink = 1,
                        .basis = px(0),
                        .min_width = px(0),
                        .gap_y = 2},
                       title_line(account, theme), std::move(detail));
  return div({.display = Display::Flex,
              .grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_width = px(0),
              .gap_x = 10,
              .align = Align::Center},
             render_provider_badge(ProviderBrand::for_account_provider(account.provider), theme),
             std::move(column));
}

// Adds up to four buttons, in this order: Default for model accounts, Configure, Log in or Set
// Key, and remove.
Element chip_bar(const WorkspaceView& view, const Theme& theme, const AccountSummary& account,
                 size_t row, bool editing, WorkspaceView::Cx& cx) {
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  Element bar = div({.display = Display::Flex, .shrink = 0, .gap_x = 4, .align = Align::Center});
  const std::string& alias = account.alias;

  if (account.kind == AccountKind::model) {
    // An account is the default when its alias equals the view's last agent profile. It is then
    // drawn with accent words and a check mark.
    const bool is_default = alias == view.last_agent_profile;
    ButtonWords look = is_default ? ButtonWords{11, 12, 6, 11} : ButtonWords{7, 3, 4, 9};
    bar.child(row_button(is_default ? "Default ✓" : "Default", look, theme)
                  .with_id(fmt::format("acc-default-{}", row))
                  .on_mouse_down(
                      MouseButton::Left,
                      press_updates(weak, true,
                                    [alias](WorkspaceView& w, WindowCore&, WorkspaceView::Cx& vcx) {
                                      make_default_agent_profile(w, alias, vcx);
                                    })));
  }

  // The alias "local:this-mac" gets no Configure button.
  if (alias != "local:this-mac") {
    ButtonWords look = editing ? ButtonWords{11, 6, 6, 8} : ButtonWords{7, 3, 4, 9};
    bar.child(row_button("Configure", look, theme)
                  .with_id(fmt::format("acc-cfg-{}", row))
                  .on_mouse_down(MouseButton::Left,
                                 press_updates(weak, true,
                                               [account](WorkspaceView& w, WindowCore& win,
                                                         WorkspaceView::Cx& vcx) {
                                                 toggle_account_editor(w, account, win, vcx);
                                               })));
  }

  const bool own_login = has_own_login(account);
  const bool key = has_key_variable(account);
  // Example: with a key variable and no login command of its own, the button reads "Set Key" and
  // passes the variable's name. With a login command of its own, it reads "Log in" even when a key
  // is set as well.
  if (own_login || key || default_login_command(account)) {
    // With a key variable and no login of its own, the account needs its key, not a login.
    const bool sets_key = key && !own_login;
    MouseFn press =
        sets_key
            ? press_updates(weak, true,
                            [variable = *account.auth_env](WorkspaceView& w, WindowCore& win,
                                                           WorkspaceView::Cx& vcx) {
                              set_account_key(w, variable, win, vcx);
                            })
            : press_updates(weak, true,
                            [alias](WorkspaceView& w, WindowCore& win, WorkspaceView::Cx& vcx) {
                              start_account_login(w, alias, win, vcx);
                            });
    bar.child(row_button(sets_key ? "Set Key" : "Log in", {7, 5, 6, 8}, theme)
                  .with_id(fmt::format("acc-login-{}", row))
                  .on_mouse_down(MouseButton::Left, std::move(press)));
  }

  // Only accounts that is_removable accepts get the remove icon. Its press is wired through
  // on_remove_press rather than on_mouse_down.
  if (is_removable(account)) {
    bar.child(div(centred_square(22, 4), icon_svg("icons/x.svg", theme.words[10], 12))
                  .with_id(fmt::format("acc-rm-{}", row))
                  .with_hover({.background = word(theme, 5)})
                  .on_remove_press(
                      MouseButton::Left,
                      press_updates(weak, true,
                                    [alias](WorkspaceView& w, WindowCore&, WorkspaceView::Cx& vcx) {
                                      w.remove_account(alias, vcx);
                                    })));
  }
  return bar;
}

}  // namespace

// A key variable comes before any login command. For example, auth_env "FOO" gives "Auth: $FOO"
// even when a login command is set.
std::string account_detail_line(const AccountSummary& account) {
  if (has_key_variable(account)) return fmt::format("Auth: ${}", *account.auth_env);
  std::optional<std::string> command = effective_login_command(account);
  // With neither a key variable nor a login command, the account runs as the local user.
  if (!command) return "Local OS user";
  // The isolated-profile note is added only when portable_profile_binding reports a binding.
  if (portable_profile_binding(account)) {
    return fmt::format("Login: {} · isolated profile", *command);
  }
  return fmt::format("Login: {}", *command);
}

Element render_account_rows(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                            const AccountSummary& account, size_t row, WorkspaceView::Cx& cx) {
  // A card is in edit mode when the view's editing_account equals its alias.
  const bool editing = view.settings.editing_account == account.alias;
  // SpaceBetween pushes the identity to the left and the chip bar to the right.
  Element header = div({.display = Display::Flex,
                        .padding = sides_xy(12, 8),
                        .gap_x = 8,
                        .justify = Justify::SpaceBetween,
                        .align = Align::Center},
                       identity(account, theme), chip_bar(view, theme, account, row, editing, cx));
  // The border is accent word 11 while editing, otherwise the border word 7.
  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .shrink = 0,
                      .border = all_sides(1),
                      .border_color = word(theme, editing ? 11 : 7),
                      .radius = 6,
                      .background = word(theme, 0)},
                     std::move(header));
  if (editing) {
    // Clipped, so that the editor's square corners stay inside the card's round ones; only the
    // one card under edit pays for a rounded clip.
    card.style.overflow_x = card.style.overflow_y = Overflow::Hidden;
    card.child(render_account_editor(view, theme, window, account, cx));
  }
  return card;
}

}  // namespace wexl::ui::settings
