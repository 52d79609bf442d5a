/*
 * Opens an EPUB's ZIP container in stages and then serves its files by name. Open checks the first
 * four bytes and lets unzip::ZipArchive parse the directory. It then refuses overlapping layouts
 * and too many entries, and only after that builds the object. The constructor walks every entry
 * once to check names, packing ratios and sizes, and fills the name index and the ordered name
 * list. Has, Read, SizeOf and IsEncrypted all look entries up in that index, whose pointers point
 * into the ZipArchive the object owns.
 */
#include "epub/BookArchive.h"

#include <cstdio>

#include "epub/Problem.h"
#include "unzip/EntryDecoder.h"
#include "unzip/OutputTree.h"

namespace vellumar::epub {

namespace {

// Only the first four bytes are checked: the signature of a ZIP local file header, or of the
// end-of-central-directory record that an empty archive starts with. A file shorter than four
// bytes counts as no ZIP.
bool StartsLikeZip(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A file that cannot be opened is reported as broken, not as something other than an EPUB.
        Broken("cannot open the book");
    }
    unsigned char magic[4] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return got == 4 && magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// Whole megabytes, rounded down: 1,572,864 bytes (1.5 MiB) shows as "1 MB", and anything under 1
// MiB as "0 MB".
std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

std::unique_ptr<BookArchive> BookArchive::Open(const std::string& path,
                                               const ArchiveLimits& limits) {
    if (!StartsLikeZip(path)) {
        NotAnEpub("not an EPUB: the file is not a ZIP archive");
    }
    // On failure the result holds no archive and carries its reason in status.
    auto opened = unzip::ZipArchive::Open(path);
    if (!opened.archive) {
        Broken("the book's ZIP archive is damaged: " + opened.status.message);
    }
    const unzip::Status layout = opened.archive->CheckLayout();
    if (!layout.Ok()) {
        // Overlapping entries are how small archives unpack to gigabytes.
        Unsafe("the book's ZIP archive is damaged or built to unpack to far more than it holds: " +
               layout.message);
    }
    if (opened.archive->Entries().size() > limits.maxEntries) {
        Unsafe("the book holds more than " + std::to_string(limits.maxEntries) + " files");
    }
    return std::unique_ptr<BookArchive>(new BookArchive(std::move(opened.archive), limits));
}

BookArchive::BookArchive(std::unique_ptr<unzip::ZipArchive> zip, const ArchiveLimits& limits)
    : m_zip(std::move(zip)), m_limits(limits) {
    // Sums the declared unpacked sizes of files only; folders are skipped before they add
    // anything.
    std::uint64_t total = 0;
    for (const unzip::ZipEntry& entry : m_zip->Entries()) {
        // Every entry, folders included, must pass the name check before anything else about it is
        // looked at.
        const unzip::RelativePath safe = unzip::SafeRelativePath(entry.name, true, false);
        if (!safe.status.Ok()) {
            Unsafe("a file name leaves the book: " + Excerpt(entry.name));
        }
        if (entry.IsFolder()) {
            continue;
        }
        // The ratio is checked only above ratioFloor, so small, highly compressible files such as
        // text pass, and a packed size of 0 counts as 1. With the defaults, a 2 MiB entry
        // (2,097,152 bytes) packed into 1,000 bytes has a ratio of 2,097, above 1000, and is
        // refused.
        if (entry.size > m_limits.ratioFloor &&
            entry.size / std::max<std::uint64_t>(entry.packedSize, 1) > m_limits.maxRatio) {
            Unsafe(Excerpt(entry.name) + " unpacks to " + Megabytes(entry.size) + " from " +
                   std::to_string(entry.packedSize) + " bytes (a zip bomb)");
        }
        if (entry.size > m_limits.maxFileSize) {
            Unsafe(Excerpt(entry.name) + " unpacks to " + Megabytes(entry.size) +
                   ", more than the " + Megabytes(m_limits.maxFileSize) +
                   " a file of a book may have");
        }
        total += entry.size;
        // Readers disagree on which of two files of one name counts (calibre
        // takes the last), so what we check would not be what another reads.
        if (!m_byName.emplace(entry.name, &entry).second) {
            Unsafe("the book's ZIP archive is damaged: it holds two files named " +
                   Excerpt(entry.name));
        }
        // m_names keeps archive order for Names(), which the unordered index cannot give.
        m_names.push_back(entry.name);
    }
    if (total > m_limits.maxTotalSize) {
        Unsafe("the book unpacks to " + Megabytes(total) + ", more than the " +
               Megabytes(m_limits.maxTotalSize) + " allowed");
    }
}

// A missing name gives 0 here and false in IsEncrypted, where Read throws instead.
std::uint64_t BookArchive::SizeOf(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? 0 : it->second->size;
}

std::vector<std::string> BookArchive::Names() const {
    return m_names;
}

bool BookArchive::IsEncrypted(const std::string& name) const {
    auto it = m_byName.find(name);
    return it != m_byName.end() && it->second->Encrypted();
}

std::string BookArchive::Read(const std::string& name) {
    auto it = m_byName.find(name);
    if (it == m_byName.end()) {
        Broken("the book names a file it does not hold: " + Excerpt(name));
    }
    const unzip::ZipEntry& entry = *it->second;
    if (entry.Encrypted()) {
        Protected("the book is encrypted (" + Excerpt(name) + ")");
    }
    if (!unzip::EntryDecoder::Handles(entry)) {
        Decline(Excerpt(name) + " is packed with " + unzip::MethodName(entry.method) +
                ", which we do not read");
    }
    // The declared size is counted before decoding, so a read that is then refused still uses up
    // budget, and reading one file twice counts it twice.
    m_readSoFar += entry.size;
    if (m_readSoFar > m_limits.maxTotalSize) {
        Unsafe("the book unpacks to more than " + Megabytes(m_limits.maxTotalSize));
    }
    std::string bytes;
    // The one decoder member is reused for every read.
    const unzip::Status status = m_decoder.DecodeTo(*m_zip, entry, bytes);
    if (!status.Ok()) {
        Broken(Excerpt(name) + " is damaged: " + status.message);
    }
    return bytes;
}

}  // namespace vellumar::epub
