#pragma once
// The four sections while a file is being put together, the directory
// entries that point into them, and the ::DataSpace entries that describe how
// sections 1 to 3 are stored (LZX for 1, LZX then DES for 2, DES for 3).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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
    // The bytes of section 0, in order, in the pieces they are held in: the
    // compressed sections are most of a file, and are stored as LZX made
    // them rather than copied once more into one buffer.
    std::vector<std::span<const std::uint8_t>> Section0() const;
    std::uint64_t Section0Size() const;

  private:
    IncrementalLzx& CompressorOf(Section section) {
        return section == kCompressed ? m_lzx[0] : m_lzx[1];
    }
    // Appends a file to section 0 as a piece of its own, taking its bytes.
    void AddWholeFile(std::string name, Bytes data);

    // Sections 0 (its last piece) and 3; the compressed ones are not kept.
    std::array<Bytes, 4> m_sections;
    std::vector<Bytes> m_section0Before;  // the pieces of section 0 before the last
    std::uint64_t m_section0BeforeSize = 0;
    std::array<IncrementalLzx, 2> m_lzx;  // sections 1 and 2
    std::vector<DirectoryEntry> m_entries;
};

// ::DataSpace/Storage/<section name>, the folder of a stored section.
std::string StoragePath(Section section);

}  // namespace vellumar::lit
