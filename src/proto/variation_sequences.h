#pragma once
// Which variation selectors change what is drawn: a selector draws nothing of its own and only
// picks a form of the character before it, for the pairs the Unicode data defines. Anywhere else
// it is invisible.

namespace wexl::text {

// A variation selector: U+180B..U+180D, U+180F, U+FE00..U+FE0F, U+E0100..U+E01EF.
bool is_variation_selector(char32_t c);

// Whether `selector` right after `base` picks a form of it: a standardized variation sequence
// (a mathematical, CJK compatibility or script variant), an emoji presentation sequence
// (text or emoji style), or an ideographic variation selector after a unified ideograph.
bool is_variation_sequence(char32_t base, char32_t selector);

}  // namespace wexl::text
