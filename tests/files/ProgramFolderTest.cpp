/*
 * Tests CompanionFolderOf. The program folder joined with the relative path is taken when that
 * names an existing folder; otherwise the program folder itself is the answer.
 */
#include "files/ProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

TEST(ProgramFolder, CompanionsAreFoundInstalledAndInTheBuildTree) {
    test::TempDir root;
    const std::string installed = root.MakeDir("usr/bin");
    root.MakeDir("usr/share/vellumar");
    const std::string elsewhere = root.MakeDir("opt/vellumar/bin");
    const std::string buildTree = root.MakeDir("build/bin");
    // A file at the relative path does not count as the data folder, so "odd" answers with its own
    // folder.
    root.WriteFile("odd/share/vellumar");  // a file, not the data folder
    const std::string odd = root.MakeDir("odd/bin");
    struct Case {
        std::string program;
        std::string relative;
        std::string companions;
    };
    // Trailing separators on either argument do not change the answer. An empty relative path
    // gives the program folder.
    const std::vector<Case> cases = {
        {installed, "../share/vellumar", root / "usr/share/vellumar"},
        {installed + "/", "../share/vellumar/", root / "usr/share/vellumar"},
        {elsewhere, "../share/vellumar", elsewhere},  // no data folder there
        {buildTree, "../share/vellumar", buildTree},
        {odd, "../share/vellumar", odd},
        {installed, "", installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " + " + c.relative);
        EXPECT_EQ(CompanionFolderOf(c.program, c.relative), c.companions);
    }
}

}  // namespace
}  // namespace vellumar
