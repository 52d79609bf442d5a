#include "filelist/AddFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/ErrorReport.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "base/Utf8.h"
#include "files/Attributes.h"
#include "files/FolderReader.h"
#include "files/Main.h"
#include "files/Paths.h"
#include "files/SystemFolders.h"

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
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Character character = utf8::DecodeAt(text, i);
        out.push_back(character.valid ? character.code : 0xDC00 + character.code);
        valid = valid && character.valid;
        i += character.length;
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

// Whether entry `name` of the open folder `fd` is a folder, following a link.
bool EntryIsFolder(int fd, std::string_view name, unsigned char type) {
    if (type == DT_DIR) {
        return true;
    }
    if (type != DT_LNK && type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(fd, std::string(name).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

using Identity = std::pair<dev_t, ino_t>;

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

// The names of the direct subfolders of `folder` (links to folders included),
// sorted. Raises the run-time error for a folder that cannot be listed.
std::vector<std::string> ListSubfolders(const std::string& folder) {
    FolderReader reader(folder);
    if (const int e = reader.OpenError(); e != 0) {
        // A folder that is gone reads as "Path not found", as the walk expects.
        if (e == ENOENT || e == ENOTDIR) {
            Raise(err::kPathNotFound);
        }
        RaiseErrno(e);
    }
    std::vector<std::string> names;
    const int e = reader.ForEach([&](std::string_view name, unsigned char type) {
        if (EntryIsFolder(reader.Fd(), name, type)) {
            names.emplace_back(name);
        }
    });
    if (e != 0) {
        RaiseErrno(e);
    }
    SortByName(names, [](const std::string& s) -> const std::string& { return s; });
    return names;
}

bool IsRootFolder(const std::string& folder) {
    return paths::IsRoot(paths::WithoutTrailingSeparator(folder));
}

// Excluded by its attributes, unless it is the root folder (always entered).
bool IsExcludedFolder(const std::string& folder) {
    if (IsRootFolder(folder)) {
        return false;
    }
    const std::uint32_t attributes = GetAttributes(paths::WithoutTrailingSeparator(folder));
    return attributes == kExcludedFolder || attributes == kExcludedLinkFolder;
}

// One walk: the state that the levels share.
class Walk {
  public:
    Walk(IEventPump& pump, IMessageBox& box)
        : m_pump(pump), m_guard(box, std::string(kFolderWalkLocation)) {}

    void Start(FolderCollection& folders, bool recurse) { Extend(folders, recurse, nullptr); }

  private:
    // Neither listed nor entered: a folder with the excluded attributes, or a
    // system folder of this platform; the root folder is always entered.
    bool IsExcluded(const std::string& folder, const struct stat& st) {
        return IsExcludedFolder(folder) ||
               (!IsRootFolder(folder) && m_systemFolders.IsSystemFolder(folder, st));
    }

    // Remembers the folder `st` describes; false when the walk had it already.
    bool FirstVisit(const struct stat& st) { return m_seen.insert({st.st_dev, st.st_ino}).second; }

    // What entering a folder found: whether it is a folder that may be listed.
    using Accepted = std::vector<bool>;

    // Extends `folders` (see GetSubDirectories2016). `accepted`, when given,
    // receives for each entry left in `folders` whether it was entered as a
    // folder not excluded by its attributes, so that the level above need not
    // ask the file system again.
    void Extend(FolderCollection& folders, bool recurse, Accepted* accepted) {
        FolderCollection sub;
        // Entries that go: unreadable folders and folders reached before.
        std::vector<bool> drop(folders.size(), false);
        Accepted entered(folders.size(), false);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::string& folder = folders[i];
            struct stat st {};
            if (!m_guard.Test(100, [&] {
                    return folder.size() < std::size_t(PATH_MAX) &&
                           ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                })) {
                continue;
            }
            if (!FirstVisit(st)) {
                drop[i] = true;
                continue;
            }
            m_guard.Step(102, [&] { m_pump.DoEvents(); });
            if (m_guard.Test(104, [&] { return IsExcluded(folder, st); })) {
                continue;
            }
            entered[i] = true;
            std::vector<std::string> names;
            m_guard.Step(106, [&] {
                try {
                    names = ListSubfolders(folder);
                } catch (const RuntimeError& e) {
                    if (e.Number() != err::kPermissionDenied && e.Number() != err::kPathNotFound) {
                        throw;
                    }
                    drop[i] = true;
                }
            });
            for (const std::string& name : names) {
                m_guard.Step(108, [&] { m_pump.DoEvents(); });
                if (name.size() <= std::size_t(NAME_MAX) && !HasOddCharacters(name)) {
                    sub.push_back(folder + name + kSeparator);
                }
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!drop[i]) {
                if (kept != i) {
                    folders[kept] = std::move(folders[i]);
                }
                entered[kept] = entered[i];
                ++kept;
            }
        }
        folders.resize(kept);
        entered.resize(kept);
        if (accepted != nullptr) {
            *accepted = std::move(entered);
        }

        Accepted subAccepted;
        if (recurse && !sub.empty()) {
            Extend(sub, true, &subAccepted);
        }
        for (std::size_t i = 0; i < sub.size(); ++i) {
            const std::string& folder = sub[i];
            if (recurse) {
                // Entered a moment ago, so its folder and attribute tests
                // stand; the deeper levels behind the direct subfolders were
                // accepted by the level that added them.
                if (i >= subAccepted.size() || subAccepted[i]) {
                    m_guard.Step(110, [&] { m_pump.DoEvents(); });
                    folders.push_back(folder);
                }
                continue;
            }
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !FirstVisit(st)) {
                continue;
            }
            m_guard.Step(110, [&] { m_pump.DoEvents(); });
            if (m_guard.Test(112, [&] { return !IsExcluded(folder, st); })) {
                folders.push_back(folder);
            }
        }
    }

    IEventPump& m_pump;
    Guard m_guard;
    systemfolders::SystemFolderTest m_systemFolders;
    struct IdentityHash {
        std::size_t operator()(const Identity& id) const {
            return std::hash<ino_t>()(id.second) ^ (std::hash<dev_t>()(id.first) << 1);
        }
    };
    std::unordered_set<Identity, IdentityHash> m_seen;
};

}  // namespace

void GetSubDirectories2016(FolderCollection& folders, bool recurse, IEventPump& pump,
                           IMessageBox& box) {
    Walk(pump, box).Start(folders, recurse);
}

std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view pattern) {
    const std::string base = paths::WithTrailingSeparator(folder);
    if (base.size() >= std::size_t(PATH_MAX)) {
        return {};
    }
    FolderReader reader(base);
    if (reader.OpenError() != 0) {
        return {};
    }
    const bool everything = pattern == "*.*" || pattern == "*";
    const std::u32string foldedPattern = Folded(pattern);
    std::vector<std::string> names;
    reader.ForEach([&](std::string_view name, unsigned char type) {
        if (type == DT_DIR || (!everything && !Glob(Folded(name), foldedPattern))) {
            return;
        }
        // The file test of IsExistingFile, asked relative to the open folder.
        struct stat st {};
        if (base.size() + name.size() < std::size_t(PATH_MAX) &&
            ::fstatat(reader.Fd(), std::string(name).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            names.emplace_back(name);
        }
    });
    SortByName(names, [](const std::string& s) -> const std::string& { return s; });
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
    // Asks for no access to the data, so it neither needs read rights nor
    // opens (and blocks on) a pipe; only a regular file, or a link to one,
    // counts.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
