#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/UniqueFd.h"
#include "unzip/Status.h"

namespace vellumar::unzip {

// The relative path an entry may be written to. An unsafe name (an absolute
// name, a drive prefix ("C:"), a ".." component with "/" or "\" as separator,
// a zero byte) gives a UZP_WARNING status saying why. An empty path means the
// name holds nothing to write (such as "./"). Without folder names only the
// last component is kept.
struct RelativePath {
    std::string path;
    Status status;
};
RelativePath SafeRelativePath(std::string_view name, bool useFolderNames, bool spaceToUnderscore);

// True when a link at `linkPath` (relative to the target folder) pointing to
// `target` resolves inside the target folder: a relative target whose ".."
// components all come first and climb no higher than the link's own folder.
bool LinkStaysInside(std::string_view linkPath, std::string_view target);

// The folders below one target folder, opened component by component without
// following symbolic links, so that nothing is ever written through a link
// that an archive (or anyone else) placed in the tree. Holds the open folder
// handles for the run.
class OutputTree final {
  public:
    OutputTree() = default;
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // Creates the target folder (and its parents) when missing and opens it;
    // UZP_BAD_CALL when it cannot.
    Status Open(const std::string& targetFolder);

    // A folder's handle, owned by the tree; -1 with a UZP_ENTRY_ERROR status
    // when it cannot be opened or a component is not a real folder.
    struct Handle {
        int fd = -1;
        Status status;
    };
    // The handle of the relative folder, created when `create` is set.
    Handle Folder(const std::string& relative, bool create);

    // True when so many folders are open that Forget is due. Forget closes
    // every folder handle but the target's; handles handed out become invalid.
    bool Full() const;
    void Forget();

    // The path shown to the user and handed to callbacks.
    std::string Shown(std::string_view relative) const;
    const std::string& Root() const { return m_root; }

  private:
    std::string m_root;
    UniqueFd m_rootFd;
    std::unordered_map<std::string, UniqueFd> m_open;
    std::unordered_set<std::string> m_created;  // folders this run made
};

// Splits "a/b/c" into "a/b" and "c" ("" and "c" for a bare name).
void SplitParent(const std::string& relative, std::string& parent, std::string& leaf);

}  // namespace vellumar::unzip
