#pragma once

#include "unzip/mUnzip.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellumar {

// One unzipper over one ZIP archive. Set ZipFile and UnzipFolder, maybe the
// option flags, then call Unzip; or call Directory to list the entries, pick
// some with FileSelected, and Unzip those. Every run goes through mUnzip, and
// the events below are called from inside a run, on the calling thread.
//
// Per-entry properties take a 1-based index and raise error 9 (subscript out of
// range) outside 1..FileCount(). Library and list failures come out of
// Directory and Unzip as RuntimeError with the source "<program>.VBUnzip".
class cUnzip final {
  public:
    cUnzip() = default;
    ~cUnzip();
    cUnzip(const cUnzip&) = delete;
    cUnzip& operator=(const cUnzip&) = delete;

    bool ExtractOnlyNewer() const;
    void ExtractOnlyNewer(bool bState);
    bool SpaceToUnderScore() const;
    void SpaceToUnderScore(bool bState);
    bool PromptToOverwrite() const;
    void PromptToOverwrite(bool bState);
    std::int32_t MessageLevel() const;
    void MessageLevel(std::int32_t eLevel);
    bool TestZip() const;
    void TestZip(bool bState);
    bool UseFolderNames() const;
    void UseFolderNames(bool bState);
    bool OverwriteExisting() const;
    void OverwriteExisting(bool bState);
    bool ConvertCRToCRLF() const;
    void ConvertCRToCRLF(bool bState);
    bool CaseSensitiveFileNames() const;
    void CaseSensitiveFileNames(bool bState);

    std::int32_t FileCount() const;
    std::string Filename(std::int32_t lIndex) const;
    // Folder part with "\" separators; "" at the top of the archive.
    std::string FileDirectory(std::int32_t lIndex) const;
    std::int32_t FileSize(std::int32_t lIndex) const;
    // Size x compression factor / 100, toward zero; error 6 when the product
    // does not fit in 32 bits.
    std::int32_t FilePackedSize(std::int32_t lIndex) const;
    std::int32_t FileCompressionRatio(std::int32_t lIndex) const;
    // OLE Automation date: days since 30 December 1899, to the minute.
    double FileDate(std::int32_t lIndex) const;
    std::uint32_t FileCRC(std::int32_t lIndex) const;
    std::string FileCompressionMethod(std::int32_t lIndex) const;
    bool FileEncrypted(std::int32_t lIndex) const;
    bool FileSelected(std::int32_t lIndex) const;
    void FileSelected(std::int32_t lIndex, bool bState);

    // Lists the archive and appends its entries (folders are not listed).
    void Directory();
    // Extracts the selected entries (every entry when all or none are
    // selected). True when the library reported full success (LastResult() 0);
    // false for an empty ZipFile (nothing is called) or any failure.
    bool Unzip();
    // The library's result of the latest run (0 before any).
    std::int32_t LastResult() const { return m_lastResult; }

    void UnzipFolder(const std::string& sFolder);
    std::string UnzipFolder() const;
    std::string ZipFile() const;
    // Version of the unzip library; dDate is left as passed.
    void GetVersion(std::int32_t& lMajor, std::int32_t& lMinor, std::int32_t& lRevision,
                    double& dDate, std::string& sExtraInfo);
    // Sets the archive and empties the entry list.
    void ZipFile(const std::string& sFIle);

    // Events. Cancel: set bCancel to stop the run. OverwritePrompt: set
    // eResponse to one of the UZP_REPLACE_ codes (100 = keep the file).
    // PasswordRequest: fill sPassword, or set bCancel. Progress: one message.
    std::function<void(const std::string& sMsg, bool& bCancel)> OnCancel;
    std::function<void(const std::string& sFIle, std::int32_t& eResponse)> OnOverwritePrompt;
    std::function<void(std::string& sPassword, bool& bCancel)> OnPasswordRequest;
    std::function<void(std::int32_t lCount, const std::string& sMsg)> OnProgress;

    // For mUnzip's callbacks only.
    void AddListedEntry(const std::string& name, const std::string& folder, double date,
                        std::int32_t size, std::uint32_t crc, bool encrypted, std::int32_t factor,
                        const std::string& method);
    void AskOverwrite(const std::string& name, std::int32_t& response);
    void ReportProgress(const std::string& text);
    void AskCancel(const std::string& text, bool& cancel);
    void AskPassword(std::string& password, bool& cancel);

    // The options record the runs hand to the library.
    const UnzipOptions& Options() const { return m_options; }

  private:
    struct Entry {
        std::string name;
        std::string folder;
        std::int32_t size = 0;
        std::int32_t factor = 0;
        std::string method;
        double date = 0;
        std::uint32_t crc = 0;
        bool encrypted = false;
        bool selected = false;
    };
    const Entry& At(std::int32_t lIndex) const;
    Entry& At(std::int32_t lIndex);
    static std::string BuildEntryPath(const std::string& folder, const std::string& name);

    std::string m_zipFile;
    std::string m_unzipFolder;
    std::vector<Entry> m_entries;
    UnzipOptions m_options;
    std::int32_t m_lastResult = 0;
};

}  // namespace vellumar
