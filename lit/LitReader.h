#pragma once
// Reads the container of a LIT file (ours or another writer's): the
// directory, the section names, and any entry with its section decoded
// (DES with the unsealed book key, LZX window by window from the reset
// table). Bad input gives a failure with its reason, never a crash or a hang; memory stays
// within a fixed multiple of the file's size.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lit/Bytes.h"
#include "lit/Directory.h"
#include "lit/Sealing.h"

namespace vellumar::lit {

class LitReader final {
  public:
    static Result<LitReader> Open(const std::string& path);
    static Result<LitReader> FromBytes(Bytes file);

    // In the order the directory stores them (sorted by name).
    const std::vector<DirectoryEntry>& Entries() const { return m_entries; }
    const DirectoryEntry* Find(std::string_view name) const;
    const std::vector<std::string>& SectionNames() const { return m_sectionNames; }
    std::uint32_t Timestamp() const { return m_timestamp; }
    std::uint32_t LanguageId() const { return m_languageId; }

    // The entry's bytes, its section decoded.
    Result<Bytes> Read(std::string_view name);
    Result<Bytes> ReadEntry(const DirectoryEntry& entry);
    // A section's decoded size as its SpanInfo records it (section 0: all
    // bytes after the content offset), without decoding it.
    Result<std::uint64_t> SectionSize(std::uint32_t index);
    // A whole section, decoded (cached).
    Result<Bytes> Section(std::uint32_t index);
    // The book key from DRMSealed; an error when the sealing does not check out.
    Result<DesKey> BookKey();

  private:
    LitReader() = default;
    Result<void> Parse();
    Result<void> ParseDirectory(std::span<const std::uint8_t> piece);
    Result<void> ParseNameList();
    Result<std::span<const std::uint8_t>> Section0Range(std::uint64_t offset,
                                                        std::uint64_t size) const;
    Result<Bytes> DecodeSection(std::uint32_t index);
    // The cached decoded section (decoding it on first use).
    Result<const Bytes*> CachedSection(std::uint32_t index);

    Bytes m_file;
    std::uint64_t m_contentOffset = 0;
    std::uint32_t m_timestamp = 0;
    std::uint32_t m_languageId = 0;
    std::vector<DirectoryEntry> m_entries;
    std::map<std::string, std::size_t, std::less<>> m_byName;
    std::vector<std::string> m_sectionNames;
    std::map<std::uint32_t, Bytes> m_decoded;
    std::vector<std::uint32_t> m_decoding;  // guards against sections that need themselves
};

// An LZX section as the reset table cuts it: every 128 KB window decoded on
// its own from the compressed offset the table gives for it.
Result<Bytes> DecodeLzxSection(std::span<const std::uint8_t> content,
                               std::span<const std::uint8_t> control,
                               std::span<const std::uint8_t> resetTable);

}  // namespace vellumar::lit
