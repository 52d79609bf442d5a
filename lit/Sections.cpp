/*
 * Collects the files of the four sections and the directory entries that point into them. Section
 * 0 is kept as closed pieces plus a growing last piece, so large files join it without being
 * copied. Sections 1 and 2 stream through one IncrementalLzx each as files arrive, and section 3
 * accumulates plainly. AddDataSpace, called last, finishes compression and encryption and stores
 * each of sections 1 to 3 in section 0 as a Content file, next to its control data, span info,
 * transform list and, for LZX, reset table.
 */
#include "lit/Sections.h"

#include "lit/lzx/Lzx.h"

namespace vellumar::lit {

namespace {

constexpr std::uint32_t kResetTableVersion = 3;
constexpr std::uint32_t kResetTableHeaderSize = 0x28;

Bytes NameList() {
    Bytes out;
    // A leading 16-bit value and the name count, then each name as its length, its characters in
    // 16-bit units and a zero terminator.
    PutU16(out, 0x3c);
    PutU16(out, static_cast<std::uint16_t>(kSectionNames.size()));
    for (std::string_view name : kSectionNames) {
        PutU16(out, static_cast<std::uint16_t>(name.size()));
        for (char c : name) {
            PutU16(out, static_cast<std::uint16_t>(c));
        }
        PutU16(out, 0);
    }
    return out;
}

bool Compressed(Section section) {
    return section == kCompressed || section == kCompressedSealed;
}

Bytes ResetTable(const LzxStream& stream, std::uint64_t uncompressedSize) {
    Bytes out;
    PutU32(out, kResetTableVersion);
    // The header fields written here (four 32-bit, three 64-bit) take 16 + 24 = 40 bytes, matching
    // kResetTableHeaderSize; the frame offsets follow.
    PutU32(out, static_cast<std::uint32_t>(stream.frameOffsets.size()));
    PutU32(out, 8);  // bytes per entry
    PutU32(out, kResetTableHeaderSize);
    PutU64(out, uncompressedSize);
    PutU64(out, stream.bytes.size());
    PutU64(out, kLzxFrameSize);
    // One offset per frame in the compressed bytes, made absolute by Join.
    for (std::uint64_t offset : stream.frameOffsets) {
        PutU64(out, offset);
    }
    return out;
}

}  // namespace

std::string StoragePath(Section section) {
    return "::DataSpace/Storage/" + std::string(kSectionNames[section]);
}

SectionsBuilder::SectionsBuilder(unsigned threads)
    : m_lzx{IncrementalLzx(threads != 1), IncrementalLzx(threads != 1)} {}

void SectionsBuilder::AddFile(std::string name, std::span<const std::uint8_t> data,
                              Section section) {
    std::uint64_t offset = 0;
    if (Compressed(section)) {
        IncrementalLzx& compressor = CompressorOf(section);
        // The offset is the plain bytes compressed so far, that is, where this file starts in the
        // section once decompressed; it must be read before Append grows it.
        offset = data.empty() ? 0 : compressor.Size();
        compressor.Append(data);
    } else {
        Bytes& target = m_sections[section];
        // Section 0's target is only its last piece, so the sizes of the earlier pieces are added;
        // section 3 is one buffer counted from zero.
        const std::uint64_t before = section == kUncompressed ? m_section0BeforeSize : 0;
        offset = data.empty() ? 0 : before + target.size();
        PutBytes(target, data);
    }
    // Records the plain size, not the size of any compressed form.
    m_entries.push_back({std::move(name), section, offset, data.size()});
}

void SectionsBuilder::AddWholeFile(std::string name, Bytes data) {
    // An empty file goes through AddFile so that it gets offset 0 and adds no empty piece.
    if (data.empty()) {
        AddFile(std::move(name), data);
        return;
    }
    // The current last piece is closed off and the file is moved in as a piece of its own; an
    // empty last piece follows, so later AddFile calls land after it.
    Bytes& last = m_sections[kUncompressed];
    m_section0BeforeSize += last.size();
    m_section0Before.push_back(std::move(last));
    last = {};
    m_entries.push_back({std::move(name), kUncompressed, m_section0BeforeSize, data.size()});
    m_section0BeforeSize += data.size();
    m_section0Before.push_back(std::move(data));
}

std::vector<std::span<const std::uint8_t>> SectionsBuilder::Section0() const {
    // The spans point into the builder's own buffers; nothing is copied.
    std::vector<std::span<const std::uint8_t>> pieces(m_section0Before.begin(),
                                                      m_section0Before.end());
    pieces.emplace_back(m_sections[kUncompressed]);
    return pieces;
}

std::uint64_t SectionsBuilder::Section0Size() const {
    return m_section0BeforeSize + m_sections[kUncompressed].size();
}

void SectionsBuilder::AddFolder(std::string name, std::uint64_t offset, std::uint64_t size) {
    // The slash is added only when missing; an empty name becomes "/".
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    m_entries.push_back({std::move(name), kUncompressed, offset, size});
}

void SectionsBuilder::AddDataSpace(const DesKey& bookKey) {
    AddFile("::DataSpace/NameList", NameList());
    struct Stored {
        Section section;
        bool lzx;
        bool des;
    };
    for (const Stored& stored :
         {Stored{kCompressed, true, false}, Stored{kCompressedSealed, true, true},
          Stored{kSealed, false, true}}) {
        Bytes content;
        std::uint64_t plainSize = 0;
        Bytes control, spans, transforms, resetTable;
        // Transforms are listed, and their control blocks stored, in the order
        // a reader undoes them: the last one applied comes first.
        if (stored.lzx) {
            PutBytes(transforms, PackedGuid(kLzxGuid));
            PutBytes(control, kLzxControl);
            IncrementalLzx& compressor = CompressorOf(stored.section);
            // The section's uncompressed length goes into SpanInfo and the reset table.
            plainSize = compressor.Size();
            PutU64(spans, plainSize);
            LzxStream stream = compressor.Finish();
            // An empty section keeps empty content and an empty reset table.
            if (plainSize != 0) {
                resetTable = ResetTable(stream, plainSize);
                content = std::move(stream.bytes);
            }
        } else {
            content = m_sections[stored.section];
            plainSize = content.size();
        }
        if (stored.des) {
            // DES is applied after LZX, so it is listed and its control block stored in front, and
            // section 2's SpanInfo holds the plain size twice, once per transform.
            Bytes listed;
            PutBytes(listed, PackedGuid(kDesGuid));
            PutBytes(listed, transforms);
            transforms = std::move(listed);
            Bytes controls(kDesControl.begin(), kDesControl.end());
            PutBytes(controls, control);
            control = std::move(controls);
            PutU64(spans, plainSize);
            // Empty content stays empty rather than becoming a padded block; non-empty content is
            // padded to whole 8-byte blocks.
            if (!content.empty()) {
                content = DesEncrypt(bookKey, content);
            }
        }
        const std::string root = StoragePath(stored.section);
        // Content, the large part, becomes a section 0 piece of its own; the small files after it
        // go through AddFile.
        AddWholeFile(root + "/Content", std::move(content));
        AddFile(root + "/ControlData", control);
        AddFile(root + "/SpanInfo", spans);
        AddFile(root + "/Transform/List", transforms);
        // LZX gets an InstanceData folder with the reset table, while DES gets only the folder.
        if (stored.lzx) {
            const std::string folder =
                root + "/Transform/" + std::string(kLzxGuid) + "/InstanceData";
            AddFolder(folder);
            AddFile(folder + "/ResetTable", resetTable);
        }
        if (stored.des) {
            AddFolder(root + "/Transform/" + std::string(kDesGuid) + "/InstanceData");
        }
    }
    // The root transform folders are added once, after all three sections.
    AddFolder("::Transform/" + std::string(kLzxGuid));
    AddFolder("::Transform/" + std::string(kDesGuid));
}

}  // namespace vellumar::lit
