/*
 * Quotes names for messages so that no byte of them can act on a terminal, and measures UTF-8
 * characters for that check. Shown walks the name one character at a time, asking Utf8Length how
 * many bytes a valid character takes. The locale, read once, decides whether such characters are
 * kept or every byte above 0x7f is escaped.
 */
#include "common/shown_name.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace {

// Whether the terminal takes UTF-8, by the environment's locale; read without changing the
// program's own. Windows consoles do not act on bytes above 0x7f either way, and a web page's
// text is UTF-8.
bool Utf8Locale() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  return true;
#else
  // Computed once per process; a locale that cannot be created counts as not UTF-8.
  static const bool utf8 = [] {
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    const bool is_utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    ::freelocale(locale);
    return is_utf8;
  }();
  return utf8;
#endif
}

}  // namespace

std::string Shown(std::string_view name) {
  std::string shown = "'";
  const bool utf8 = Utf8Locale();
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name[0]);
    std::size_t take = 1;
    if (c == '\'' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else if (c >= 0x80 && utf8 && (take = Utf8Length(name)) > 0 &&
               !(c == 0xc2 && static_cast<unsigned char>(name[1]) < 0xa0)) {  // U+0080-U+009F: C1 controls
      shown.append(name.substr(0, take));
    } else {
      // Utf8Length may have set take to 0, so it is reset and only the lead byte is escaped: 0xc3
      // 0x28 gives \xc3 and then "(".
      take = 1;
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    }
    name.remove_prefix(take);
  }
  return shown + "'";
}

std::size_t Utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // Continuation bytes and the overlong leads 0xc0 and 0xc1 give 0, and so does 0xf5 or above;
  // 0xe2, for example, gives 3.
  const std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (length == 0 || s.size() < length) return 0;
  // 0x7f >> length keeps the lead's payload bits: E2 82 AC gives 0x2, then 0x82, then 0x20ac.
  char32_t value = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3f);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below 0x800, the least value that needs three bytes, so it is refused
  // as overlong.
  if (value < kShortest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return length;
}
