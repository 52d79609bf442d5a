/*
 * Builds the LIT copy of a stylesheet in three passes, in this order. First comments are removed.
 * Then Rewrite drops @font-face and @import statements, also inside at-rule blocks up to
 * kMaxNesting deep. Last, WithoutOutsideUrls replaces every url(...) that leaves the book with
 * "none". Both rewriters copy untouched text in spans, using a `copied` index to mark how far the
 * output has caught up.
 */
#include "epub/css/LitStylesheet.h"

#include "base/AsciiCase.h"
#include "book/Links.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub {

namespace {

// At-rule blocks nested deeper than this are copied as they are.
constexpr int kMaxNesting = 8;

// Statements tile the text from `begin` to `end`. Moving `copied` past a dropped statement
// therefore removes it together with the blanks before it.
void Rewrite(std::string_view text, int nesting, std::string& out) {
    std::size_t copied = 0;
    std::size_t at = 0;
    while (const auto statement = css::NextStatement(text, at)) {
        const css::Statement& s = *statement;
        const std::string keyword = css::AtKeyword(s.prelude);
        if (keyword == "font-face" || keyword == "import") {
            out.append(text, copied, s.begin - copied);
            copied = s.end;
        } else if (!keyword.empty() && s.hasBlock && nesting < kMaxNesting) {
            // @media and its kin hold rules of their own, fonts among them.
            out.append(text, copied, s.blockBegin - copied);
            // The recursion rewrites only the block's contents. `copied` then resumes at the
            // block's end, so the closing '}' is copied later with the surrounding text.
            Rewrite(s.block, nesting + 1, out);
            copied = s.blockBegin + s.block.size();
        }
    }
    // This copies whatever follows the last statement, including trailing text that ends in
    // neither ';' nor a block.
    out.append(text, copied);
}

std::string WithoutOutsideUrls(std::string_view text, std::string_view path) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size();) {
        // A bare quoted string is skipped whole as one unit, so only url(...) forms are checked
        // here.
        if (text[i] != '"' && text[i] != '\'') {
            if (auto link = css::ReadLink(text, i)) {
                // data: addresses are kept whatever their case. Targets that book::LinkedFile does
                // not find from `path` are replaced from the start of url through its ')', so the
                // declaration reads "none".
                if (!ascii::StartsWithNoCase(link->target, "data:") &&
                    !book::LinkedFile(path, link->target)) {
                    out.append(text, copied, i - copied);
                    out += "none";
                    copied = link->end;
                }
                i = link->end;
                continue;
            }
        }
        i = css::UnitEnd(text, i);
    }
    out.append(text, copied);
    return out;
}

}  // namespace

std::string StylesheetForLit(std::string_view text, std::string_view path) {
    const std::string clean = css::WithoutComments(text);
    std::string out;
    out.reserve(clean.size());
    Rewrite(clean, 0, out);
    // The url pass runs on Rewrite's output, so links inside dropped @font-face rules are never
    // looked at.
    return WithoutOutsideUrls(out, path);
}

}  // namespace vellumar::epub
