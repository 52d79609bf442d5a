#include "cli/RunFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/RuntimeError.h"
#include "convert/Main.h"
#include "convert/TempFolder.h"

namespace vellumar::cli {

RunFolder::RunFolder() {
    m_home = TempFolder::ConverterHome();
    std::string pattern = m_home + (m_home.ends_with('/') ? "" : "/") + "vellumar-cli-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        RaiseErrno(errno, "RunFolder");
    }
    m_path = buffer.data();
    if (const char* old = std::getenv("TEMP")) {
        m_oldTemp = old;
    }
    ::setenv("TEMP", m_path.c_str(), 1);
}

RunFolder::~RunFolder() {
    if (m_oldTemp) {
        ::setenv("TEMP", m_oldTemp->c_str(), 1);
    } else {
        ::unsetenv("TEMP");
    }
    try {
        Main::DeleteFolderTree(m_path);
        // The private folder of a shared temporary folder goes when this run
        // was its last user.
        if (m_home != TempFolder::Path()) {
            Main::RemoveFolder(m_home);
        }
    } catch (...) {
        // What stays is in this user's private folder and harms nobody.
    }
}

}  // namespace vellumar::cli
