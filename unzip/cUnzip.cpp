/*
 * Wraps the unzip library for one archive. Option setters fill an options record that Directory
 * and Unzip pass to mUnzip::CallUnzipDll. A Directory run lists the archive into the entry list
 * through AddListedEntry. Unzip then turns the selected entries into the names it passes on. Both
 * runs store the library's result for LastResult. The Ask and Report methods forward the library's
 * events to the On handlers, and do nothing when a handler is unset.
 */
#include "unzip/cUnzip.h"

#include "base/RuntimeError.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vellumar {

namespace {

// A string holding only one NUL character also counts as empty, the same form Directory gives
// UnzipFolder.
bool IsEmptyText(const std::string& text) {
    return text.empty() || (text.size() == 1 && text[0] == '\0');
}

}  // namespace

// Tells mUnzip to drop this object before it goes away.
cUnzip::~cUnzip() {
    mUnzip::ForgetUnzipper(this);
}

// Each flag is kept in the options record as the integer 1 or 0; the getter reads any nonzero
// value as true.
bool cUnzip::ExtractOnlyNewer() const {
    return m_options.ExtractOnlyNewer != 0;
}
void cUnzip::ExtractOnlyNewer(bool bState) {
    m_options.ExtractOnlyNewer = bState ? 1 : 0;
}
bool cUnzip::SpaceToUnderScore() const {
    return m_options.SpaceToUnderScore != 0;
}
void cUnzip::SpaceToUnderScore(bool bState) {
    m_options.SpaceToUnderScore = bState ? 1 : 0;
}
bool cUnzip::PromptToOverwrite() const {
    return m_options.PromptToOverwrite != 0;
}
void cUnzip::PromptToOverwrite(bool bState) {
    m_options.PromptToOverwrite = bState ? 1 : 0;
}
std::int32_t cUnzip::MessageLevel() const {
    return m_options.MessageLevel;
}
void cUnzip::MessageLevel(std::int32_t eLevel) {
    m_options.MessageLevel = eLevel;
}
bool cUnzip::TestZip() const {
    return m_options.TestZip != 0;
}
void cUnzip::TestZip(bool bState) {
    m_options.TestZip = bState ? 1 : 0;
}
bool cUnzip::UseFolderNames() const {
    return m_options.UseFolderNames != 0;
}
void cUnzip::UseFolderNames(bool bState) {
    m_options.UseFolderNames = bState ? 1 : 0;
}
bool cUnzip::OverwriteExisting() const {
    return m_options.OverwriteExisting != 0;
}
void cUnzip::OverwriteExisting(bool bState) {
    m_options.OverwriteExisting = bState ? 1 : 0;
}
bool cUnzip::ConvertCRToCRLF() const {
    return m_options.ConvertCRToCRLF != 0;
}
void cUnzip::ConvertCRToCRLF(bool bState) {
    m_options.ConvertCRToCRLF = bState ? 1 : 0;
}
bool cUnzip::CaseSensitiveFileNames() const {
    return m_options.CaseSensitiveFileNames != 0;
}
void cUnzip::CaseSensitiveFileNames(bool bState) {
    m_options.CaseSensitiveFileNames = bState ? 1 : 0;
}

std::int32_t cUnzip::FileCount() const {
    return static_cast<std::int32_t>(m_entries.size());
}

// Indexes are 1-based: index 1 is m_entries[0] and FileCount() is the last entry. Zero, negative
// or too-large indexes raise, and so does every index when nothing is listed.
const cUnzip::Entry& cUnzip::At(std::int32_t lIndex) const {
    if (lIndex < 1 || lIndex > FileCount()) {
        Raise(err::kSubscriptOutOfRange);
    }
    return m_entries[static_cast<std::size_t>(lIndex - 1)];
}

cUnzip::Entry& cUnzip::At(std::int32_t lIndex) {
    // Reuses the const overload's range check. Only the constness of an entry this object owns is
    // cast away.
    return const_cast<Entry&>(static_cast<const cUnzip*>(this)->At(lIndex));
}

std::string cUnzip::Filename(std::int32_t lIndex) const {
    return At(lIndex).name;
}
std::string cUnzip::FileDirectory(std::int32_t lIndex) const {
    return At(lIndex).folder;
}
std::int32_t cUnzip::FileSize(std::int32_t lIndex) const {
    return At(lIndex).size;
}
std::int32_t cUnzip::FilePackedSize(std::int32_t lIndex) const {
    const Entry& entry = At(lIndex);
    // The product is formed in 64 bits so it cannot wrap before the check. Size 1,000,000 at
    // factor 45 gives 45,000,000, so 450,000. Size 30,000,000 at factor 80 gives 2,400,000,000 and
    // raises, even though the quotient would fit.
    const std::int64_t product = static_cast<std::int64_t>(entry.size) * entry.factor;
    if (product > std::numeric_limits<std::int32_t>::max() ||
        product < std::numeric_limits<std::int32_t>::min()) {
        Raise(err::kOverflow);
    }
    return static_cast<std::int32_t>(product / 100);
}
std::int32_t cUnzip::FileCompressionRatio(std::int32_t lIndex) const {
    return At(lIndex).factor;
}
double cUnzip::FileDate(std::int32_t lIndex) const {
    return At(lIndex).date;
}
std::uint32_t cUnzip::FileCRC(std::int32_t lIndex) const {
    return At(lIndex).crc;
}
std::string cUnzip::FileCompressionMethod(std::int32_t lIndex) const {
    return At(lIndex).method;
}
bool cUnzip::FileEncrypted(std::int32_t lIndex) const {
    return At(lIndex).encrypted;
}
bool cUnzip::FileSelected(std::int32_t lIndex) const {
    return At(lIndex).selected;
}
void cUnzip::FileSelected(std::int32_t lIndex, bool bState) {
    At(lIndex).selected = bState;
}

void cUnzip::Directory() {
    // A listing run: ListOnly 1, a one-NUL destination, and no names to include or exclude.
    // m_entries is not cleared here, so the listed entries are added after any already held.
    m_options.ZipFile = m_zipFile;
    m_options.UnzipFolder = std::string(1, '\0');
    m_options.ListOnly = 1;
    std::vector<std::string> none;
    m_lastResult = mUnzip::CallUnzipDll(*this, m_options, 0, none, 0, none);
}

std::string cUnzip::BuildEntryPath(const std::string& folder, const std::string& name) {
    // Folder "docs\img" and name "a.png" give "docs/img/a.png". With no folder, the name alone is
    // used, with its backslashes turned into slashes too.
    std::string path = IsEmptyText(folder) ? name : folder + "/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool cUnzip::Unzip() {
    if (m_zipFile.empty()) {
        return false;
    }
    std::vector<std::string> names;
    // Collects the paths of the selected entries, in listing order.
    for (const Entry& entry : m_entries) {
        if (entry.selected) {
            names.push_back(BuildEntryPath(entry.folder, entry.name));
        }
    }
    // Every entry selected means the same as none listed: take them all.
    if (names.size() == m_entries.size()) {
        names.clear();
    }
    m_options.ZipFile = m_zipFile;
    m_options.UnzipFolder = m_unzipFolder;
    m_options.ListOnly = 0;
    std::vector<std::string> none;
    // The include count matches names, which is 0 when every entry is taken. The result is stored
    // before the test so LastResult reports it.
    m_lastResult = mUnzip::CallUnzipDll(*this, m_options, static_cast<std::int32_t>(names.size()),
                                        names, 0, none);
    return m_lastResult == 0;
}

void cUnzip::UnzipFolder(const std::string& sFolder) {
    m_unzipFolder = sFolder;
}
std::string cUnzip::UnzipFolder() const {
    return m_unzipFolder;
}
std::string cUnzip::ZipFile() const {
    return m_zipFile;
}

void cUnzip::GetVersion(std::int32_t& lMajor, std::int32_t& lMinor, std::int32_t& lRevision,
                        double& /*dDate*/, std::string& sExtraInfo) {
    UzpVersionRecord record{};
    // Length carries the record's own size. Each text field is filled with spaces except its last
    // byte, which stays 0 from the {} initializer, so it stays terminated.
    record.Length = sizeof record;
    std::memset(record.BetaLevel, ' ', sizeof record.BetaLevel - 1);
    std::memset(record.Date, ' ', sizeof record.Date - 1);
    std::memset(record.CompressionVersion, ' ', sizeof record.CompressionVersion - 1);
    UzpVersion2(&record);
    lMajor = record.LibraryVersion[0];
    lMinor = record.LibraryVersion[1];
    lRevision = record.LibraryVersion[2];
    sExtraInfo.assign(record.BetaLevel, ::strnlen(record.BetaLevel, sizeof record.BetaLevel));
    // The extra info is padded to at least 10 characters: "beta" becomes "beta" followed by six
    // spaces. Longer text is kept whole.
    sExtraInfo.resize(std::max<std::size_t>(sExtraInfo.size(), 10), ' ');
}

void cUnzip::ZipFile(const std::string& sFIle) {
    m_zipFile = sFIle;
    // Clearing keeps the 1-based indexes from pointing at entries of the previous archive.
    m_entries.clear();
}

void cUnzip::AddListedEntry(const std::string& name, const std::string& folder, double date,
                            std::int32_t size, std::uint32_t crc, bool encrypted,
                            std::int32_t factor, const std::string& method) {
    if (IsEmptyText(name)) {
        // Only the name is tested, so an entry with a folder but no name is skipped.
        return;  // a folder entry
    }
    // Entries start selected, so a plain Unzip after Directory takes every entry.
    m_entries.push_back({name, folder, size, factor, method, date, crc, encrypted, true});
}

void cUnzip::AskOverwrite(const std::string& name, std::int32_t& response) {
    // With no handler set, response keeps the value the caller passed.
    if (OnOverwritePrompt) {
        OnOverwritePrompt(name, response);
    }
}

void cUnzip::ReportProgress(const std::string& text) {
    if (OnProgress) {
        // The count is always 1 per message.
        OnProgress(1, text);
    }
}

void cUnzip::AskCancel(const std::string& text, bool& cancel) {
    // Unset handler: cancel keeps its value, so the run goes on unless the caller preset it.
    if (OnCancel) {
        OnCancel(text, cancel);
    }
}

void cUnzip::AskPassword(std::string& password, bool& cancel) {
    // Unset handler: password and cancel are left as passed.
    if (OnPasswordRequest) {
        OnPasswordRequest(password, cancel);
    }
}

}  // namespace vellumar
