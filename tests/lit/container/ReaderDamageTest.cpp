// LitReader on damaged files: each damage gives an error value (when opening
// or when reading what it touched), never a crash, a hang or a huge
// allocation. Run under the sanitizers to see the "never".
#include <gtest/gtest.h>

#include <functional>

#include "LitFiles.h"
#include "TestBooks.h"
#include "lit/Format.h"
#include "lit/Header.h"

namespace vellumar::lit::test {
namespace {

// The piece table follows the primary header, and the secondary header follows the piece table.
// The cases patch fields relative to these.
constexpr std::size_t kPieceTable = kPrimaryHeaderSize;
constexpr std::size_t kSecondary = kPrimaryHeaderSize + kPieceCount * kPieceSize;

// Built once and shared. Every case copies it before damaging it, so cases cannot affect each
// other.
const Bytes& GoodFile() {
    static const Bytes file = WriteFixed(BookWithLargePage(300 * 1024));
    return file;
}

std::vector<DirectoryEntry> GoodEntries() {
    return OpenBytes(GoodFile()).Entries();
}

void SetU64(Bytes& file, std::size_t at, std::uint64_t value) {
    PatchU64(file, at, value);
}

// Writes value little-endian: byte at + i holds bits 8*i to 8*i+7. Example: 0x0102 gives 02 01
// followed by six zeros.
void PatchU64Span(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Changes the entry `name` with `change`, then rebuilds the directory.
Bytes WithEntry(const std::string& name, const std::function<void(DirectoryEntry&)>& change) {
    // Every entry with that name is changed; all others and section 0's bytes stay as they were.
    auto entries = GoodEntries();
    for (DirectoryEntry& e : entries) {
        if (e.name == name) {
            change(e);
        }
    }
    return WithDirectory(GoodFile(), entries);
}

// Overwrites the bytes of a section-0 entry in place.
Bytes WithEntryBytes(const std::string& name,
                     const std::function<void(std::span<std::uint8_t>)>& change) {
    Bytes file = GoodFile();
    LitReader reader = OpenBytes(file);
    const DirectoryEntry* e = reader.Find(name);
    // The u64 at offset 216 of the secondary header is where content starts. Entry offsets count
    // from there, so name must be a section-0 entry.
    const std::size_t contentOffset = static_cast<std::size_t>(GetU64(file, kSecondary + 216));
    change(std::span(file).subspan(contentOffset + e->offset, e->size));
    return file;
}

const std::string kStorage = "::DataSpace/Storage/MSCompressed/";
const std::string kResetTable =
    kStorage + "Transform/" + std::string(kLzxGuid) + "/InstanceData/ResetTable";

// Opens the file, then decodes every section and entry; true when some step
// reported an error.
bool SomeStepFails(const Bytes& file) {
    // An open failure counts as reported only if it carries a non-empty reason.
    auto opened = LitReader::FromBytes(file);
    if (!opened) {
        EXPECT_FALSE(opened.Error().reason.empty());
        return true;
    }
    // Nothing stops at the first failure. The book key, every section and every entry are all
    // tried, so each decoding path runs on the damaged data.
    LitReader* reader = &*opened;
    bool failed = !reader->BookKey().Ok();
    for (std::uint32_t i = 0; i < reader->SectionNames().size(); ++i) {
        failed |= !reader->Section(i).Ok();
    }
    for (const DirectoryEntry& entry : reader->Entries()) {
        auto read = reader->ReadEntry(entry);
        if (!read) {
            EXPECT_FALSE(read.Error().reason.empty());
            failed = true;
        }
    }
    return failed;
}

TEST(LitReaderDamageTest, TheGoodFileReadsWithoutErrors) {
    EXPECT_FALSE(SomeStepFails(GoodFile()));
}

TEST(LitReaderDamageTest, EveryDamageIsReported) {
    // The cut files keep 30 bytes, 2000 bytes, or all but the last 100 bytes.
    const struct {
        const char* what;
        std::function<Bytes()> make;
    } cases[] = {
        {"empty file", [] { return Bytes{}; }},
        {"cut inside the header",
         [] { return Bytes(GoodFile().begin(), GoodFile().begin() + 30); }},
        {"cut inside the directory",
         [] { return Bytes(GoodFile().begin(), GoodFile().begin() + 2000); }},
        {"cut inside the content",
         [] { return Bytes(GoodFile().begin(), GoodFile().end() - 100); }},
        {"wrong signature",
         [] {
             Bytes f = GoodFile();
             f[0] = 'X';
             return f;
         }},
        {"unknown version",
         [] {
             Bytes f = GoodFile();
             // These cases patch the header at byte 8, byte 16 and bytes 20 to 22.
             f[8] = 2;
             return f;
         }},
        {"piece count zero",
         [] {
             Bytes f = GoodFile();
             f[16] = 0;
             return f;
         }},
        {"secondary header past the end",
         [] {
             Bytes f = GoodFile();
             f[20] = 0xff, f[21] = 0xff, f[22] = 0xff;
             return f;
         }},
        {"directory outside the file",
         [] {
             Bytes f = GoodFile();
             // Offset 16 of the piece table holds the directory's position, and the u64 at 24
             // holds its size.
             SetU64(f, kPieceTable + 16, f.size() - 10);
             return f;
         }},
        {"directory size off by one",
         [] {
             Bytes f = GoodFile();
             SetU64(f, kPieceTable + 24, GetU64(f, kPieceTable + 24) + 1);
             return f;
         }},
        {"huge chunk count",
         [] {
             Bytes f = GoodFile();
             // The case writes a huge u64 at byte 24 of the directory header. The next case zeroes
             // the two bytes at byte 8 of the directory header.
             SetU64(f, static_cast<std::size_t>(GetU64(f, kPieceTable + 16)) + 24,
                    0x0fffffffffffffffULL);
             return f;
         }},
        {"chunk size zero",
         [] {
             Bytes f = GoodFile();
             const auto at = static_cast<std::size_t>(GetU64(f, kPieceTable + 16)) + 8;
             f[at] = f[at + 1] = 0;
             return f;
         }},
        {"content offset past the end",
         [] {
             Bytes f = GoodFile();
             // Offset 216 of the secondary header holds the content offset; the next case
             // overwrites the ITSF tag at offset 200.
             SetU64(f, kSecondary + 216, f.size() + 1);
             return f;
         }},
        {"no ITSF block",
         [] {
             Bytes f = GoodFile();
             f[kSecondary + 200] = 'X';
             return f;
         }},
        {"entry outside the file",
         [] { return WithEntry("/data/cover", [](DirectoryEntry& e) { e.offset = 1ULL << 40; }); }},
        {"entry size wraps",
         [] { return WithEntry("/data/cover", [](DirectoryEntry& e) { e.size = ~0ULL - 2; }); }},
        {"entry outside its section",
         [] {
             // Section 1 entries point into its decoded bytes, so an offset raised by 2^30 lands
             // past them.
             return WithEntry("/data/ch1/content", [](DirectoryEntry& e) { e.offset += 1 << 30; });
         }},
        {"entry in a section that does not exist",
         [] { return WithEntry("/data/ch1/content", [](DirectoryEntry& e) { e.section = 9; }); }},
        {"section stored inside itself",
         [] { return WithEntry(kStorage + "Content", [](DirectoryEntry& e) { e.section = 1; }); }},
        {"compressed content cut short",
         [] { return WithEntry(kStorage + "Content", [](DirectoryEntry& e) { e.size = 3; }); }},
        {"reset table cut short",
         [] { return WithEntry(kResetTable, [](DirectoryEntry& e) { e.size = 48; }); }},
        {"no name list",
         [] {
             return WithEntry("::DataSpace/NameList", [](DirectoryEntry& e) { e.name = "::x"; });
         }},
        {"name list cut short",
         [] { return WithEntry("::DataSpace/NameList", [](DirectoryEntry& e) { e.size = 9; }); }},
        {"reset table claims a huge section",
         [] {
             // Patches the u64 at byte 16 of the reset table to 2^50.
             return WithEntryBytes(kResetTable, [](auto b) { PatchU64Span(b, 16, 1ULL << 50); });
         }},
        {"reset table entry past the content",
         [] {
             // Reset entries are u64s from byte 40. This case moves entry 4 far past the content.
             return WithEntryBytes(kResetTable,
                                   [](auto b) { PatchU64Span(b, 40 + 4 * 8, 1ULL << 40); });
         }},
        {"reset table entries out of order",
         [] {
             return WithEntryBytes(kResetTable, [](auto b) {
                 // Entry 8 is set one below entry 4, so the entries no longer rise.
                 PatchU64Span(b, 40 + 8 * 8, GetU64(b, 40 + 4 * 8) - 1);
             });
         }},
        {"unsupported frame size",
         [] { return WithEntryBytes(kResetTable, [](auto b) { PatchU64Span(b, 32, 0x10000); }); }},
        {"unsupported LZX window",
         [] { return WithEntryBytes(kStorage + "ControlData", [](auto b) { b[12] = 0x10; }); }},
        {"no LZXC tag",
         [] { return WithEntryBytes(kStorage + "ControlData", [](auto b) { b[4] = 'X'; }); }},
        {"control data length past its end",
         [] { return WithEntryBytes(kStorage + "ControlData", [](auto b) { b[0] = 0x40; }); }},
        {"unknown transform",
         [] { return WithEntryBytes(kStorage + "Transform/List", [](auto b) { b[0] ^= 0xff; }); }},
        {"LZX stream that does not decode",
         [] {
             // The first 4096 bytes of the compressed content, or all of it if shorter, become
             // 0xff.
             return WithEntryBytes(kStorage + "Content", [](auto b) {
                 std::fill(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 4096), 0xff);
             });
         }},
        {"sealing that does not unseal",
         [] { return WithEntryBytes("/DRMStorage/DRMSealed", [](auto b) { b[0] ^= 1; }); }},
    };
    // Each damaged file is made fresh. EXPECT lets every case run and names each one that went
    // unreported.
    for (const auto& c : cases) {
        EXPECT_TRUE(SomeStepFails(c.make())) << c.what;
    }
}

}  // namespace
}  // namespace vellumar::lit::test
