/*
 * Gives tests a scratch folder and helpers around it. TempDir makes a unique folder with mkdtemp,
 * builds paths and files below it, and deletes the whole tree when destroyed. Free functions read
 * files, list folders, run /bin/sh commands with quoted arguments, and run code in a forked child
 * that drops to user 65534 when the tests run as root. The destructor and GiveToUnprivileged both
 * build shell commands through ShellQuote, so paths with blanks or quotes still reach the command
 * as one word.
 */
#include "tests/support/TempDir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vellumar::test {

TempDir::TempDir(std::string_view prefix) {
    // mkdtemp overwrites the trailing "XXXXXX" in place, so after the call `pattern` holds the
    // created folder's path.
    std::string pattern = (fs::temp_directory_path() / std::string(prefix)).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // Make everything writable first, so read-only folders can be emptied.
    Shell("chmod -R u+rwx " + ShellQuote(m_path) + " 2>/dev/null");
    // The error_code overload keeps remove_all from throwing inside the destructor; a failed
    // removal is ignored.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    return m_path + "/" + std::string(relative);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view content) const {
    const std::string path = *this / relative;
    // Parent folders are created first, so a path like "d/b.txt" works in an empty TempDir.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::string TempDir::MakeDir(std::string_view relative) const {
    const std::string path = *this / relative;
    fs::create_directories(path);
    return path;
}

// A file that cannot be opened leaves nothing to copy, so the result is "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // On an error the iterator starts at its end, so the loop body never runs and the list stays
    // empty.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // A shell ended by a signal also gives -1, the same as a failed system() call.
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote closes the quoting, adds an escaped quote and reopens it: it's
            // becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace vellumar::test

#include <grp.h>
#include <unistd.h>

namespace vellumar::test {

namespace {
constexpr uid_t kNobody = 65534;
}

int RunUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // Only root can change user; any other user runs the body unchanged.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(120);
            }
        }
        // 121 is the exit code left when `body` throws; 120 above marks a failed switch of user.
        int rc = 121;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    int status = 0;
    // Exit statuses keep only the low 8 bits, so a body result above 255 comes back wrapped.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void GiveToUnprivileged(const std::string& path) {
    if (::geteuid() == 0) {
        Shell("chown -R 65534:65534 " + ShellQuote(path));
    }
}

}  // namespace vellumar::test
