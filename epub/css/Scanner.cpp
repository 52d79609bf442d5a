#include "epub/css/Scanner.h"

#include <algorithm>

#include "base/AsciiCase.h"

namespace vellumar::epub::css {

namespace {

bool IsQuote(char c) {
    return c == '"' || c == '\'';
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
    if (c == '\\') {
        return std::min(i + 2, text.size());
    }
    if (!IsQuote(c)) {
        return i + 1;
    }
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '\\') {
            ++j;
        } else if (text[j] == c) {
            return j + 1;
        } else if (text[j] == '\n') {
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
    for (std::size_t i = from; i < text.size(); i = UnitEnd(text, i)) {
        const char c = text[i];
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
    s.prelude = Trimmed(css.substr(at, stop - at));
    if (css[stop] == ';') {
        s.end = stop + 1;
    } else {
        s.hasBlock = true;
        s.blockBegin = stop + 1;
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
    while (end < prelude.size() && !IsSpace(prelude[end]) && prelude[end] != '(' &&
           !IsQuote(prelude[end])) {
        ++end;
    }
    return ascii::Lowered(prelude.substr(1, end - 1));
}

std::optional<Link> ReadLink(std::string_view text, std::size_t i) {
    if (i < text.size() && IsQuote(text[i])) {
        const std::size_t end = UnitEnd(text, i);
        const bool closed = end - i >= 2 && text[end - 1] == text[i];
        return Link{std::string(text.substr(i + 1, end - i - (closed ? 2 : 1))), end};
    }
    if (!ascii::StartsWithNoCase(text.substr(i), "url(")) {
        return std::nullopt;
    }
    std::size_t j = i + 4;
    while (j < text.size() && IsSpace(text[j])) {
        ++j;
    }
    const std::size_t close = FindTop(text, ")", j);
    const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
    std::string_view inside =
        Trimmed(text.substr(j, (close == std::string_view::npos ? text.size() : close) - j));
    if (!inside.empty() && IsQuote(inside.front())) {
        const std::size_t stringEnd = UnitEnd(inside, 0);
        const bool closed = stringEnd >= 2 && inside[stringEnd - 1] == inside.front();
        inside = inside.substr(1, stringEnd - (closed ? 2 : 1));
    }
    return Link{std::string(inside), end};
}

std::vector<std::string> Urls(std::string_view css) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < css.size()) {
        if ((css[i] == 'u' || css[i] == 'U') && !AfterNameChar(css, i)) {
            if (auto link = ReadLink(css, i)) {
                out.push_back(std::move(link->target));
                i = link->end;
                continue;
            }
        }
        i = UnitEnd(css, i);
    }
    return out;
}

}  // namespace vellumar::epub::css
