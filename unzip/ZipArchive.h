#pragma once

#include "base/UniqueFd.h"
#include "unzip/ByteBuffer.h"
#include "unzip/Status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellumar::unzip {

// One entry of an archive's central directory.
struct ZipEntry {
    std::uint32_t index = 0;         // position in the central directory
    std::string rawName;             // the name's bytes as stored
    std::string name;                // UTF-8 when the archive says so or the name can be decoded;
                                     // the stored bytes for Unix-made entries otherwise
    std::uint64_t size = 0;          // declared unpacked size
    std::uint64_t packedSize = 0;    // declared packed size (with encryption overhead)
    std::uint64_t headerOffset = 0;  // local header, as a file position
    std::uint64_t dataOffset = 0;    // first data byte; known after CheckLayout
    std::uint32_t crc = 0;
    std::uint16_t method = 0;  // the real method, also for AES-encrypted entries
    std::uint16_t flags = 0;
    std::uint8_t host = 0;  // "made by" system: 0 FAT, 3 Unix, 11 NTFS, ...
    std::uint32_t externalAttributes = 0;
    std::uint16_t internalAttributes = 0;
    std::int64_t modified = 0;     // seconds since the epoch
    std::uint16_t aesVersion = 0;  // 1 or 2 for AES-encrypted entries, else 0

    bool Encrypted() const { return (flags & 1U) != 0; }
    bool IsText() const { return (internalAttributes & 1U) != 0; }
    // Unix type and permission bits, or 0 when the entry carries none.
    std::uint32_t UnixMode() const;
    bool IsFolder() const;
    bool IsSymlink() const;
};

// An open ZIP archive: its file and its parsed central directory. Every size
// and offset has been checked against the file; data is read with ReadAt.
class ZipArchive final {
  public:
    struct OpenResult {
        std::unique_ptr<ZipArchive> archive;
        Status status;  // why there is no archive
    };
    static OpenResult Open(const std::string& path);

    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::string& Path() const { return m_path; }
    const std::vector<ZipEntry>& Entries() const { return m_entries; }
    std::uint16_t CommentLength() const { return m_commentLength; }

    // Reads every local header, fills each entry's data offset, and refuses an
    // archive whose entries run past the directory or share bytes (the way
    // small archives are built to unpack to gigabytes).
    Status CheckLayout();

    // Reads exactly `count` bytes at `offset`; false on a short read or error.
    bool ReadAt(void* buffer, std::size_t count, std::uint64_t offset) const;

    // The `count` bytes at `offset`, read into `buffer`; null when they cannot
    // be read. Safe from several threads, each with its own buffer. (Reading
    // beats mapping the archive: a page fault costs more than the copy.)
    const unsigned char* Read(std::uint64_t offset, std::size_t count, ByteBuffer& buffer) const;

  private:
    ZipArchive(std::string path, UniqueFd fd, std::uint64_t size);
    // The central directory, read record by record: the end record (and the
    // comment length), the zip64 end record when a locator points to one,
    // then every entry.
    struct DirectoryLocation;
    Status ReadDirectory();
    Status ReadEndRecord(DirectoryLocation& location);
    Status ReadZip64EndRecord(DirectoryLocation& location);
    Status ReadCentralEntries(const unsigned char* dir, const DirectoryLocation& location,
                              std::uint64_t bias);

    std::string m_path;
    UniqueFd m_fd;
    std::uint64_t m_size;
    std::uint64_t m_directoryStart = 0;
    std::uint16_t m_commentLength = 0;
    std::vector<ZipEntry> m_entries;
};

// The name of a compression method as listings show it.
const char* MethodName(std::uint16_t method);

}  // namespace vellumar::unzip
