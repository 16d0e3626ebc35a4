// A name (a file, a display, a folder) as the programs' messages show it.
#pragma once

#include <string>
#include <string_view>

// The name in single quotes, as text that can do nothing to a terminal: every control character
// (C0, DEL, and C1, also written in UTF-8) and every byte that is not valid UTF-8 becomes \xNN,
// one escape per byte; a quote or backslash in the name becomes \' or \\. Where the locale's
// character set is not UTF-8, every byte above 0x7f is escaped too. 'tune.wav', '', 'a\x1b[2J'.
std::string Shown(std::string_view name);

// The length of the valid UTF-8 character at the start of s (1 for one below 0x80), or 0 where
// none starts there: a stray or missing continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, or s empty.
std::size_t Utf8Length(std::string_view s);
