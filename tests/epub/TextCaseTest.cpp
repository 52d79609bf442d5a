#include <gtest/gtest.h>

#include "epub/TextCase.h"

namespace vellumar::epub {
namespace {

struct Case {
    const char* text;
    TextTransform transform;
    bool afterLetter;  // before the run
    const char* expected;
    bool afterLetterThen;  // after the run
};

TEST(TextCaseTest, TransformsRunsInEveryScript) {
    using T = TextTransform;
    const Case cases[] = {
        {"loud words", T::Uppercase, false, "LOUD WORDS", false},
        // Full mappings: one letter may become two.
        {"straße café", T::Uppercase, false, "STRASSE CAFÉ", false},
        {"αβγ ёж", T::Uppercase, false, "ΑΒΓ ЁЖ", false},
        {"ΣΟΦΊΑ Ünter", T::Lowercase, false, "σοφία ünter", false},
        {"the reader's ǆungla élan", T::Capitalize, false, "The Reader's ǅungla Élan", true},
        // A run that starts inside a word leaves its first letter alone.
        {"rest of it", T::Capitalize, true, "rest Of It", true},
        {"ends with space ", T::Capitalize, false, "Ends With Space ", false},
        {"2nd place", T::Capitalize, false, "2nd Place", true},
        {"日本語", T::Uppercase, false, "日本語", false},
        {"", T::Uppercase, false, "", false},
        {"as it is", T::None, false, "as it is", false},
    };
    for (const Case& c : cases) {
        bool afterLetter = c.afterLetter;
        EXPECT_EQ(Transformed(c.text, c.transform, afterLetter), c.expected) << c.text;
        if (c.transform == T::Capitalize) {
            EXPECT_EQ(afterLetter, c.afterLetterThen) << c.text;
        }
    }
}

TEST(TextCaseTest, BrokenUtf8IsKeptAndLongGrowthFits) {
    bool afterLetter = false;
    // Bytes that are not UTF-8 survive every transform.
    const std::string broken =
        "a\xff\xfe"
        "b";
    EXPECT_NE(Transformed(broken, TextTransform::Uppercase, afterLetter).find("\xff\xfe"),
              std::string::npos);
    EXPECT_EQ(Transformed(broken, TextTransform::Capitalize, afterLetter),
              "A\xff\xfe"
              "B");

    // Each "ΐ" (two bytes) becomes three letters (six bytes) in upper case.
    std::string many;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        many += "ΐ";
        expected += "\u0399\u0308\u0301";
    }
    EXPECT_EQ(Transformed(many, TextTransform::Uppercase, afterLetter), expected);
}

// The runs as one string, small ones in brackets.
std::string Shown(const std::vector<CaseRun>& runs) {
    std::string out;
    for (const CaseRun& run : runs) {
        out += run.small ? "[" + run.text + "]" : run.text;
    }
    return out;
}

TEST(TextCaseTest, SmallCapitalsAreCapitalsSetSmaller) {
    struct SmallCase {
        const char* text;
        SmallCaps caps;
        const char* shown;
    };
    const SmallCase cases[] = {
        // Space between two small runs joins them; next to a large letter or
        // a sign it stays large.
        {"Anna Lind, of the Sea", SmallCaps::LowerCase, "A[NNA] L[IND], [OF THE] S[EA]"},
        {" two words ", SmallCaps::LowerCase, " [TWO WORDS] "},
        {"straße 1900", SmallCaps::LowerCase, "[STRASSE] 1900"},
        {"ÉLAN élan", SmallCaps::LowerCase, "ÉLAN [ÉLAN]"},
        {"Anna Lind", SmallCaps::AllLetters, "[ANNA LIND]"},
        {"日本語 ok", SmallCaps::LowerCase, "日本語 [OK]"},
        {"as it is", SmallCaps::None, "as it is"},
        {"", SmallCaps::LowerCase, ""},
    };
    for (const SmallCase& c : cases) {
        EXPECT_EQ(Shown(SmallCapitalRuns(c.text, c.caps)), c.shown) << c.text;
    }
    // Bytes that are not UTF-8 stay, large.
    EXPECT_EQ(Shown(SmallCapitalRuns("a\xff", SmallCaps::LowerCase)), "[A]\xff");
}

}  // namespace
}  // namespace vellumar::epub
