#pragma once
// Reads the token form back: a stream of tokens, and from it readable XHTML
// (pages) or OPF (/meta) markup. Bad input (truncated, numbers out of range,
// unknown names, nesting deeper than kMaxTokenDepth) gives an error with the
// byte offset, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lit/markup/ManifestIds.h"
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

struct DecodeError {
    std::string message;
    std::size_t offset = 0;
};

std::variant<std::vector<Token>, DecodeError> ReadTokens(std::span<const std::uint8_t> bytes,
                                                         const TokenMap& map);

// Markup of a page; book links are written as hrefs relative to pageHref when
// ids knows the id, as "id#fragment" otherwise.
std::variant<std::string, DecodeError> DecodePage(std::span<const std::uint8_t> bytes,
                                                  const ManifestIds& ids,
                                                  std::string_view pageHref);

// Markup of /meta; "%name" attributes are shown as "ms--name".
std::variant<std::string, DecodeError> DecodeMetadata(std::span<const std::uint8_t> bytes,
                                                      const ManifestIds& ids);

}  // namespace vellumar::lit
