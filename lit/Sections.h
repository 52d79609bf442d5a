#pragma once
// The four sections while a file is being put together, the directory
// entries that point into them, and the ::DataSpace entries that describe how
// sections 1 to 3 are stored (LZX for 1, LZX then DES for 2, DES for 3).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lit/Bytes.h"
#include "lit/Directory.h"
#include "lit/Format.h"
#include "lit/Sealing.h"

namespace vellumar::lit {

class SectionsBuilder final {
  public:
    // Room for `bytes` in a section, so that a large one grows only once.
    void Reserve(Section section, std::size_t bytes) { m_sections[section].reserve(bytes); }
    // Appends data to a section; an empty file gets offset 0.
    void AddFile(std::string name, std::span<const std::uint8_t> data,
                 Section section = kUncompressed);
    // A folder entry; the name gets its trailing '/'.
    void AddFolder(std::string name, std::uint64_t offset = 0, std::uint64_t size = 0);

    // Stores sections 1 to 3 into section 0 under ::DataSpace (compressing
    // section 1 with `threads` workers, encrypting with `bookKey`) and adds
    // the name list and the transform folders. Call once, after the last
    // file of sections 1 to 3.
    void AddDataSpace(const DesKey& bookKey, unsigned threads);

    const std::vector<DirectoryEntry>& Entries() const { return m_entries; }
    const Bytes& Data(Section section) const { return m_sections[section]; }

  private:
    std::array<Bytes, 4> m_sections;
    std::vector<DirectoryEntry> m_entries;
};

// ::DataSpace/Storage/<section name>, the folder of a stored section.
std::string StoragePath(Section section);

}  // namespace vellumar::lit
