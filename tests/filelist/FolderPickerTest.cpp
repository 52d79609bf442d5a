#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/FolderPicker.h"

namespace vellumar {
namespace {

// Answers the folder chooser with a scripted path and records the request.
class ScriptedFolderDialog final : public IDialogs {
  public:
    explicit ScriptedFolderDialog(std::string answer) : m_answer(std::move(answer)) {}
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
        askedTitle = title;
        askedStart = startFolder;
        return m_answer;
    }
    std::vector<std::string> OpenFileNames(const std::string&, const std::string&) override {
        ADD_FAILURE() << "the folder picker opened a file dialog";
        return {};
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        ADD_FAILURE() << "the folder picker asked a question";
        return std::nullopt;
    }
    std::string askedTitle;
    std::string askedStart;

  private:
    std::string m_answer;
};

TEST(FolderPicker, PassesTitleAndStartFolderAndNormalisesTheAnswer) {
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
        ScriptedFolderDialog dialog(answer);
        EXPECT_EQ(
            AddFolder::BrowseForFolder(dialog, std::string(AddFolder::kBrowseTitle), "/srv/last"),
            expected)
            << answer;
        EXPECT_EQ(dialog.askedTitle, "Please select folder:");
        EXPECT_EQ(dialog.askedStart, "/srv/last");
    }
}

}  // namespace
}  // namespace vellumar
