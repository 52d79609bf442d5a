#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumar::test {

// A fresh folder below the system's temporary folder, removed with all its
// content (whatever its permissions) when the object goes away.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "vellumar-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative.
    std::string operator/(std::string_view relative) const;

    // Writes `content` to the relative path, creating parent folders.
    std::string WriteFile(std::string_view relative, std::string_view content = "x") const;
    // Creates the relative folder and its parents.
    std::string MakeDir(std::string_view relative) const;

  private:
    std::string m_path;
};

// Reads a whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// The names in `folder` (without "." and ".."), sorted; none when it cannot be read.
std::vector<std::string> FileNames(const std::string& folder);

// Runs `command` through /bin/sh and returns its exit status (-1 on failure).
int Shell(const std::string& command);

// A quoted word for /bin/sh.
std::string ShellQuote(std::string_view text);

}  // namespace vellumar::test

namespace vellumar::test {

// Runs `body` in a child process that has dropped to an unprivileged user
// (nobody) when the tests run as root, so that file permissions really deny;
// without root it runs as the current user. Returns the body's result, or -1
// when the child did not end normally.
int RunUnprivileged(const std::function<int()>& body);

// Hands `path` (recursively) to the user RunUnprivileged switches to.
void GiveToUnprivileged(const std::string& path);

}  // namespace vellumar::test
