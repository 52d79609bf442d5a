#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vellumar::unzip {

// The relative path an entry may be written to, or nothing with `reason` set
// when its name is unsafe: an absolute name, a drive prefix ("C:"), a ".."
// component (with "/" or "\" as separator) or a zero byte. "" means the name
// holds nothing to write (such as "./"). Without folder names only the last
// component is kept.
std::optional<std::string> SafeRelativePath(std::string_view name, bool useFolderNames,
                                            bool spaceToUnderscore, std::string& reason);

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

    // Creates the target folder (and its parents) when missing and opens it.
    // Empty on success, else the reason.
    std::string Open(const std::string& targetFolder);

    // The handle of the relative folder, created when `create` is set; -1 with
    // `error` set when it cannot be opened or a component is not a real folder.
    int Folder(const std::string& relative, bool create, std::string& error);

    // True when so many folders are open that Forget is due. Forget closes
    // every folder handle but the target's; handles handed out become invalid.
    bool Full() const;
    void Forget();

    // The path shown to the user and handed to callbacks.
    std::string Shown(std::string_view relative) const;
    const std::string& Root() const { return m_root; }

  private:
    int OpenFolder(const std::string& relative, bool create, std::string& error);

    std::string m_root;
    int m_rootFd = -1;
    std::unordered_map<std::string, int> m_open;
    std::unordered_set<std::string> m_created;  // folders this run made
};

// Splits "a/b/c" into "a/b" and "c" ("" and "c" for a bare name).
void SplitParent(const std::string& relative, std::string& parent, std::string& leaf);

}  // namespace vellumar::unzip
