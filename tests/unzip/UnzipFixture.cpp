/*
 * Backs the unzip tests with two helpers: a sorted listing of a folder tree for exact comparison,
 * and a one-call extraction through cUnzip that keeps the progress messages.
 */
#include "tests/unzip/UnzipFixture.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vellumar::test {

std::vector<std::string> TreeOf(const std::string& root) {
    std::vector<std::string> paths;
    std::error_code ec;
    // The error_code form yields an empty list for a missing root instead of throwing.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        std::string relative = it->path().lexically_relative(root).string();
        // Links are not followed, and a link to a folder gets no slash.
        if (it->is_directory() && !it->is_symlink()) {
            relative += "/";
        }
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::int32_t Extract(const std::string& archive, const std::string& target,
                     std::vector<std::string>* messages) {
    cUnzip unzipper;
    unzipper.ZipFile(archive);
    unzipper.UnzipFolder(target);
    unzipper.UseFolderNames(true);
    unzipper.OnProgress = [messages](std::int32_t, const std::string& message) {
        if (messages != nullptr) {
            messages->push_back(message);
        }
    };
    unzipper.Unzip();
    return unzipper.LastResult();
}

}  // namespace vellumar::test
