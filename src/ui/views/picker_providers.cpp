// The folder picker's provider section: a wrapping row of chips (This Mac, the providers that
// have targets, "Connect…"), then either the selected provider's hosts, each with a dot for
// whether it answers, or a bar naming the browsed host with "Switch".

#include <fmt/format.h>

#include <algorithm>

#include "proto/model_preset.h"
#include "ui/app/picker_paths.h"
#include "ui/app/picker_rows.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/picker_sections.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Dot colour words by availability: unknown, available, unreachable, sso expired.
constexpr size_t kAvailabilityWord[] = {10, 13, 15, 14};

// Shared box for both kinds of chip: each caller sets its own border colour, background and text,
// so only the gap differs (6 for a provider chip, 4 for "Connect…").
Style chip_box(float gap) {
  return {.display = Display::Flex,
          .height = px(26),
          .padding = sides_xy(10, 0),
          .gap_x = gap,
          .align = Align::Center,
          .border = all_sides(1),
          .radius = 6,
          .cursor = Cursor::PointingHand};
}

// A chip is selected when its brand matches the picker's brand. A picker with no brand counts as
// Local, so the Local chip shows as selected until another provider is chosen.
Element provider_chip(const palette::ProviderChip& chip, const FolderPickerState& picker,
                      const Theme& theme, const WeakView& weak) {
  // For example, with `picker.brand` empty and `chip.brand` Local, this is true; with
  // `picker.brand` set to another brand, the Local chip is unselected.
  const bool selected = picker.brand.value_or(ProviderBrand::Local) == chip.brand;
  Style box = chip_box(6);
  box.border_color = word(theme, selected ? 11 : 7);
  box.background = word(theme, selected ? 6 : 0);
  box.text = {.color = word(theme, selected ? 8 : 9),
              .size = 12,
              .line_height = 12,
              .weight = selected ? 600 : 400,
              .nowrap = true};
  Element e = div(std::move(box), render_provider_icon(chip.brand, theme, 13), text(chip.label));
  // The chevron points down only while this chip is selected and the host list is shown; any other
  // chip that carries one points right.
  if (chip.chevron) {
    e.child(icon_svg(
        selected && picker.show_hosts ? "icons/chevron-down.svg" : "icons/chevron-right.svg",
        theme.words[10], 11.5f));
  }
  // The id comes from the brand's label, so each chip gets its own id. The press stops there and
  // passes the chip's brand to `press_provider_chip`.
  return std::move(e)
      .with_id(fmt::format("pick-prov-{}", chip.brand.label()))
      .with_hover({.background = word(theme, selected ? 6 : 4)})
      .on_mouse_down(MouseButton::Left,
                     press_updates(weak, true,
                                   [brand = chip.brand](WorkspaceView& v, WindowCore& window,
                                                        WorkspaceView::Cx& cx) {
                                     v.press_provider_chip(brand, window, cx);
                                   }));
}

// Never drawn as selected; a press stops there and hands the window to
// `connect_target_from_picker`.
Element connect_chip(const Theme& theme, const WeakView& weak) {
  Style box = chip_box(4);
  box.border_color = word(theme, 7);
  box.background = word(theme, 3);
  box.text = {.color = word(theme, 10), .size = 12, .line_height = 12, .nowrap = true};
  return div(std::move(box), icon_svg("icons/plus.svg", theme.words[10], 11.5f), text("Connect…"))
      .with_id("pick-prov-connect")
      .with_hover({.background = word(theme, 4), .text_color = word(theme, 8)})
      .on_mouse_down(MouseButton::Left,
                     press_updates(weak, true,
                                   [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                                     v.connect_target_from_picker(window, cx);
                                   }));
}

// `current` marks the host being browsed: its name is bold and its background stays lit.
// `highlighted` is the selection and gets the same background. The dot's colour comes from the
// availability's alternative index into `kAvailabilityWord`, so that index must stay below four.
Element host_row(const TargetSummary& t, bool current, bool highlighted, const Theme& theme,
                 const WeakView& weak) {
  Element left = div({.display = Display::Flex,
                      .min_width = px(0),
                      .gap_x = 8,
                      .align = Align::Center,
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden},
                     div({.shrink = 0,
                          .width = px(6),
                          .height = px(6),
                          .radius = 3,
                          .background = word(theme, kAvailabilityWord[t.availability.index()])}),
                     label_text(t.display_name, {.text = {.color = word(theme, 8),
                                                          .size = 12,
                                                          .line_height = 14,
                                                          .weight = current ? 600 : 400,
                                                          .nowrap = true}}));
  // The transport summary does not shrink, so a long display name is the part that gets cut in the
  // left side.
  Element transport = label_text(transport_summary(t), {.shrink = 0,
                                                        .text = {.color = word(theme, 10),
                                                                 .size = 10.5f,
                                                                 .line_height = 12,
                                                                 .family = "Menlo",
                                                                 .nowrap = true}});
  Element row = div({.display = Display::Flex,
                     .shrink = 0,
                     .height = px(28),
                     .padding = sides_xy(10, 0),
                     .gap_x = 8,
                     .justify = Justify::SpaceBetween,
                     .align = Align::Center,
                     .radius = 5,
                     .background = word(theme, current || highlighted ? 6 : 0),
                     .cursor = Cursor::PointingHand},
                    std::move(left), std::move(transport));
  // Keeps the selected host in sight inside the host panel's scroll area, which is at most 148px
  // tall.
  if (highlighted) row.reveal_in_scroll();
  return std::move(row)
      .with_id(fmt::format("pick-host-{}", t.id.str()))
      .with_hover({.background = word(theme, 4)})
      .on_mouse_down(MouseButton::Left,
                     press_updates(weak, true,
                                   [host = t.id, dir = palette::host_default_dir(t)](
                                       WorkspaceView& v, WindowCore&, WorkspaceView::Cx& cx) {
                                     v.picker_switch_host(host, dir, cx);
                                   }));
}

// A scrolling list, at most 148px tall, of the selected provider's hosts that pass the filter.
Element host_panel(const palette::PickerInputs& in, const Theme& theme, const WeakView& weak) {
  Element panel = div({.display = Display::Flex,
                       .direction = FlexDirection::Column,
                       .min_height = px(0),
                       .max_height = px(148),
                       .padding = all_sides(6),
                       .margin = {8, 0, 0, 0},
                       .gap_y = 2,
                       .overflow_y = Overflow::Scroll,
                       .border = all_sides(1),
                       .border_color = word(theme, 7),
                       .radius = 7,
                       .background = word(theme, 0)})
                      .with_id("picker-provider-hosts-scroll");
  std::vector<const TargetSummary*> hosts = palette::filtered_provider_hosts(in);
  // `picker.selected` is compared with each host's index only when `host_list_visible` allows it.
  // For example, with the list visible and `selected` equal to 2, the third filtered host is
  // highlighted; with the list not visible, no row is highlighted.
  const bool visible = palette::host_list_visible(in);
  for (size_t i = 0; i < hosts.size(); ++i) {
    panel.child(host_row(*hosts[i], hosts[i]->id == in.picker.host,
                         visible && i == in.picker.selected, theme, weak));
  }
  // When the filter leaves no hosts, the loop adds nothing and this line stands in for the rows.
  if (hosts.empty()) {
    panel.child(text("No matching hosts for this provider.",
                     {.padding = sides_xy(10, 8), .text = {.color = word(theme, 10), .size = 12}}));
  }
  return panel;
}

// Names the browsed host next to its provider's icon. The name does not shrink; the transport
// summary after it gives way when space runs out.
Element current_host_bar(const TargetSummary& t, ProviderBrand provider, bool switchable,
                         const Theme& theme, const WeakView& weak) {
  Element left = div(
      {.display = Display::Flex,
       .min_width = px(0),
       .gap_x = 8,
       .align = Align::Center,
       .overflow_x = Overflow::Hidden,
       .overflow_y = Overflow::Hidden},
      render_provider_icon(provider, theme, 12.5f),
      label_text(t.display_name,
                 {.shrink = 0,
                  .text = {.color = word(theme, 8), .size = 12, .weight = 500, .nowrap = true}}),
      label_text(
          transport_summary(t),
          {.min_width = px(0),
           .overflow_x = Overflow::Hidden,
           .text = {.color = word(theme, 10), .size = 10.5f, .family = "Menlo", .nowrap = true}}));
  Element bar = div({.display = Display::Flex,
                     .height = px(28),
                     .padding = sides_xy(10, 0),
                     .margin = {8, 0, 0, 0},
                     .gap_x = 8,
                     .justify = Justify::SpaceBetween,
                     .align = Align::Center,
                     .border = all_sides(1),
                     .border_color = word(theme, 7),
                     .radius = 6,
                     .background = word(theme, 0)},
                    std::move(left));
  // `switchable` is true only when the provider has two hosts or more, since with one host there
  // is nothing to switch to.
  if (switchable) {
    bar.child(
        div({.display = Display::Flex,
             .shrink = 0,
             .height = px(20),
             .padding = sides_xy(8, 0),
             .gap_x = 4,
             .align = Align::Center,
             .radius = 4,
             .text = {.color = word(theme, 11), .size = 12, .nowrap = true},
             .cursor = Cursor::PointingHand},
            text("Switch"), icon_svg("icons/chevron-down.svg", theme.words[11], 11))
            .with_id("btn-picker-switch-host")
            .with_hover({.background = word(theme, 4)})
            .on_mouse_down(MouseButton::Left, press_updates(weak, true,
                                                            [](WorkspaceView& v, WindowCore& window,
                                                               WorkspaceView::Cx& cx) {
                                                              // Opens the host list; `render_picker_providers`
                                                              // then draws the panel instead of this bar.
                                                              v.show_picker_hosts(window, cx);
                                                            })));
  }
  return bar;
}

}  // namespace

// Builds the chips first, then at most one of the host panel or the current-host bar beneath them.
Element render_picker_providers(const WorkspaceView& view, const Theme& theme,
                                const WeakView& weak) {
  // Computed once; the chips, the host count and the host panel all read from these inputs.
  palette::PickerInputs in = palette::picker_inputs(view);
  Element chips = div({.display = Display::Flex, .wrap = true, .gap_x = 6, .gap_y = 6});
  for (const palette::ProviderChip& chip : palette::provider_chips(in.targets)) {
    chips.child(provider_chip(chip, in.picker, theme, weak));
  }
  chips.child(connect_chip(theme, weak));
  Element section = div({.display = Display::Flex,
                         .direction = FlexDirection::Column,
                         .shrink = 0,
                         .padding = sides_xy(14, 10),
                         .border = {0, 0, 1, 0},
                         .border_color = word(theme, 7)},
                        std::move(chips));

  // Defaults to Local, the same way `provider_chip` decides which chip is selected.
  ProviderBrand provider = in.picker.brand.value_or(ProviderBrand::Local);
  // Counts all of the provider's hosts before filtering. The panel can therefore open and still
  // show "No matching hosts" when the filter matches none.
  size_t hosts = palette::provider_hosts(in.targets, provider).size();
  // With fewer than two hosts the panel never opens, even if `show_hosts` is set; control falls
  // through to the bar.
  if (in.picker.show_hosts && hosts >= 2) {
    section.child(host_panel(in, theme, weak));
    return section;
  }
  // Local gets neither the panel nor the bar, so the section is only the chips.
  if (provider == ProviderBrand::Local) return section;
  // The bar appears only when the browsed host is among the targets and belongs to the selected
  // provider. Otherwise the section ends after the chips.
  auto current = std::ranges::find(in.targets, in.picker.host, &TargetSummary::id);
  if (current != in.targets.end() && ProviderBrand::for_target(*current) == provider) {
    section.child(current_host_bar(*current, provider, hosts >= 2, theme, weak));
  }
  return section;
}

}  // namespace wexl::ui
