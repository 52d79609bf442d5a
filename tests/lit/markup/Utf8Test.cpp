#include "lit/markup/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumar::lit {
namespace {

struct CleanCase {
    std::string text;
    std::string kept;       // AppendCleanUtf8
    std::string collapsed;  // AppendCleanCollapsedUtf8
    std::size_t characters;
};

// Long inputs on purpose: the cleaner copies eight plain bytes at a time, so
// each special byte is tried at the start, the middle and the end of such a
// run.
TEST(CleanUtf8, KeepsOrCollapsesWhiteSpaceAndReplacesBadBytes) {
    const std::vector<CleanCase> cases = {
        {"plain words of text here", "plain words of text here", "plain words of text here", 24},
        {"a  b\t\tc\r\nd\ve", "a  b\t\tc\r\nd\ve", "a b c d e", 12},
        {"abcdefg \n hijklmno", "abcdefg \n hijklmno", "abcdefg hijklmno", 18},
        {"abcdefgh        ijk", "abcdefgh        ijk", "abcdefgh ijk", 19},
        {"form\ffeed stays", "form\ffeed stays", "form\ffeed stays", 15},
        // a NUL is dropped after collapsing: the spaces around it stay two
        {std::string("one \0 two", 9), "one  two", "one  two", 8},
        {"caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9",
         "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9",
         "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9", 17},
        {"12345678\xFF"
         "abcdefgh",
         "12345678\xEF\xBF\xBD"
         "abcdefgh",
         "12345678\xEF\xBF\xBD"
         "abcdefgh",
         17},
        {"overlong \xC0\xAF and cut \xE2\x82",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD and cut \xEF\xBF\xBD\xEF\xBF\xBD",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD and cut \xEF\xBF\xBD\xEF\xBF\xBD", 22},
        {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate", 13},
        {"   ", "   ", " ", 3},
        {"", "", "", 0},
    };
    for (const CleanCase& c : cases) {
        std::size_t characters = 99;
        std::string kept = "<";
        AppendCleanUtf8(kept, c.text, &characters);
        EXPECT_EQ(kept, "<" + c.kept) << c.text;
        EXPECT_EQ(characters, c.characters) << c.text;
        std::string collapsed = "<";
        AppendCleanCollapsedUtf8(collapsed, c.text);
        EXPECT_EQ(collapsed, "<" + c.collapsed) << c.text;
    }
}

// The two-step rule written plainly: ASCII white space (form feed aside)
// collapsed, then NUL dropped and each byte that starts no valid sequence
// replaced by U+FFFD.
std::string CollapsedThenCleaned(const std::string& text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
    };
    std::string collapsed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSpace(text[i])) {
            collapsed += text[i];
        } else if (i == 0 || !isSpace(text[i - 1])) {
            collapsed += ' ';
        }
    }
    std::string out;
    for (std::size_t i = 0; i < collapsed.size();) {
        const auto b = static_cast<unsigned char>(collapsed[i]);
        // The alphabet below has one lead byte (0xC3) and one continuation (0xA9).
        const bool pair = b == 0xC3 && i + 1 < collapsed.size() &&
                          static_cast<unsigned char>(collapsed[i + 1]) == 0xA9;
        if (b >= 0x80 && !pair) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (pair) {
            out += collapsed.substr(i, 2);
            i += 2;
        } else {
            if (b != 0) {
                out += collapsed[i];
            }
            ++i;
        }
    }
    return out;
}

// Every string of up to five bytes over an alphabet of the bytes that matter
// (space, other white space, form feed, NUL, a letter, a two-byte letter's
// halves, a bad byte), twice around a word and after leads that put it at
// different places in the eight-byte steps: against the plain rule above.
TEST(CleanUtf8, CollapsingMatchesThePlainRuleOnEveryShortMix) {
    const std::string alphabet(" \t\n\f\0a\xC3\xA9\xFF", 9);
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : texts) {
            if (static_cast<int>(t.size()) == length - 1) {
                for (char c : alphabet) {
                    longer.push_back(t + c);
                }
            }
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    int checked = 0;
    for (const std::string& middle : texts) {
        for (const std::string& lead :
             {std::string(), std::string("abc d"), std::string("abcdefg")}) {
            const std::string text = lead + middle + "xy z" + middle;
            std::string out;
            AppendCleanCollapsedUtf8(out, text);
            ASSERT_EQ(out, CollapsedThenCleaned(text))
                << "input " << ::testing::PrintToString(text);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100000);
}

}  // namespace
}  // namespace vellumar::lit
