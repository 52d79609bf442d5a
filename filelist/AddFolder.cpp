#include "filelist/AddFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "base/ErrorReport.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "convert/Attributes.h"
#include "convert/Main.h"

namespace vellumar::AddFolder {

namespace {

constexpr char kSeparator = Main::kNativeSeparator;

// Hidden + system + directory, and the same with the reparse-point bit: folders
// with exactly these attributes are neither listed nor entered.
constexpr std::uint32_t kExcludedFolder = attr::kHidden | attr::kSystem | attr::kDirectory;
constexpr std::uint32_t kExcludedLinkFolder = kExcludedFolder | attr::kReparsePoint;

// Decodes UTF-8 into code points. A byte that does not start a valid sequence
// becomes 0xDC00 + byte (so comparisons stay total) and makes the answer false.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    out.reserve(text.size());
    bool valid = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            cp = b0 & 0x07;
            minimum = 0x10000;
        }
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.push_back(cp);
            i += length;
        } else {
            out.push_back(0xDC00 + b0);
            valid = false;
            ++i;
        }
    }
    return valid;
}

// Simple lower-case folding for the scripts file names commonly use: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t Fold(char32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;
        }
        if (c == 0x178) {
            return 0xFF;
        }
        return (c % 2 == 0) ? c + 1 : c;
    }
    return c;
}

std::u32string Folded(std::string_view text) {
    std::u32string out;
    DecodeUtf8(text, out);
    for (char32_t& c : out) {
        c = Fold(c);
    }
    return out;
}

// "*" any run, "?" one code point; both sides already folded.
bool Glob(std::u32string_view name, std::u32string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starP = std::u32string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') {
        ++p;
    }
    return p == pattern.size();
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirOwner = std::unique_ptr<DIR, DirCloser>;

DirOwner OpenFolder(const std::string& folder) {
    return DirOwner(::opendir(folder.c_str()));
}

using Identity = std::pair<dev_t, ino_t>;

struct Subfolder {
    std::string name;
    Identity id;
};

// Sorts `items` by NameLess of their names, folding each name once.
template <typename T, typename NameOf>
void SortByName(std::vector<T>& items, NameOf nameOf) {
    std::vector<std::pair<std::u32string, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keys.emplace_back(Folded(nameOf(items[i])), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return nameOf(items[a.second]) < nameOf(items[b.second]);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(items[key.second]));
    }
    items = std::move(sorted);
}

// The direct subfolders of `folder` (links to folders included), sorted by
// name. Raises the run-time error for a folder that cannot be listed.
std::vector<Subfolder> ListSubfolders(const std::string& folder) {
    DirOwner dir = OpenFolder(folder);
    if (!dir) {
        const int e = errno;
        // A folder that is gone reads as "Path not found", as the walk expects.
        if (e == ENOENT || e == ENOTDIR) {
            Raise(err::kPathNotFound);
        }
        RaiseErrno(e);
    }
    const int fd = ::dirfd(dir.get());
    std::vector<Subfolder> result;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." ||
            (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)) {
            errno = 0;
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            result.push_back(Subfolder{std::string(name), {st.st_dev, st.st_ino}});
        }
        errno = 0;
    }
    if (errno != 0) {
        RaiseErrno(errno);
    }
    SortByName(result, [](const Subfolder& s) -> const std::string& { return s.name; });
    return result;
}

std::string WithoutTrailingSeparator(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == kSeparator) {
        path.pop_back();
    }
    return path;
}

bool IsRootFolder(const std::string& folder) {
    return WithoutTrailingSeparator(folder) == std::string(1, kSeparator);
}

// Excluded by its attributes, unless it is the root folder (always entered).
bool IsExcludedFolder(const std::string& folder) {
    if (IsRootFolder(folder)) {
        return false;
    }
    const std::uint32_t attributes = GetAttributes(WithoutTrailingSeparator(folder));
    return attributes == kExcludedFolder || attributes == kExcludedLinkFolder;
}

// One walk: the state that the levels share.
class Walk {
  public:
    Walk(IEventPump& pump, IMessageBox& box)
        : m_pump(pump), m_guard(box, std::string(kFolderWalkLocation)) {}

    void Start(FolderCollection& folders, bool recurse) {
        // The given folders count as reached; a repeat among them goes.
        FolderCollection unique;
        for (const std::string& folder : folders) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 || m_seen.insert({st.st_dev, st.st_ino}).second) {
                unique.push_back(folder);
            }
        }
        folders = std::move(unique);
        Extend(folders, recurse);
    }

  private:
    void Extend(FolderCollection& folders, bool recurse) {
        FolderCollection sub;
        std::size_t i = 0;
        while (i < folders.size()) {
            const std::string folder = folders[i];
            if (!m_guard.Test(100, [&] {
                    return Main::IsFolder(folder) && folder.size() < std::size_t(PATH_MAX);
                })) {
                ++i;
                continue;
            }
            m_guard.Step(102, [&] { m_pump.DoEvents(); });
            if (m_guard.Test(104, [&] { return IsExcludedFolder(folder); })) {
                ++i;
                continue;
            }
            std::vector<Subfolder> subfolders;
            bool dropped = false;
            m_guard.Step(106, [&] {
                try {
                    subfolders = ListSubfolders(folder);
                } catch (const RuntimeError& e) {
                    if (e.Number() != err::kPermissionDenied && e.Number() != err::kPathNotFound) {
                        throw;
                    }
                    dropped = true;
                }
            });
            if (dropped) {
                folders.erase(folders.begin() + std::ptrdiff_t(i));
                continue;
            }
            for (const Subfolder& subfolder : subfolders) {
                m_guard.Step(108, [&] { m_pump.DoEvents(); });
                const std::string& name = subfolder.name;
                if (name.size() < std::size_t(NAME_MAX) && !HasOddCharacters(name) &&
                    m_seen.insert(subfolder.id).second) {
                    sub.push_back(folder + name + kSeparator);
                }
            }
            ++i;
        }
        if (recurse && !sub.empty()) {
            Extend(sub, true);
        }
        for (const std::string& folder : sub) {
            if (!Main::IsFolder(folder)) {
                continue;
            }
            m_guard.Step(110, [&] { m_pump.DoEvents(); });
            if (m_guard.Test(112, [&] { return !IsExcludedFolder(folder); })) {
                folders.push_back(folder);
            }
        }
    }

    IEventPump& m_pump;
    Guard m_guard;
    std::set<Identity> m_seen;
};

}  // namespace

void GetSubDirectories2016(FolderCollection& folders, bool recurse, IEventPump& pump,
                           IMessageBox& box) {
    Walk(pump, box).Start(folders, recurse);
}

std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view pattern) {
    std::string base = folder;
    if (base.empty() || base.back() != kSeparator) {
        base += kSeparator;
    }
    DirOwner dir = OpenFolder(base);
    if (!dir) {
        return {};
    }
    const int fd = ::dirfd(dir.get());
    const bool everything = pattern == "*.*" || pattern == "*";
    const std::u32string foldedPattern = Folded(pattern);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || entry->d_type == DT_DIR) {
            continue;
        }
        if (!everything && !Glob(Folded(name), foldedPattern)) {
            continue;
        }
        if (entry->d_type != DT_REG) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                continue;
            }
        }
        names.emplace_back(name);
    }
    SortByName(names, [](const std::string& s) -> const std::string& { return s; });
    std::erase_if(names, [&](const std::string& name) { return !IsExistingFile(base + name); });
    return names;
}

bool HasOddCharacters(std::string_view name) {
    std::u32string codes;
    if (!DecodeUtf8(name, codes)) {
        return true;
    }
    return std::any_of(codes.begin(), codes.end(),
                       [](char32_t c) { return c < 32 || (c >= 127 && c <= 159) || c == U'?'; });
}

bool IsExistingFile(const std::string& path) {
    if (path.empty() || path.size() >= std::size_t(PATH_MAX)) {
        return false;
    }
    // O_PATH asks for no access to the data, so it neither needs read rights
    // nor blocks on a pipe; only a regular file (or a link to one) counts.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    return pattern == "*.*" || Glob(Folded(name), Folded(pattern));
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::u32string fa = Folded(a);
    const std::u32string fb = Folded(b);
    if (fa != fb) {
        return fa < fb;
    }
    return a < b;
}

}  // namespace vellumar::AddFolder
