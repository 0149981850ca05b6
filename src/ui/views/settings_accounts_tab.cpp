// The settings modal's Accounts tab: the model subscriptions and the compute profiles the daemon
// knows, one card each, over the form that adds a profile under a chosen provider.

#include <fmt/format.h>

#include <array>
#include <vector>

#include "ui/app/account_row_ops.h"
#include "ui/app/profile_alias.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/account_row.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_controls.h"
#include "ui/views/settings_field.h"
#include "ui/views/settings_tabs.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// One chip of the provider chooser: its element id, its label, and the provider that a press
// picks.
struct ProviderChip {
  const char* id;
  const char* label;
  AccountProvider provider;
};

// The chips are drawn in this order, from left to right.
constexpr std::array<ProviderChip, 5> kProviderChips{{
    {"add-prov-claude", "Claude", AccountProvider::claude},
    {"add-prov-codex", "Codex", AccountProvider::codex},
    {"add-prov-agy", "Antigravity", AccountProvider::antigravity},
    {"add-prov-aws", "AWS", AccountProvider::aws},
    {"add-prov-plim", "Plim", AccountProvider::plim},
}};

Element section_title(const char* title, const Theme& theme) {
  return text(title,
              {.text = {.color = word(theme, 9), .size = 12, .line_height = 14, .weight = 600}});
}

// Each account is given the row index first_row + i, so the indices of one section run on from
// first_row. The model section starts at 0 and the compute section starts at kComputeRowBase.
Element account_section(const char* title, const std::vector<const AccountSummary*>& accounts,
                        size_t first_row, const WorkspaceView& view, const Theme& theme,
                        const WindowCore& window, WorkspaceView::Cx& cx) {
  Element section = div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 6},
                        section_title(title, theme));
  for (size_t i = 0; i < accounts.size(); ++i) {
    section.child(render_account_rows(view, theme, window, *accounts[i], first_row + i, cx));
  }
  return section;
}

Element account_sections(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                         WorkspaceView::Cx& cx) {
  // Splits the snapshot's accounts by kind and keeps the snapshot's order within each part. Any
  // kind other than model goes to compute. The pointers refer into view.link.snapshot.accounts and
  // are used only during this render.
  std::vector<const AccountSummary*> model, compute;
  for (const AccountSummary& account : view.link.snapshot.accounts) {
    (account.kind == AccountKind::model ? model : compute).push_back(&account);
  }
  // A basis of 0 with min_height 0 lets this area shrink to whatever the add card leaves and
  // scroll its overflow, rather than making the tab taller.
  Element scroll = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .grow = 1,
                        .shrink = 1,
                        .basis = px(0),
                        .min_height = px(0),
                        .padding = all_sides(16),
                        .gap_y = 12,
                        .overflow_y = Overflow::Scroll},
                       text("Manage shared subscriptions, isolated profiles, and how each account "
                            "authenticates across This Mac and SSH hosts.",
                            {.text = {.color = word(theme, 10), .size = 12, .line_height = 15}}))
                       .with_id("settings-accounts-scroll");

  Element models = account_section("Model Subscriptions", model, 0, view, theme, window, cx);
  // An empty model list keeps its section title and gets a hint under it. An empty compute section
  // shows only its title.
  if (model.empty()) {
    models.child(text("No model CLIs discovered yet. Add a subscription profile below.",
                      {.text = {.color = word(theme, 10), .size = 12}}));
  }
  scroll.child(std::move(models));
  Element computes =
      account_section("Compute Profiles", compute, kComputeRowBase, view, theme, window, cx);
  // Adds 4 px on top of the 12 px gap, which separates the compute section a little more from the
  // model section.
  computes.style.padding.top = 4;
  scroll.child(std::move(computes));
  return scroll;
}

// A chip is drawn as selected when its provider equals settings.new_profile_provider. Each
// listener captures its own chip's provider by value, so a press picks that provider through
// choose_profile_provider even though the loop has moved on.
Element provider_chooser(const WorkspaceView& view, const Theme& theme, WorkspaceView::Cx& cx) {
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  Element chooser = div({.display = Display::Flex, .gap_x = 4, .align = Align::Center});
  for (const ProviderChip& chip : kProviderChips) {
    const bool selected = view.settings.new_profile_provider == chip.provider;
    Element button = choice_chip(
        chip.id, render_provider_icon(ProviderBrand::for_account_provider(chip.provider), theme, 12),
        chip.label, selected, theme);
    button.on_mouse_down(MouseButton::Left,
                         press_updates(weak, true,
                                       [provider = chip.provider](WorkspaceView& w, WindowCore& win,
                                                                  WorkspaceView::Cx& vcx) {
                                         choose_profile_provider(w, provider, win, vcx);
                                       }));
    chooser.child(std::move(button));
  }
  return chooser;
}

Element add_card(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                 WorkspaceView::Cx& cx) {
  // The placeholder is built on every render from the chosen provider's alias prefix, so picking
  // another chip changes the example it shows.
  TextField name{
      .id = "set-add-profile-input",
      .buffer = &SettingsState::profile_name_input,
      .focus = &SettingsState::profile_name_focus,
      .paste = PasteRule::Trimmed,
      .placeholder = fmt::format("Profile name (e.g. work -> {}:work)",
                                 profile_alias_prefix(view.settings.new_profile_provider)),
      .submit = [](WorkspaceView& w, WindowCore&,
                   WorkspaceView::Cx& vcx) { w.add_account_profile(vcx); },
  };
  // Blanks count: the button looks ready, and a press then says the name is missing.
  const bool ready = !view.settings.profile_name_input.empty();
  // `ready` only changes the button's look. Both the button press and the field's submit call
  // add_account_profile whether or not a name was typed.
  Element add = add_button("btn-add-subscription", ready, theme);
  add.on_mouse_down(MouseButton::Left,
                    press_updates(cx.weak_handle(), true,
                                  [](WorkspaceView& w, WindowCore&, WorkspaceView::Cx& vcx) {
                                    w.add_account_profile(vcx);
                                  }));

  Element header =
      div({.display = Display::Flex, .justify = Justify::SpaceBetween, .align = Align::Center},
          text("Add Subscription / Profile",
               {.text = {.color = word(theme, 9), .size = 12, .weight = 600}}),
          provider_chooser(view, theme, cx));
  // The field's wrapper grows and can shrink to 0 width, so a narrow card squeezes the field while
  // the add button keeps its own width.
  Element name_row = div({.display = Display::Flex, .gap_x = 8, .align = Align::Center},
                         div({.grow = 1, .shrink = 1, .basis = px(0), .min_width = px(0)},
                             render_text_field(view, theme, window, std::move(name), cx)),
                         std::move(add));
  // shrink 0 keeps the add card at full height, so the scroll area above it is the part that gives
  // up space. The 1 px top border separates the card from the list.
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .shrink = 0,
              .padding = all_sides(12),
              .gap_y = 8,
              .border = {1, 0, 0, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 2)},
             std::move(header), std::move(name_row));
}

}  // namespace

// Stacks the accounts scroll area above the add card. The basis of 0 and min_height of 0 let the
// tab fill the space it is given without its content forcing it taller.
Element render_accounts_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                            WorkspaceView::Cx& cx) {
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_height = px(0)},
             account_sections(view, theme, window, cx), add_card(view, theme, window, cx));
}

}  // namespace wexl::ui::settings
