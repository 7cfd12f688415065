// Display width of text in terminal cells, as tables align it: colour
// sequences count nothing; non-printing, combining and unassigned characters
// 0; East Asian wide and fullwidth characters 2; others 1.
//
// Characters of ambiguous East Asian width (Greek, Cyrillic, box drawing,
// some symbols) are 2 cells on terminals set up for Japanese, Chinese or
// Korean and 1 elsewhere. The rule here:
//   1. KREST_AMBIGUOUS_WIDTH set to "1" or "2" decides;
//   2. otherwise the first non-empty of LC_ALL, LC_CTYPE and LANG (the
//      precedence POSIX gives them) is taken; its language, the part before
//      the first "_", "-", "." or "@", is compared case-insensitively with
//      ja, zh and ko: one of those means 2, anything else (C, POSIX, en, none) 1.
#pragma once

#include <string_view>

#include "sdk/platform/env.h"

namespace sdk::terminal {

// Whether ambiguous-width characters take two cells under `env`.
bool AmbiguousIsWide(const platform::Environment& env);

// The width of one code point.
int CodePointWidth(char32_t c, bool ambiguous_wide);

// The width of UTF-8 `text` after colour sequences are removed. An invalid
// byte counts one cell. The one-argument form uses the process environment,
// read once.
int DisplayWidth(std::string_view text, bool ambiguous_wide);
int DisplayWidth(std::string_view text);

}  // namespace sdk::terminal
