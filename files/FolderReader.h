#pragma once

#include <fcntl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueFd.h"

namespace vellumar {

// The one folder lister of the program: reads a folder's entries in large
// batches straight from the kernel (one open, a few reads, no call per entry)
// and hands each to a visitor, "." and ".." left out, in the order the file
// system keeps them.
class FolderReader final {
  public:
    // Opens `folder`; `extraFlags` are added to the open (O_NOFOLLOW refuses a
    // link in the folder's place).
    explicit FolderReader(const std::string& folder, int extraFlags = 0);

    // The errno of the failed open, 0 when the folder is open.
    int OpenError() const { return m_fd.Valid() ? 0 : m_error; }
    int Fd() const { return m_fd.Get(); }

    using Visit = std::function<void(std::string_view name, unsigned char type)>;
    // Calls `visit` with each entry's name and its d_type; returns 0, or the
    // errno of a failed read.
    int ForEach(const Visit& visit);

  private:
    UniqueFd m_fd;
    int m_error = 0;
};

// The names of the entries of `folder` that begin with `prefix`, in the
// lister's order; none when the folder cannot be read.
std::vector<std::string> NamesStartingWith(const std::string& folder, std::string_view prefix);

}  // namespace vellumar
