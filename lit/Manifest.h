#pragma once
// /manifest: the book's items in four groups (pages read in order, other
// pages, stylesheets, images), each item with its id, original href and media
// type, and for pages its offset in the run of all pages' token content.

#include <cstdint>
#include <string>
#include <vector>

#include "lit/Bytes.h"

namespace vellumar::lit {

struct ManifestItem {
    std::string id;
    std::string href;
    std::string mediaType;
    std::uint64_t size = 0;  // bytes of the stored item (token content for pages)
};

struct ManifestGroups {
    std::vector<ManifestItem> linear;  // in spine order
    std::vector<ManifestItem> nonlinear;
    std::vector<ManifestItem> stylesheets;
    std::vector<ManifestItem> images;
};

// Offsets of the pages, linear ones first, in the order given.
std::vector<std::uint64_t> PageOffsets(const ManifestGroups& groups);

Bytes BuildManifest(const ManifestGroups& groups);

// Reads /manifest back (sizes stay 0; offsets of pages are in `offsets`,
// linear ones first).
struct ParsedManifest {
    ManifestGroups groups;
    std::vector<std::uint64_t> offsets;
};
Result<ParsedManifest> ParseManifest(std::span<const std::uint8_t> bytes);

// A code point as UTF-8 (the format prefixes strings with their length in
// characters, written as one character).
void PutUtf8CodePoint(Bytes& out, std::uint32_t codePoint);
// Characters in a UTF-8 string.
std::size_t CodePointCount(std::string_view text);

}  // namespace vellumar::lit
