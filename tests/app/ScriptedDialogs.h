#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "filelist/Dialogs.h"

namespace vellumar::test {

// Answers the window's dialogs from a script and records what was asked; an
// unscripted dialog fails the test, so no test ever waits on a real one.
class ScriptedDialogs final : public IDialogs {
  public:
    struct FolderRequest {
        std::string title;
        std::string startFolder;
    };

    void QueueFolder(std::string answer) { m_folders.push_back(std::move(answer)); }

    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
        folderRequests.push_back({title, startFolder});
        if (m_folders.empty()) {
            ADD_FAILURE() << "unscripted folder dialog";
            return "";
        }
        std::string answer = std::move(m_folders.front());
        m_folders.pop_front();
        return answer;
    }
    std::vector<std::string> OpenFileNames(const std::string&, const std::string&) override {
        ADD_FAILURE() << "unscripted file dialog";
        return {};
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        ADD_FAILURE() << "unscripted input box";
        return std::nullopt;
    }

    std::vector<FolderRequest> folderRequests;

  private:
    std::deque<std::string> m_folders;
};

}  // namespace vellumar::test
