#include "ui/theme/theme_sets.h"

#include <cstddef>

namespace wexl::ui {
namespace {

// One row per word: light value, dark value, where it is seen.
struct WordPair {
  uint32_t light, dark;
};

constexpr WordPair kWords[18] = {
    {0xFFFFFF, 0x12161F},      // 0 window and terminal background, active tab
    {0xF5F7FA, 0x0C0F15},      // 1 background of an unfocused pane inside a split
    {0xE6EAF1, 0x090B0F},      // 2 sidebar background
    {0xF1F3F8, 0x171C26},      // 3 title bar, inactive tabs, menu cards
    {0xDCE1EB, 0x1D2330},      // 4 hover background, zoom indicator
    {0xD4DBE7, 0x252C3C},      // 5 button background, hover of menu items and close buttons
    {0xC9D2E2, 0x2D364A},      // 6 cursor background of an unfocused pane
    {0xD6DCE8, 0x232A38},      // 7 borders and separators
    {0x181B20, 0xE8EDF4},      // 8 primary text, terminal foreground
    {0x5C6470, 0x939DA8},      // 9 secondary text and icons
    {0x8A93A0, 0x646E7A},      // 10 faint text: hints, pending labels, close icons
    {0x0969DA, 0x58A6FF},      // 11 accent: focus outlines, pinned and active marks
    {0xDDEBFF, 0x1C2A3F},      // 12 accent tint: the peer message bar's send button
    {0x1A7F37, 0x3FB950},      // 13 status green: the unread-result mark
    {0x9A6700, 0xD29922},      // 14 status amber: the needs-input mark, the AWS re-auth button
    {0xCF222E, 0xF85149},      // 15 status red: destructive items, errors, hovered close buttons
    {0x181B20, 0xE8EDF4},      // 16 cursor background of the focused pane
    {0x00000044, 0x00000099},  // 17 backdrop of modal dialogs: black with an alpha, 0xRRGGBBAA
};

constexpr Theme make(bool dark) {
  Theme t;
  for (std::size_t i = 0; i < t.words.size(); ++i)
    t.words[i] = dark ? kWords[i].dark : kWords[i].light;
  t.dark = dark;
  return t;
}

constexpr Theme kLight = make(false);
constexpr Theme kDark = make(true);

}  // namespace

const Theme& light_theme() { return kLight; }
const Theme& dark_theme() { return kDark; }

}  // namespace wexl::ui
