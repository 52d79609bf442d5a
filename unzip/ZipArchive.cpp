#include "unzip/ZipArchive.h"

#include "unzip/UnzipLibrary.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace vellumar::unzip {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// A damaged or unsupported archive, and why.
Status Bad(std::string message) {
    return {UZP_BAD_ARCHIVE, std::move(message)};
}

// Extra fields the reader understands, by their header identifiers.
constexpr std::uint16_t kZip64Extra = 0x0001;              // 64-bit sizes and offset
constexpr std::uint16_t kExtendedTimestampExtra = 0x5455;  // "UT": Unix modification time
constexpr std::uint16_t kUnicodePathExtra = 0x7075;  // "up": UTF-8 name with the raw name's CRC
constexpr std::uint16_t kAesExtra = 0x9901;          // AES encryption and the real method
// The method number of an AES-encrypted entry; the real one is in its extra field.
constexpr std::uint16_t kAesMethod = 99;
// A 32-bit size or offset of this value is found in the Zip64 extra field.
constexpr std::uint32_t kInZip64Extra = 0xFFFFFFFFU;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;

std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const unsigned char* p) {
    return static_cast<std::uint64_t>(U32(p)) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}

// Upper half of code page 437, which archives made on DOS and Windows use for
// names that are not marked as UTF-8.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string Cp437ToUtf8(const std::string& raw) {
    std::string out;
    out.reserve(raw.size() * 2);
    for (const unsigned char c : raw) {
        const char16_t u = c < 0x80 ? c : kCp437High[c - 0x80];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

bool IsDosHost(std::uint8_t host) {
    return host == 0 || host == 6 || host == 11 || host == 14;
}

std::int64_t DosTimeToEpoch(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    tm.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
    tm.tm_mday = std::max(date & 0x1F, 1);
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// DOS times of a directory, converted once each: mktime looks at the time zone
// file on every call, and the entries of an archive mostly share a few times.
class DosTimes final {
  public:
    std::int64_t ToEpoch(std::uint16_t date, std::uint16_t time) {
        const std::uint32_t key = (static_cast<std::uint32_t>(date) << 16) | time;
        auto [it, added] = m_seen.try_emplace(key, 0);
        if (added) {
            it->second = DosTimeToEpoch(date, time);
        }
        return it->second;
    }

  private:
    std::unordered_map<std::uint32_t, std::int64_t> m_seen;
};

}  // namespace

std::uint32_t ZipEntry::UnixMode() const {
    const std::uint32_t mode = externalAttributes >> 16;
    // Unix (3) and macOS (19) keep the mode in the high half.
    return (host == 3 || host == 19) ? mode : 0;
}

bool ZipEntry::IsFolder() const {
    if (!name.empty() && name.back() == '/') {
        return true;
    }
    const std::uint32_t mode = UnixMode();
    return mode != 0 ? S_ISDIR(mode) : (externalAttributes & 0x10U) != 0 && size == 0;
}

bool ZipEntry::IsSymlink() const {
    const std::uint32_t mode = UnixMode();
    return mode != 0 && S_ISLNK(mode) && !IsFolder();
}

const char* MethodName(std::uint16_t method) {
    switch (method) {
        case 0:
            return "Stored";
        case 1:
            return "Shrunk";
        case 2:
        case 3:
        case 4:
        case 5:
            return "Reduced";
        case 6:
            return "Imploded";
        case 8:
            return "Deflated";
        case 9:
            return "Deflat64";
        case 10:
            return "PKImplode";
        case 12:
            return "BZip2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstd";
        case 95:
            return "XZ";
        case 96:
            return "JPEG";
        case 97:
            return "WavPack";
        case 98:
            return "PPMd";
        default:
            return "Unknown";
    }
}

ZipArchive::ZipArchive(std::string path, UniqueFd fd, std::uint64_t size)
    : m_path(std::move(path)), m_fd(std::move(fd)), m_size(size) {}

ZipArchive::~ZipArchive() = default;

ZipArchive::OpenResult ZipArchive::Open(const std::string& path) {
    OpenResult result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        result.status = {UZP_NO_ARCHIVE,
                         "cannot open archive " + path + ": " + std::strerror(errno)};
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = {UZP_NO_ARCHIVE, "not a file: " + path};
        return result;
    }
    std::unique_ptr<ZipArchive> archive(
        new ZipArchive(path, std::move(fd), static_cast<std::uint64_t>(st.st_size)));
    try {
        if (Status status = archive->ReadDirectory(); !status.Ok()) {
            result.status = {status.code, path + ": " + status.message};
            return result;
        }
    } catch (const std::bad_alloc&) {
        result.status = {UZP_NO_MEMORY, path + ": out of memory reading the directory"};
        return result;
    }
    // Entries are mostly read front to back.
    ::posix_fadvise(archive->m_fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    result.archive = std::move(archive);
    return result;
}

bool ZipArchive::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) const {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::pread(m_fd.Get(), p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

const unsigned char* ZipArchive::Read(std::uint64_t offset, std::size_t count,
                                      ByteBuffer& buffer) const {
    if (offset > m_size || m_size - offset < count) {
        return nullptr;
    }
    unsigned char* data = buffer.Room(count);
    return ReadAt(data, count, offset) ? data : nullptr;
}

namespace {

// What an entry's extra fields add to its central directory record.
struct CentralExtras {
    bool haveUnixTime = false;
    std::string unicodeName;  // from a "up" field whose CRC matches the raw name
};

// Reads the extra fields of a central directory entry into `e`; `offset` is
// the entry's local header offset, which a Zip64 field may widen.
CentralExtras ReadExtraFields(const unsigned char* x, std::size_t length, ZipEntry& e,
                              std::uint64_t& offset) {
    CentralExtras extras;
    const unsigned char* xEnd = x + length;
    while (xEnd - x >= 4) {
        const std::uint16_t id = U16(x);
        const std::size_t len = U16(x + 2);
        const unsigned char* d = x + 4;
        if (static_cast<std::size_t>(xEnd - d) < len) {
            break;
        }
        if (id == kZip64Extra) {
            const unsigned char* f = d;
            const unsigned char* fEnd = d + len;
            auto take = [&](std::uint64_t& field) {
                if (fEnd - f >= 8) {
                    field = U64(f);
                    f += 8;
                }
            };
            if (e.size == kInZip64Extra) {
                take(e.size);
            }
            if (e.packedSize == kInZip64Extra) {
                take(e.packedSize);
            }
            if (offset == kInZip64Extra) {
                take(offset);
            }
        } else if (id == kExtendedTimestampExtra && len >= 5 && (d[0] & 1U) != 0) {
            e.modified = static_cast<std::int64_t>(U32(d + 1));
            extras.haveUnixTime = true;
        } else if (id == kUnicodePathExtra && len >= 5 && d[0] == 1) {
            const std::uint32_t nameCrc = U32(d + 1);
            if (libdeflate_crc32(0, e.rawName.data(), e.rawName.size()) == nameCrc) {
                extras.unicodeName.assign(reinterpret_cast<const char*>(d + 5), len - 5);
            }
        } else if (id == kAesExtra && len >= 7 && e.method == kAesMethod) {
            e.aesVersion = U16(d);
            e.method = U16(d + 5);
        }
        x = d + len;
    }
    return extras;
}

// The entry's name in UTF-8 where it can be had, with '/' as separator: a
// name marked as UTF-8 is kept as stored, as is one from a system other than
// DOS; a matching "up" field gives the UTF-8 name of the others.
std::string EntryName(const ZipEntry& e, const std::string& unicodeName) {
    const bool markedUtf8 = (e.flags & 0x800U) != 0;
    std::string name = e.rawName;
    if (!markedUtf8 && !unicodeName.empty()) {
        name = unicodeName;
    } else if (!markedUtf8 && IsDosHost(e.host)) {
        name = Cp437ToUtf8(e.rawName);
    }
    if (IsDosHost(e.host)) {
        std::replace(name.begin(), name.end(), '\\', '/');
    }
    return name;
}

}  // namespace

// What the end records say about the central directory.
struct ZipArchive::DirectoryLocation {
    std::uint64_t endRecord = 0;  // file position of the end of central directory record
    std::uint64_t count = 0;      // entries
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // as stored, which prepended data may have shifted
    std::uint64_t end = 0;     // file position right after the directory
    std::uint16_t disk = 0;
    std::uint16_t directoryDisk = 0;
    bool zip64 = false;
};

Status ZipArchive::ReadEndRecord(DirectoryLocation& location) {
    if (m_size < kEndSize) {
        return Bad("not a ZIP archive (too short)");
    }
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const std::uint64_t tailSize = std::min<std::uint64_t>(m_size, kEndSize + 0xFFFF);
    const std::uint64_t tailStart = m_size - tailSize;
    ByteBuffer tailBuffer;
    const unsigned char* tail = Read(tailStart, tailSize, tailBuffer);
    if (tail == nullptr) {
        return Bad("cannot read the end of the archive");
    }
    std::int64_t found = -1;
    for (std::int64_t p = static_cast<std::int64_t>(tailSize - kEndSize); p >= 0; --p) {
        const unsigned char* q = tail + p;
        if (U32(q) == kEndSignature &&
            static_cast<std::uint64_t>(p) + kEndSize + U16(q + 20) <= tailSize) {
            found = p;
            break;
        }
    }
    if (found < 0) {
        return Bad("not a ZIP archive (no end of central directory)");
    }
    const unsigned char* end = tail + found;
    location.endRecord = tailStart + static_cast<std::uint64_t>(found);
    m_commentLength = U16(end + 20);
    location.count = U16(end + 10);
    location.size = U32(end + 12);
    location.offset = U32(end + 16);
    location.end = location.endRecord;
    location.disk = U16(end + 4);
    location.directoryDisk = U16(end + 6);
    return {};
}

Status ZipArchive::ReadZip64EndRecord(DirectoryLocation& location) {
    const std::uint64_t endPos = location.endRecord;
    if (endPos < kZip64LocatorSize) {
        return {};
    }
    unsigned char locator[kZip64LocatorSize];
    if (!ReadAt(locator, sizeof locator, endPos - kZip64LocatorSize) ||
        U32(locator) != kZip64LocatorSignature) {
        return {};
    }
    // The zip64 end record lies right before the locator; its stated
    // offset may be off by the length of data prepended to the archive.
    unsigned char record[kZip64EndSize];
    const std::uint64_t stated = U64(locator + 8);
    std::uint64_t at = stated;
    bool ok = at + kZip64EndSize <= m_size && ReadAt(record, sizeof record, at) &&
              U32(record) == kZip64EndSignature;
    if (!ok && endPos >= kZip64LocatorSize + kZip64EndSize) {
        at = endPos - kZip64LocatorSize - kZip64EndSize;
        ok = ReadAt(record, sizeof record, at) && U32(record) == kZip64EndSignature;
    }
    if (!ok) {
        return Bad("zip64 end of central directory record missing");
    }
    if (U32(record + 16) != 0 || U32(record + 20) != 0) {
        return Bad("multi-part archives are not supported");
    }
    location.count = U64(record + 32);
    location.size = U64(record + 40);
    location.offset = U64(record + 48);
    location.end = at;
    location.zip64 = true;
    return {};
}

Status ZipArchive::ReadCentralEntries(const unsigned char* dir, const DirectoryLocation& location,
                                      std::uint64_t bias) {
    m_entries.reserve(std::min<std::uint64_t>(location.count, location.size / kCentralSize));
    DosTimes dosTimes;
    std::uint64_t pos = 0;
    while (pos + kCentralSize <= location.size) {
        const unsigned char* c = dir + pos;
        if (U32(c) != kCentralSignature) {
            break;
        }
        const std::size_t nameLen = U16(c + 28);
        const std::size_t extraLen = U16(c + 30);
        const std::size_t commentLen = U16(c + 32);
        if (pos + kCentralSize + nameLen + extraLen + commentLen > location.size) {
            return Bad("central directory entry runs past the directory");
        }
        ZipEntry e;
        e.index = static_cast<std::uint32_t>(m_entries.size());
        e.host = c[5];
        e.flags = U16(c + 8);
        e.method = U16(c + 10);
        const std::uint16_t dosTime = U16(c + 12);
        const std::uint16_t dosDate = U16(c + 14);
        e.crc = U32(c + 16);
        e.packedSize = U32(c + 20);
        e.size = U32(c + 24);
        e.internalAttributes = U16(c + 36);
        e.externalAttributes = U32(c + 38);
        std::uint64_t offset = U32(c + 42);
        const std::uint16_t startDisk = U16(c + 34);
        e.rawName.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLen);
        const CentralExtras extras =
            ReadExtraFields(c + kCentralSize + nameLen, extraLen, e, offset);
        if (!location.zip64 && startDisk != 0 && startDisk != 0xFFFF) {
            return Bad("multi-part archives are not supported");
        }
        if (offset > std::numeric_limits<std::uint64_t>::max() - bias) {
            return Bad("entry offset out of range");
        }
        e.headerOffset = offset + bias;
        if (!extras.haveUnixTime) {
            e.modified = dosTimes.ToEpoch(dosDate, dosTime);
        }
        e.name = EntryName(e, extras.unicodeName);
        m_entries.push_back(std::move(e));
        pos += kCentralSize + nameLen + extraLen + commentLen;
    }
    // Archives of more than 65535 entries without zip64 records store the
    // count modulo 65536; anything else short of the stated count is damage.
    const std::uint64_t parsed = m_entries.size();
    const std::uint64_t count = location.count;
    if (parsed != count && (location.zip64 || (parsed & 0xFFFFU) != (count & 0xFFFFU))) {
        return Bad("central directory holds " + std::to_string(parsed) + " entries, " +
                   std::to_string(count) + " expected");
    }
    return {};
}

Status ZipArchive::ReadDirectory() {
    DirectoryLocation location;
    if (Status status = ReadEndRecord(location); !status.Ok()) {
        return status;
    }
    if (Status status = ReadZip64EndRecord(location); !status.Ok()) {
        return status;
    }
    if (!location.zip64 && (location.disk != 0 || location.directoryDisk != 0)) {
        return Bad("multi-part archives are not supported");
    }
    if (location.size > location.end) {
        return Bad("central directory larger than the archive");
    }
    // Where the directory really starts; data prepended to the archive (a
    // self-extractor stub) shifts every stored offset by the same amount.
    const std::uint64_t dirStart = location.end - location.size;
    if (location.offset > dirStart) {
        return Bad("central directory offset beyond the archive");
    }
    const std::uint64_t bias = dirStart - location.offset;
    m_directoryStart = dirStart;

    ByteBuffer dirBuffer;
    const unsigned char* dir = Read(dirStart, location.size, dirBuffer);
    if (dir == nullptr) {
        return Bad("cannot read the central directory");
    }
    return ReadCentralEntries(dir, location, bias);
}

Status ZipArchive::CheckLayout() {
    // In file order, so that one read serves the headers of many small entries.
    std::vector<std::uint32_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].headerOffset < m_entries[b].headerOffset;
    });
    constexpr std::size_t kWindow = 16U << 10;
    std::vector<unsigned char> window(kWindow);
    std::uint64_t windowStart = 0;
    std::uint64_t windowSize = 0;
    std::uint64_t previousEnd = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        ZipEntry& e = m_entries[order[at]];
        if (e.headerOffset > m_directoryStart || m_directoryStart - e.headerOffset < kLocalSize) {
            return Bad(e.name + ": local header missing or damaged");
        }
        if (e.headerOffset < windowStart ||
            e.headerOffset + kLocalSize > windowStart + windowSize) {
            // One read for this header and those close behind it, without
            // the data of the larger entries between them.
            windowStart = e.headerOffset;
            std::uint64_t windowEnd = windowStart + kLocalSize;
            for (std::size_t next = at + 1; next < order.size(); ++next) {
                const std::uint64_t header = m_entries[order[next]].headerOffset;
                if (header > m_directoryStart - kLocalSize ||
                    header + kLocalSize - windowStart > kWindow) {
                    break;
                }
                windowEnd = header + kLocalSize;
            }
            windowSize = windowEnd - windowStart;
            if (!ReadAt(window.data(), windowSize, windowStart)) {
                return Bad(e.name + ": local header missing or damaged");
            }
        }
        const unsigned char* local = window.data() + (e.headerOffset - windowStart);
        if (U32(local) != kLocalSignature) {
            return Bad(e.name + ": local header missing or damaged");
        }
        const std::uint64_t data = e.headerOffset + kLocalSize + U16(local + 26) + U16(local + 28);
        if (data > m_directoryStart || m_directoryStart - data < e.packedSize) {
            return Bad(e.name + ": entry data runs past the central directory");
        }
        // Entries sharing bytes are the way small archives are built to
        // unpack to gigabytes.
        if (e.headerOffset < previousEnd) {
            return Bad(e.name + ": entries overlap inside the archive (possible zip bomb)");
        }
        e.dataOffset = data;
        previousEnd = data + e.packedSize;
    }
    return {};
}

}  // namespace vellumar::unzip
