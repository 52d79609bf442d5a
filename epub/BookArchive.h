#pragma once
// The EPUB's ZIP container, read into memory one file at a time under limits
// that keep a hostile archive from costing more than a real book would: a
// bounded number of entries, bounded sizes for each file and for the whole
// book, a bounded packing ratio, and no name that leaves the book.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "unzip/EntryDecoder.h"
#include "unzip/ZipArchive.h"

namespace vellumar::epub {

struct ArchiveLimits {
    std::size_t maxEntries = 20000;
    std::uint64_t maxFileSize = 256ULL << 20;  // one unpacked file
    std::uint64_t maxTotalSize = 1ULL << 30;   // everything read from one book
    std::uint64_t maxRatio = 1000;             // unpacked bytes per packed byte...
    std::uint64_t ratioFloor = 1ULL << 20;     // ...checked for files above this size
};

class BookArchive final {
  public:
    // Throws ProblemError: NotAnEpub when the file is no ZIP, Unsafe for names
    // leaving the book or sizes beyond the limits.
    static std::unique_ptr<BookArchive> Open(const std::string& path,
                                             const ArchiveLimits& limits = {});

    bool Has(const std::string& name) const { return m_byName.count(name) != 0; }
    // The file's bytes; throws Broken when it is missing or damaged.
    std::string Read(const std::string& name);
    // The declared unpacked size, 0 for a missing file.
    std::uint64_t SizeOf(const std::string& name) const;
    // The names of the files it holds (no folders), in archive order.
    std::vector<std::string> Names() const;
    bool IsEncrypted(const std::string& name) const;

  private:
    BookArchive(std::unique_ptr<unzip::ZipArchive> zip, const ArchiveLimits& limits);

    std::unique_ptr<unzip::ZipArchive> m_zip;
    ArchiveLimits m_limits;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, const unzip::ZipEntry*> m_byName;
    std::uint64_t m_readSoFar = 0;
    // One for every file read: libdeflate sets up its decompressor once, not
    // for each page.
    unzip::EntryDecoder m_decoder;
};

}  // namespace vellumar::epub
