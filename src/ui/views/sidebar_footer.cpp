// The sidebar's footer: the AWS re-auth button of the active host, the status line and the
// settings button.

#include <fmt/format.h>

#include <variant>

#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/sidebar_parts.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// The expired SSO profile of the active host's target, if its login has expired.
std::optional<std::string> expired_profile(const WorkspaceView& view) {
  // The first target whose id equals the active host decides the result. It yields the profile
  // only when that target's availability holds the SsoExpired variant; any other availability, or
  // no matching target, gives nullopt.
  for (const TargetSummary& t : view.link.snapshot.targets) {
    if (t.id != view.projects.active_host) continue;
    if (auto* expired = std::get_if<host_availability::SsoExpired>(&t.availability)) {
      return expired->profile;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The listener captures the profile by value, so a click re-authenticates the profile shown on the
// label at render time.
Element reauth_button(const Theme& theme, std::string profile, WorkspaceView::Cx& cx) {
  std::string label = fmt::format("Re-auth AWS ({})", profile);
  return div({.display = Display::Flex,
              .height = px(26),
              .padding = {0, 8, 0, 8},
              .gap_x = 6,
              .justify = Justify::Center,
              .align = Align::Center,
              .background = word(theme, 4),
              .text = {.color = word(theme, 14), .size = 12, .line_height = 12},
              .cursor = Cursor::PointingHand},
             image(theme.dark ? "brands/aws-dark.svg" : "brands/aws-light.svg",
                   {.shrink = 0, .width = px(13), .height = px(13)}),
             label_text(label))
      .with_id("btn-reauth-sso")
      .with_hover({.background = word(theme, 5)})
      .on_mouse_down(
          MouseButton::Left, [weak = cx.weak_handle(), profile](const MouseEvent&, EventContext&) {
            if (auto v = weak.upgrade()) {
              v->update(
                  [&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.reauth_aws_sso(profile, cx); });
            }
          });
}

}  // namespace

// The footer is a column: the re-auth button only when the active host's SSO login has expired,
// the status line only when status_message is set, and the settings cog always last.
Element render_sidebar_footer(const WorkspaceView& view, const Theme& theme,
                              WorkspaceView::Cx& cx) {
  Element footer = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .padding = {6, 8, 6, 8},
                        .gap_y = 4,
                        .border = {1, 0, 0, 0},
                        .border_color = word(theme, 7)});
  if (auto profile = expired_profile(view)) {
    footer.child(reauth_button(theme, std::move(*profile), cx));
  }
  if (view.status_message) {
    footer.child(div({.padding = {0, 4, 0, 4},
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden,
                      .text = {.color = word(theme, 15), .size = 12}},
                     status_text(*view.status_message))
                     .with_id("sidebar-status"));
  }
  // While the Settings overlay is open, both the cog's icon word and its background change, so the
  // button reads as pressed.
  bool open = view.overlays.is_open(OverlayKind::Settings);
  Element cog =
      div(centred_square(26, 5), icon_svg("icons/settings.svg", theme.words[open ? 11 : 9], 15))
          .with_id("btn-settings-cog")
          .with_hover({.background = word(theme, 4)})
          .on_mouse_down(
              MouseButton::Left,
              press_runs(cx.weak_handle(), false, [](const WorkspaceView& w, const MouseEvent&) {
                // The toggle action is computed from the view's state at press time, not at render
                // time.
                return std::optional(settings_toggle_action(w));
              }));
  // Set directly on the built element's style, on top of the base style that centred_square
  // supplies.
  cog.style.background = word(theme, open ? 6 : 2);
  footer.child(div({.display = Display::Flex, .align = Align::Center}, std::move(cog)));
  return footer;
}

}  // namespace wexl::ui
