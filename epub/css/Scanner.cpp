/*
 * A shared CSS lexer. UnitEnd is the single step that decides what one string, escape, unquoted
 * url(...) or character spans. WithoutComments, FindTop, NextStatement, ReadLink and References
 * all advance by it, so they agree on what lies inside a string. Escapes are decoded by DecodeUnit
 * in CSS fashion: up to six hex digits, one blank after them swallowed, and an escaped line break
 * dropped. NextStatement relies on FindTop's bracket depth to find the matching '}' of a block.
 */
#include "epub/css/Scanner.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "base/Percent.h"
#include "base/Utf8.h"

namespace vellumar::epub::css {

namespace {

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Appends the character or escape at `i`, decoded, to `out`; returns the
// index just past it.
std::size_t DecodeUnit(std::string_view text, std::size_t i, std::string& out) {
    if (text[i] != '\\') {
        out += text[i];
        return i + 1;
    }
    ++i;
    if (i >= text.size()) {
        return i;
    }
    char32_t code = 0;
    std::size_t digits = 0;
    // Up to six hex digits are read. "\2f x" reads 0x2F, swallows the blank, appends "/" and
    // returns the index of 'x'.
    while (i < text.size() && digits < 6 && percent::HexDigit(text[i]) >= 0) {
        code = code * 16 + static_cast<char32_t>(percent::HexDigit(text[i]));
        ++i;
        ++digits;
    }
    if (digits > 0) {
        if (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        utf8::Append(out, code);
        return i;
    }
    // A backslash before a line break appends nothing. Any other escaped character stands for
    // itself, so "\;" appends ";".
    if (text[i] != '\n') {
        out += text[i];
    }
    return i + 1;
}

// Whether the name at `i`, escapes decoded and case ignored, starts with
// `word`; `end` is then the index just past it.
bool WordAt(std::string_view text, std::size_t i, std::string_view word, std::size_t& end) {
    // Units are decoded until there are as many bytes as `word` has. For example "\75rl(" decodes
    // to "url(".
    std::string seen;
    while (i < text.size() && seen.size() < word.size()) {
        i = DecodeUnit(text, i, seen);
    }
    if (ascii::Lowered(seen) != word) {
        return false;
    }
    end = i;
    return true;
}

// Whether the character before `i` could end a name, so that "url(" at `i`
// is part of a longer function name such as "my-url(".
bool AfterNameChar(std::string_view text, std::size_t i) {
    if (i == 0) {
        return false;
    }
    const char c = text[i - 1];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether "url(" starts at `i` as a name of its own (any case, escapes
// decoded); `open` is then the index just past its '('.
bool UrlAt(std::string_view text, std::size_t i, std::size_t& open) {
    const char c = text[i];
    // "url(" may also begin with an escape, and then the slower decoding path checks it.
    if ((c != 'u' && c != 'U' && c != '\\') || AfterNameChar(text, i)) {
        return false;
    }
    const std::string_view head = text.substr(i, 4);
    // The byte-wise test below is only safe when no escape lies within the first four characters.
    if (head.find('\\') != std::string_view::npos) {
        return WordAt(text, i, "url(", open);
    }
    // ORing with 0x20 lowercases ASCII letters, so "URL(" and "uRl(" pass. The '(' must be
    // literal.
    if (head.size() < 4 || (head[1] | 0x20) != 'r' || (head[2] | 0x20) != 'l' || head[3] != '(') {
        return false;
    }
    open = i + 4;
    return true;
}

// The end of an address written without quotes that starts at `i`, inside
// url(...): just past its ')'. Everything before it is the address, "/*" and
// ';' and '{' included, as CSS reads it.
std::size_t UnquotedUrlEnd(std::string_view text, std::size_t i) {
    // A backslash skips the next character, so "\)" does not close the address. With no ')' the
    // address runs to the end.
    for (; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == ')') {
            return i + 1;
        }
    }
    return text.size();
}

std::size_t SkipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    return i;
}

}  // namespace

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t UnitEnd(std::string_view text, std::size_t i) {
    const char c = text[i];
    // An unquoted url(...) is one unit up to its ')', so quotes and braces inside it count for
    // nothing. For a quoted url, this falls through and 'u' is one character, and the string
    // becomes its own unit later.
    if (std::size_t open = 0; UrlAt(text, i, open)) {
        const std::size_t j = SkipSpaces(text, open);
        if (j >= text.size() || !IsQuote(text[j])) {
            return UnquotedUrlEnd(text, j);
        }
    }
    // An escape is two characters, clamped at the end of the text.
    if (c == '\\') {
        return std::min(i + 2, text.size());
    }
    if (!IsQuote(c)) {
        return i + 1;
    }
    // A backslash skips the next character, so an escaped quote does not close the string.
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '\\') {
            ++j;
        } else if (text[j] == c) {
            return j + 1;
        } else if (text[j] == '\n') {
            // The line break itself is not part of the string. The next unit starts at it.
            return j;  // an unclosed string ends with its line
        }
    }
    return text.size();
}

std::string WithoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t close = css.find("*/", i + 2);
            // An unclosed comment drops everything after it.
            if (close == std::string_view::npos) {
                break;
            }
            out += ' ';
            i = close + 2;
            continue;
        }
        const std::size_t end = UnitEnd(css, i);
        out.append(css, i, end - i);
        i = end;
    }
    return out;
}

std::size_t FindTop(std::string_view text, std::string_view chars, std::size_t from) {
    std::size_t depth = 0;
    // The loop advances by units, so brackets inside strings are not counted. All three bracket
    // kinds share one depth, and a closer at depth 0 is ignored.
    for (std::size_t i = from; i < text.size(); i = UnitEnd(text, i)) {
        const char c = text[i];
        // The wanted characters are tested before the depth changes, so a '{' being searched for
        // is found at depth 0.
        if (depth == 0 && chars.find(c) != std::string_view::npos) {
            return i;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

std::optional<Statement> NextStatement(std::string_view css, std::size_t& at) {
    const std::size_t stop = at < css.size() ? FindTop(css, "{;", at) : std::string_view::npos;
    if (stop == std::string_view::npos) {
        at = css.size();
        return std::nullopt;
    }
    Statement s;
    s.begin = at;
    // `at` includes the blanks after the previous statement, which is why the prelude is trimmed.
    s.prelude = Trimmed(css.substr(at, stop - at));
    if (css[stop] == ';') {
        s.end = stop + 1;
    } else {
        s.hasBlock = true;
        s.blockBegin = stop + 1;
        // The search starts after '{' at depth 0, so nested blocks such as those inside @media are
        // passed over. An unclosed block runs to the end.
        const std::size_t close = FindTop(css, "}", stop + 1);
        const std::size_t blockEnd = close == std::string_view::npos ? css.size() : close;
        s.block = css.substr(stop + 1, blockEnd - stop - 1);
        s.end = close == std::string_view::npos ? css.size() : close + 1;
    }
    at = s.end;
    return s;
}

std::string AtKeyword(std::string_view prelude) {
    if (prelude.empty() || prelude.front() != '@') {
        return {};
    }
    std::size_t end = 1;
    // The name stops at a blank, '(' or quote, so "@media(min-width:1px)" gives "media".
    while (end < prelude.size() && !IsSpace(prelude[end]) && prelude[end] != '(' &&
           !IsQuote(prelude[end])) {
        ++end;
    }
    return ascii::Lowered(prelude.substr(1, end - 1));
}

std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        i = DecodeUnit(text, i, out);
    }
    return out;
}

std::optional<Link> ReadLink(std::string_view text, std::size_t i) {
    if (i < text.size() && IsQuote(text[i])) {
        const std::size_t end = UnitEnd(text, i);
        // For an unclosed string only the opening quote is removed from the target.
        const bool closed = end - i >= 2 && text[end - 1] == text[i];
        return Link{Unescaped(text.substr(i + 1, end - i - (closed ? 2 : 1))), end};
    }
    std::size_t open = 0;
    if (i >= text.size() || !UrlAt(text, i, open)) {
        return std::nullopt;
    }
    const std::size_t j = SkipSpaces(text, open);
    if (j < text.size() && IsQuote(text[j])) {
        auto link = ReadLink(text, j);
        // For url("x") the target comes from the string, and the end moves past the next top-level
        // ')'. A missing ')' takes the end of the text.
        const std::size_t close = FindTop(text, ")", link->end);
        link->end = close == std::string_view::npos ? text.size() : close + 1;
        return link;
    }
    const std::size_t end = UnquotedUrlEnd(text, j);
    const bool closed = end > j && text[end - 1] == ')';
    // Blanks inside "url( a.png )" are trimmed before the target is decoded.
    return Link{Unescaped(Trimmed(text.substr(j, end - j - (closed ? 1 : 0)))), end};
}

std::vector<std::string> References(std::string_view css) {
    const std::string clean = WithoutComments(css);
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < clean.size()) {
        const char c = clean[i];
        std::size_t end = 0;
        // Only the quoted form is read here. After "import", `i` moves on, and a following
        // url(...) is read by the generic branch on the next pass.
        if (c == '@' && WordAt(clean, i + 1, "import", end)) {
            end = SkipSpaces(clean, end);
            if (end < clean.size() && IsQuote(clean[end])) {
                auto link = ReadLink(clean, end);
                out.push_back(std::move(link->target));
                end = link->end;
            }
            i = end;
            continue;
        }
        // A bare string is skipped as one unit and is not an address.
        if (!IsQuote(c)) {
            if (auto link = ReadLink(clean, i)) {
                out.push_back(std::move(link->target));
                i = link->end;
                continue;
            }
        }
        i = UnitEnd(clean, i);
    }
    return out;
}

}  // namespace vellumar::epub::css
