#pragma once
// Select Graphic Rendition: applies an SGR parameter list to the pen.

#include "term/cell.h"
#include "term/parser.h"

namespace wexl::term {

// Bold and inverse are kept; other attributes (italic, underline, blink, dim, hidden, strike)
// are accepted and not kept, since nothing draws them. Extended colours are read in both
// forms: "38;5;n" / "38;2;r;g;b" and "38:5:n" / "38:2:[colour space]:r:g:b".
void apply_sgr(const Params& params, Style& pen);

}  // namespace wexl::term
