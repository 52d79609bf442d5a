/*
 * Tests the path-string routines of vellumar::Main that take the separator as an argument. They
 * cover file-name and folder parts, extension removal, separator collapsing, and joining and
 * collapsing native paths. Cases with backslashes go through CheckBothSeparators, so each routine
 * is shown to treat only the given character as separator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "files/Main.h"

namespace vellumar::Main {
namespace {

// The examples are written with "\"; each runs as written and once more with
// every "\" turned into "/", the separator of this platform.
std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

struct PathCase {
    const char* input;
    const char* expected;
};

// The routine takes the text and the separator. The expected value is converted the same way as
// the input, so one table serves both runs.
void CheckBothSeparators(const std::vector<PathCase>& cases,
                         std::string (*routine)(std::string_view, char)) {
    for (const auto& c : cases) {
        EXPECT_EQ(routine(c.input, '\\'), c.expected) << c.input;
        EXPECT_EQ(routine(Slashed(c.input), '/'), Slashed(c.expected)) << Slashed(c.input);
    }
}

TEST(MainPaths, FileNamePart) {
    CheckBothSeparators(
        {{R"(C:\Books\a.epub)", "a.epub"}, {"a.epub", "a.epub"}, {R"(C:\Books\)", ""}},
        &FileNamePart);
    EXPECT_EQ(FileNamePart("/home/u/My Book.epub"), "My Book.epub");
    // The other separator is an ordinary character.
    EXPECT_EQ(FileNamePart(R"(C:\Books\a.epub)", '/'), R"(C:\Books\a.epub)");
}

TEST(MainPaths, FolderPart) {
    // The folder part keeps its trailing separator; a bare name has an empty folder part.
    CheckBothSeparators({{R"(C:\Books\a.epub)", R"(C:\Books\)"}, {"a.epub", ""}}, &FolderPart);
}

TEST(MainPaths, StripExtension) {
    // Only the last dot counts. A name that is all extension (".epub") is kept whole, and a
    // trailing dot is removed.
    const std::vector<PathCase> cases = {{"book.epub", "book"},      {"a.b.epub", "a.b"},
                                         {"book", "book"},           {".epub", ".epub"},
                                         {"book.", "book"},          {"", ""},
                                         {"My.Book.epub", "My.Book"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StripExtension(c.input), c.expected) << c.input;
    }
}

TEST(MainPaths, CollapseBackslashes) {
    // From the cases: a doubled separator inside becomes one, and runs of three or four become
    // two. A result that starts with a separator starts with exactly two, so "\x\y" gains one and
    // "\\\\" loses two.
    CheckBothSeparators({{R"(C:\Books\\a.lit)", R"(C:\Books\a.lit)"},
                         {R"(C:\Books\a.lit)", R"(C:\Books\a.lit)"},
                         {R"(a\\\b)", R"(a\\b)"},
                         {R"(a\\\\b)", R"(a\\b)"},
                         {R"(\\server\share\\x.lit)", R"(\\server\share\x.lit)"},
                         {R"(\x\y)", R"(\\x\y)"},
                         {R"(\\\\)", R"(\\)"},
                         {R"(\)", R"(\\)"},
                         {"", ""}},
                        &CollapseBackslashes);
    // The native default is "/".
    EXPECT_EQ(CollapseBackslashes("/home/u/out//book.lit"), "//home/u/out/book.lit");
    // A relative path gets no leading pair.
    EXPECT_EQ(CollapseBackslashes("out//book.lit"), "out/book.lit");
}

TEST(MainPaths, NativeJoinAndCollapseKeepASingleLeadingSeparator) {
    // An empty folder gives "/book.lit". A leading "//" is kept, "///" shrinks to "//", and a
    // trailing "out//" keeps its doubled separator.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"/home/u/out/", "book.lit", "/home/u/out/book.lit"},
        {"/home/u/out", "book.lit", "/home/u/out/book.lit"},
        {"/", "book.lit", "/book.lit"},
        {"", "book.lit", "/book.lit"},
        {"//server/share", "book.lit", "//server/share/book.lit"},
        {"///x", "book.lit", "//x/book.lit"},
        {"out//", "book.lit", "out//book.lit"},
        {"relative", "a.epub", "relative/a.epub"},
    };
    for (const auto& [folder, name, expected] : cases) {
        EXPECT_EQ(JoinPath(folder, name), expected) << folder << " + " << name;
    }
    // Inner doubled separators become one, while a leading "//" stays.
    for (const auto& [path, expected] :
         std::vector<std::pair<const char*, const char*>>{{"/home/u//a.epub", "/home/u/a.epub"},
                                                          {"/a.epub", "/a.epub"},
                                                          {"//server//a.epub", "//server/a.epub"},
                                                          {"relative//a.epub", "relative/a.epub"},
                                                          {"", ""}}) {
        EXPECT_EQ(CollapsePath(path), expected) << path;
    }
    EXPECT_EQ(JoinPath(R"(C:\Out\)", "book.lit", '\\'), R"(C:\Out\book.lit)");
}

}  // namespace
}  // namespace vellumar::Main
