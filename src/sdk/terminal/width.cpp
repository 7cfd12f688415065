/*
 * Measures text in terminal cells per code point, using utf8proc's width data. A sorted table of
 * ambiguous-width ranges counts only when AmbiguousIsWide says so from the environment.
 * DisplayWidth strips colour sequences, walks the UTF-8, and sums CodePointWidth, counting each
 * byte it cannot decode as one cell.
 */
#include "sdk/terminal/width.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <utf8proc.h>

#include "sdk/terminal/ambiguous_width_table.h"
#include "sdk/terminal/color.h"

namespace sdk::terminal {

namespace {

bool IsAmbiguous(char32_t c) {
  // The table must be sorted by first and not overlap. upper_bound finds the first range starting
  // above c, so the range before it is the only one that can hold c.
  auto it =
      std::upper_bound(std::begin(detail::kAmbiguousWidth), std::end(detail::kAmbiguousWidth),
                       static_cast<std::uint32_t>(c),
                       [](std::uint32_t v, const detail::CodeRange& r) { return v < r.first; });
  if (it == std::begin(detail::kAmbiguousWidth)) return false;
  --it;
  return c <= it->last;
}

}  // namespace

bool AmbiguousIsWide(const platform::Environment& env) {
  std::string forced = env.Get("KREST_AMBIGUOUS_WIDTH");
  if (forced == "2") return true;
  if (forced == "1") return false;
  std::string locale = platform::FirstSet(env, {"LC_ALL", "LC_CTYPE", "LANG"});
  // Example: "ja_JP.UTF-8" gives "ja" and "zh-Hans" gives "zh". Without a separator the whole
  // value is used, and an unset locale gives "", which counts as narrow.
  std::string language = locale.substr(0, locale.find_first_of("_-.@"));
  for (char& ch : language) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return language == "ja" || language == "zh" || language == "ko";
}

int CodePointWidth(char32_t c, bool ambiguous_wide) {
  auto cp = static_cast<utf8proc_int32_t>(c);
  if (utf8proc_get_property(cp)->category == UTF8PROC_CATEGORY_CN) return 0;
  int w = utf8proc_charwidth(cp);
  // Combining marks of ambiguous width stay at 0.
  if (w == 1 && ambiguous_wide && IsAmbiguous(c)) return 2;
  return w;
}

int DisplayWidth(std::string_view text, bool ambiguous_wide) {
  std::string plain = Decolorize(text);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(plain.data());
  auto left = static_cast<utf8proc_ssize_t>(plain.size());
  int width = 0;
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      ++width;
      n = 1;
    } else {
      width += CodePointWidth(static_cast<char32_t>(cp), ambiguous_wide);
    }
    p += n;
    left -= n;
  }
  return width;
}

int DisplayWidth(std::string_view text) {
  // The environment is read on the first call only; later changes do not alter the result.
  static const bool wide = AmbiguousIsWide(platform::ProcessEnv());
  return DisplayWidth(text, wide);
}

}  // namespace sdk::terminal
