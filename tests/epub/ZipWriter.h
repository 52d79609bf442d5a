#pragma once
// Writes small ZIP archives for the EPUB tests, entry by entry, with the
// freedom the tests need: any name (also "../x"), stored or deflated data,
// and entries made from a repeated byte so that a 1 GB file packs into a
// small archive without being held in memory.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumar::epub::test {

struct ZipItem {
    std::string name;
    std::string data;
    std::uint64_t repeatZeros = 0;  // when non-zero: this many zero bytes instead of data
};

// False when the file cannot be written.
bool WriteZip(const std::string& path, const std::vector<ZipItem>& items);

// The files of a minimal valid EPUB 2 with one page holding `body`, plus any
// `extra` files (an item with the same name replaces the default one).
std::vector<ZipItem> MinimalEpub(const std::string& body, std::vector<ZipItem> extra = {});

}  // namespace vellumar::epub::test
