/*
 * Checks AddFolder::BrowseForFolder against a scripted dialog. Each case queues one answer and
 * checks that exactly one browse was asked, with the fixed title and "/srv/last" as its start
 * text. It also checks that the answer comes back with trailing separators removed, the root
 * excepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/FolderPicker.h"
#include "tests/support/ScriptedDialogs.h"

namespace vellumar {
namespace {

TEST(FolderPicker, PassesTitleAndStartFolderAndNormalisesTheAnswer) {
    // An empty answer is a cancelled browse and stays empty. "//" reduces to the root, and long or
    // non-ASCII names pass unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},  // cancelled
        {"/", "/"},
        {"//", "/"},
        {"/home/ann/Books", "/home/ann/Books"},
        {"/home/ann/Books/", "/home/ann/Books"},
        {"/media/Bücher mit Leerzeichen", "/media/Bücher mit Leerzeichen"},
        {"/" + std::string(258, 'x'), "/" + std::string(258, 'x')},
    };
    for (const auto& [answer, expected] : cases) {
        test::ScriptedDialogs dialog;
        dialog.folders.push_back(answer);
        // Any question the script has no answer for becomes a test failure that carries the
        // question asked.
        dialog.onUnscripted = [](const std::string& asked) { ADD_FAILURE() << asked; };
        EXPECT_EQ(
            AddFolder::BrowseForFolder(dialog, std::string(AddFolder::kBrowseTitle), "/srv/last"),
            expected)
            << answer;
        ASSERT_EQ(dialog.browses.size(), 1u);
        EXPECT_EQ(dialog.browses[0].title, "Please select folder:");
        EXPECT_EQ(dialog.browses[0].text, "/srv/last");
    }
}

}  // namespace
}  // namespace vellumar
