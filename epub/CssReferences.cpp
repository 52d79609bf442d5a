/*
 * Scans a stylesheet once, left to right, and collects the addresses of url() and @import with
 * escapes decoded. Comments and quoted strings are skipped whole, so a url( inside them is not
 * taken. DecodeEscape is shared by strings, unquoted urls and identifier matching. Each reader
 * moves the shared index past what it consumed.
 */
#include "epub/CssReferences.h"

#include "base/AsciiCase.h"
#include "base/Percent.h"
#include "base/Utf8.h"

namespace vellumar::epub {

namespace {

bool IsCssSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One escape after the backslash at css[i]; moves i past it.
void DecodeEscape(std::string_view css, std::size_t& i, std::string& out) {
    // Up to six hex digits make one code point, and one whitespace character after them ends the
    // escape: "\2f x" gives "/x". Otherwise the next character is taken as it is, and an escaped
    // newline is dropped.
    ++i;
    if (i >= css.size()) {
        return;
    }
    unsigned long code = 0;
    std::size_t digits = 0;
    while (i < css.size() && digits < 6 && percent::HexDigit(css[i]) >= 0) {
        code = code * 16 + static_cast<unsigned long>(percent::HexDigit(css[i]));
        ++i;
        ++digits;
    }
    if (digits > 0) {
        if (i < css.size() && IsCssSpace(css[i])) {
            ++i;
        }
        utf8::Append(out, static_cast<char32_t>(code));
        return;
    }
    if (css[i] != '\n') {
        out += css[i];
    }
    ++i;
}

// A quoted string whose opening quote is at css[i]; moves i past its end.
std::string ReadString(std::string_view css, std::size_t& i) {
    const char quote = css[i++];
    std::string out;
    while (i < css.size() && css[i] != quote) {
        if (css[i] == '\\') {
            DecodeEscape(css, i, out);
        } else {
            out += css[i++];
        }
    }
    // Moves past the closing quote; an unclosed string runs to the end and leaves i one past
    // css.size(), which the callers' i < size checks absorb.
    ++i;
    return out;
}

// The address of url( whose "(" is just before css[i]; moves i past ")".
std::string ReadUrl(std::string_view css, std::size_t& i) {
    while (i < css.size() && IsCssSpace(css[i])) {
        ++i;
    }
    std::string out;
    if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
        out = ReadString(css, i);
    } else {
        while (i < css.size() && css[i] != ')') {
            if (css[i] == '\\') {
                DecodeEscape(css, i, out);
            } else {
                out += css[i++];
            }
        }
    }
    // After a quoted address, anything up to ')' is skipped.
    const std::size_t close = css.find(')', i);
    i = close == std::string_view::npos ? css.size() : close + 1;
    return out;
}

// Matches an identifier at css[i], case-insensitively, escapes decoded.
bool IdentifierAt(std::string_view css, std::size_t i, std::string_view word, std::size_t& end) {
    std::string seen;
    std::size_t j = i;
    // Collects as many decoded characters as the word has, so "\75rl(" matches "url(" and ends
    // just after the '('.
    while (j < css.size() && seen.size() < word.size()) {
        if (css[j] == '\\') {
            DecodeEscape(css, j, seen);
        } else {
            seen += css[j++];
        }
    }
    if (ascii::Lowered(seen) != word) {
        return false;
    }
    end = j;
    return true;
}

}  // namespace

std::vector<std::string> CssReferences(std::string_view css) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        std::size_t end = 0;
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t close = css.find("*/", i + 2);
            i = close == std::string_view::npos ? css.size() : close + 2;
        } else if (c == '"' || c == '\'') {
            ReadString(css, i);
        } else if (c == '@' && IdentifierAt(css, i + 1, "import", end)) {
            i = end;
            while (i < css.size() && IsCssSpace(css[i])) {
                ++i;
            }
            if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
                out.push_back(ReadString(css, i));
            }
        } else if ((c == 'u' || c == 'U' || c == '\\') && IdentifierAt(css, i, "url(", end)) {
            i = end;
            out.push_back(ReadUrl(css, i));
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace vellumar::epub
