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
#include "lit/lzx/Lzx.h"

namespace vellumar::lit {

// The sections LZX compresses (1 and 2) are compressed as their files come,
// window by window, so that they are never held whole.
class SectionsBuilder final {
  public:
    // With `threads` == 1, compression stays on the caller's thread;
    // otherwise it runs beside it.
    explicit SectionsBuilder(unsigned threads = 0);

    // Appends data to a section; an empty file gets offset 0.
    void AddFile(std::string name, std::span<const std::uint8_t> data,
                 Section section = kUncompressed);
    // A folder entry; the name gets its trailing '/'.
    void AddFolder(std::string name, std::uint64_t offset = 0, std::uint64_t size = 0);

    // Stores sections 1 to 3 into section 0 under ::DataSpace (finishing
    // the compression of 1 and 2, encrypting 2 and 3 with `bookKey`) and
    // adds the name list and the transform folders. Call once, after the
    // last file of sections 1 to 3.
    void AddDataSpace(const DesKey& bookKey);

    const std::vector<DirectoryEntry>& Entries() const { return m_entries; }
    // The bytes of section 0 or 3 (the compressed ones are not kept).
    const Bytes& Data(Section section) const { return m_sections[section]; }

  private:
    IncrementalLzx& CompressorOf(Section section) {
        return section == kCompressed ? m_lzx[0] : m_lzx[1];
    }

    std::array<Bytes, 4> m_sections;
    std::array<IncrementalLzx, 2> m_lzx;  // sections 1 and 2
    std::vector<DirectoryEntry> m_entries;
};

// ::DataSpace/Storage/<section name>, the folder of a stored section.
std::string StoragePath(Section section);

}  // namespace vellumar::lit
