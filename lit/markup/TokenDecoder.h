#pragma once
// Reads the token form back: a stream of tokens, and from it readable XHTML
// (pages) or OPF (/meta) markup. Bad input (truncated, numbers out of range,
// unknown names, nesting deeper than kMaxTokenDepth) fails with the byte
// offset in its reason ("at byte 12: ..."), never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"
#include "book/ManifestIds.h"
#include "lit/markup/TokenForm.h"
#include "lit/markup/TokenMap.h"

namespace vellumar::lit {

inline constexpr std::size_t kMaxTokenDepth = 1024;

struct DecodedAttribute {
    enum class Kind { Text, Number, BookLink, OtherLink };
    std::string name;   // "%guid" style names keep their "%"
    std::string value;  // BookLink: "id" or "id#fragment"; Number: decimal
    Kind kind = Kind::Text;
};

struct Token {
    enum class Kind { Open, Close, Text };
    Kind kind = Kind::Text;
    std::uint32_t flags = 0;  // Open and Close
    std::string name;         // Open and Close: the element name
    bool custom = false;      // Open: the name was written in full
    bool empty = false;       // Open: no content and no Close follows
    std::vector<DecodedAttribute> attributes;
    std::string text;        // Text, UTF-8
    std::size_t offset = 0;  // where the token starts
};

Result<std::vector<Token>> ReadTokens(std::span<const std::uint8_t> bytes, const TokenMap& map);

// Markup of a page; book links are written as hrefs relative to pageHref when
// ids knows the id, as "id#fragment" otherwise.
Result<std::string> DecodePage(std::span<const std::uint8_t> bytes, const book::ManifestIds& ids,
                               std::string_view pageHref);

// Markup of /meta; "%name" attributes are shown as "ms--name".
Result<std::string> DecodeMetadata(std::span<const std::uint8_t> bytes,
                                   const book::ManifestIds& ids);

}  // namespace vellumar::lit
