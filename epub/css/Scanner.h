#pragma once
// The one reading of CSS text that all the style code shares: what is a
// comment, a quoted string, an escape or a bracket, so that a ';', ',', '{'
// or "url(" inside a string never passes for structure. Everything here
// works on views of the caller's text and copies nothing but comments out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumar::epub::css {

bool IsSpace(char c);
std::string_view Trimmed(std::string_view text);

// The text with every comment replaced by one blank; "/*" inside a string is
// text. An unclosed comment runs to the end, as CSS reads it.
std::string WithoutComments(std::string_view css);

// The index just past the unit that starts at `i`: a quoted string (to its
// closing quote, or to the end of its line when it is not closed), an
// address in url(...) without quotes (to its ')', whatever it holds), an
// escape (the backslash and the character after it), or one character.
std::size_t UnitEnd(std::string_view text, std::size_t i);

// The first index at or after `from` that holds one of `chars` outside
// strings and outside the (), [] and {} opened after `from`; npos when there
// is none.
std::size_t FindTop(std::string_view text, std::string_view chars, std::size_t from = 0);

// Calls `part` with each piece of `text` between the `separator`s that
// stand at the top level, in order, until it returns false. Pieces are
// handed out one by one, so that a list of millions costs no list.
template <typename Part>
void ForEachPart(std::string_view text, char separator, Part&& part) {
    const std::string_view separators(&separator, 1);
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t at = FindTop(text, separators, start);
        at = at == std::string_view::npos ? text.size() : at;
        if (!part(text.substr(start, at - start))) {
            return;
        }
        start = at + 1;
    }
}

// One statement at the top level of a stylesheet or of an at-rule's block:
// a rule ("p, .x { ... }"), an at-rule with a block ("@media print { ... }")
// or one ended by ';' ("@import url(a.css);").
struct Statement {
    std::string_view prelude;  // trimmed
    std::string_view block;    // between the braces
    bool hasBlock = false;
    // The span from the end of the statement before (blanks included) to
    // just past this one's '}' or ';', so that the spans tile the text.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t blockBegin = 0;  // index of the block's first character
};

// The statement of `css` (comments removed) that starts at `at`, with `at`
// moved past it; nullopt at the end. Text after the last statement that ends
// neither in a block nor in ';' is no statement.
std::optional<Statement> NextStatement(std::string_view css, std::size_t& at);

// The at-rule's name in lower case ("media" for "@media print"); "" when the
// prelude is not an at-rule.
std::string AtKeyword(std::string_view prelude);

// The text with CSS escapes decoded as a browser decodes them: "\2f " is
// "/", "\;" is ";", an escaped line break is nothing.
std::string Unescaped(std::string_view text);

// A link as CSS writes it at `i`: url(...) with or without quotes, or a
// quoted string. The target with escapes decoded, and the index just past it.
struct Link {
    std::string target;
    std::size_t end = 0;
};
std::optional<Link> ReadLink(std::string_view text, std::size_t i);

// Every address `css` names, in order: the targets of url(...) (also when
// "url" itself is written with escapes) and of @import "...", escapes
// decoded, so that what is checked is what a reader would load. Comments
// are skipped; strings are no addresses unless @import names one.
std::vector<std::string> References(std::string_view css);

}  // namespace vellumar::epub::css
