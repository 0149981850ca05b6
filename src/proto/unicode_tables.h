#pragma once
// Properties of the Unicode data that libutf8proc does not give: which characters draw nothing,
// and which variation selectors change what is drawn (a selector draws nothing of its own and
// only picks a form of the character before it, for the pairs the Unicode data defines; anywhere
// else it is invisible).

namespace wexl::text {

// Default_Ignorable_Code_Point, the reserved code points of its ranges included: a renderer
// draws nothing for them.
bool is_default_ignorable(char32_t c);

// A variation selector: U+180B..U+180D, U+180F, U+FE00..U+FE0F, U+E0100..U+E01EF.
bool is_variation_selector(char32_t c);

// Whether `selector` right after `base` picks a form of it: a standardized variation sequence
// (a mathematical, CJK compatibility or script variant), an emoji presentation sequence
// (text or emoji style), or an ideographic variation selector after a unified ideograph.
bool is_variation_sequence(char32_t base, char32_t selector);

}  // namespace wexl::text
