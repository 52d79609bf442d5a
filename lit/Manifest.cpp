/*
 * Writes and reads the manifest: a root folder name, then four groups (linear pages, non-linear
 * pages, stylesheets, images). Each group is a u32 count followed by its items, each item a u32
 * offset, three counted UTF-8 strings (id, href, media type) and a zero byte. PageOffsets and
 * BuildManifest sum item sizes over the page groups in the same order, so the page offsets written
 * equal those PageOffsets returns. ParseManifest reads this layout back and keeps offsets only for
 * the two page groups.
 */
#include "lit/Manifest.h"

namespace vellumar::lit {

namespace {

void PutCounted(Bytes& out, std::string_view text) {
    // The count is of code points, not bytes, and is itself written as a UTF-8 character. For
    // example "café" (5 bytes) gets count 4, written as the single byte 4.
    PutUtf8CodePoint(out, static_cast<std::uint32_t>(CodePointCount(text)));
    PutText(out, text);
}

// Reads one UTF-8 character.
Result<std::uint32_t> ReadCodePoint(ByteCursor& cursor) {
    const auto lead = cursor.Take(1);
    if (!lead) {
        return lead.Error();
    }
    const std::uint8_t b = (*lead)[0];
    // The lead byte fixes how many continuation bytes follow, and 0x3f >> extra keeps its 5, 4 or
    // 3 payload bits. For 0xc3 0xa9: extra is 1 and cp starts at 0x03, then (0x03 << 6) | 0x29
    // gives 0xe9.
    const int extra = b < 0x80             ? 0
                      : (b & 0xe0) == 0xc0 ? 1
                      : (b & 0xf0) == 0xe0 ? 2
                      : (b & 0xf8) == 0xf0 ? 3
                                           : -1;
    if (extra < 0) {
        return Failure{"no UTF-8 character starts with byte " + std::to_string(b)};
    }
    std::uint32_t cp = extra == 0 ? b : b & (0x3fU >> extra);
    const auto rest = cursor.Take(static_cast<std::size_t>(extra));
    if (!rest) {
        return rest.Error();
    }
    for (std::uint8_t c : *rest) {
        if ((c & 0xc0) != 0x80) {
            return Failure{"a UTF-8 character is cut short"};
        }
        cp = cp << 6 | (c & 0x3fU);
    }
    return cp;
}

// A count of characters, then the characters, kept as they are stored.
Result<std::string> ReadCounted(ByteCursor& cursor, std::span<const std::uint8_t> bytes) {
    const auto count = ReadCodePoint(cursor);
    if (!count) {
        return count.Error();
    }
    const std::size_t start = cursor.Position();
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (auto character = ReadCodePoint(cursor); !character) {
            return character.Error();
        }
    }
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(cursor.Position()));
}

}  // namespace

Result<ParsedManifest> ParseManifest(std::span<const std::uint8_t> bytes) {
    // Every field read goes through here: a failure, whatever its cause, is
    // reported as what it means for the manifest.
    const auto truncated = [](const Failure& cause) {
        return Failure{"manifest is truncated (" + cause.reason + ")"};
    };
    ParsedManifest parsed;
    ByteCursor cursor(bytes);
    // The root folder is a one-byte length and that many bytes, which are skipped. Empty input
    // fails here as truncated.
    const auto rootSize = cursor.Take(1);
    if (!rootSize) {
        return truncated(rootSize.Error());
    }
    if (auto root = cursor.Take((*rootSize)[0]); !root) {
        return truncated(root.Error());
    }
    auto& g = parsed.groups;
    for (auto* group : {&g.linear, &g.nonlinear, &g.stylesheets, &g.images}) {
        const auto count = cursor.U32();
        if (!count) {
            return truncated(count.Error());
        }
        // Items are read one at a time with nothing reserved, so a count larger than the data
        // fails at the first missing field.
        for (std::uint32_t i = 0; i < *count; ++i) {
            const auto offset = cursor.U32();
            if (!offset) {
                return truncated(offset.Error());
            }
            ManifestItem item;
            for (std::string* field : {&item.id, &item.href, &item.mediaType}) {
                auto text = ReadCounted(cursor, bytes);
                if (!text) {
                    return truncated(text.Error());
                }
                *field = std::move(*text);
            }
            // The terminator's value is not checked; only its presence is.
            if (auto terminator = cursor.Take(1); !terminator) {
                return truncated(terminator.Error());
            }
            // Page offsets are collected linear first, then non-linear, in item order.
            if (group == &g.linear || group == &g.nonlinear) {
                parsed.offsets.push_back(*offset);
            }
            group->push_back(std::move(item));
        }
    }
    return parsed;
}

// Encodes as 1 to 4 bytes by range. For example 0xe9 becomes 0xc3 0xa9.
void PutUtf8CodePoint(Bytes& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<std::uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xc0 | cp >> 6));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<std::uint8_t>(0xe0 | cp >> 12));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3f)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xf0 | cp >> 18));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3f)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3f)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3f)));
    }
}

// Counts every byte that is not a continuation byte (10xxxxxx). For well-formed UTF-8 this matches
// the characters ReadCodePoint reads.
std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Running sums of content size over linear, then non-linear items. Sizes 100, 50 and 30 give 0,
// 100 and 150.
std::vector<std::uint64_t> PageOffsets(const ManifestGroups& groups) {
    std::vector<std::uint64_t> offsets;
    std::uint64_t offset = 0;
    for (const auto* group : {&groups.linear, &groups.nonlinear}) {
        for (const ManifestItem& item : *group) {
            offsets.push_back(offset);
            offset += item.size;
        }
    }
    return offsets;
}

Bytes BuildManifest(const ManifestGroups& groups) {
    Bytes out;
    // One root folder, "\".
    out.push_back(1);
    out.push_back('\\');
    std::uint64_t offset = 0;
    for (const auto* group :
         {&groups.linear, &groups.nonlinear, &groups.stylesheets, &groups.images}) {
        const bool pages = group == &groups.linear || group == &groups.nonlinear;
        PutU32(out, static_cast<std::uint32_t>(group->size()));
        for (const ManifestItem& item : *group) {
            // Stylesheets and images are written with offset 0. The running sum still grows past
            // pages, but only page items use it.
            PutU32(out, pages ? static_cast<std::uint32_t>(offset) : 0);
            PutCounted(out, item.id);
            PutCounted(out, item.href);
            PutCounted(out, item.mediaType);
            out.push_back(0);
            offset += item.size;
        }
    }
    return out;
}

}  // namespace vellumar::lit
