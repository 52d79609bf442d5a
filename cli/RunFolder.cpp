#include "cli/RunFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <vector>

#include "base/RuntimeError.h"
#include "convert/TempFolder.h"
#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar::cli {

RunFolder::RunFolder(const std::string& temp)
    : m_temp(temp), m_home(TempFolder::ConverterHomeIn(temp)) {
    const std::string pattern = paths::Join(m_home, "vellumar-cli-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        RaiseErrno(errno, "RunFolder");
    }
    m_path = buffer.data();
}

RunFolder::~RunFolder() {
    try {
        Main::DeleteFolderTree(m_path);
        // The private folder of a shared temporary folder goes when this run
        // was its last user.
        if (m_home != m_temp) {
            Main::RemoveFolder(m_home);
        }
    } catch (...) {
        // What stays is in this user's private folder and harms nobody.
    }
}

}  // namespace vellumar::cli
