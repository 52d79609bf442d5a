#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Text measured the way a terminal shows it: in columns, not bytes or code
// points, so that wide characters (CJK names, most emoji) count twice and
// combining marks not at all.
namespace vellumar::cli::terminal {

// The columns `text` (UTF-8) takes. A byte that is not valid UTF-8 and a
// control character each take one column (shown as a replacement).
std::size_t Columns(std::string_view text);

// `text` cut to at most `width` columns, never inside a character, with
// control characters and bytes that are not valid UTF-8 shown as "?".
std::string Fit(std::string_view text, std::size_t width);

// Whether `stream` is a terminal that can redraw a line in place: a terminal
// whose TERM is set and is not "dumb".
bool CanRedraw(std::FILE* stream);

// The width of the terminal behind `stream`; 80 when it does not say.
std::size_t Width(std::FILE* stream);

}  // namespace vellumar::cli::terminal
