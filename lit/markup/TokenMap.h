#pragma once
// The numbering that LIT's token form gives to element and attribute names:
// one map for pages (HTML) and one for the package metadata (OPF). Names the
// map does not know are written out in full by the encoders ("custom").
//
// Lookups go both ways. Attribute numbers can be shared by all tags or belong
// to one tag; encoding prefers the shared number when a name has both, and
// decoding looks at the tag's own numbers first, as readers do.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellumar::lit {

struct TokenName {
    std::uint32_t number;
    std::string_view name;
};

struct TagAttributeName {
    std::uint32_t tag;
    std::uint32_t number;
    std::string_view name;
};

class TokenMap final {
  public:
    TokenMap(std::span<const TokenName> tags, std::span<const TokenName> attributes,
             std::span<const TagAttributeName> tagAttributes);

    std::optional<std::uint32_t> TagNumber(std::string_view name) const;
    std::optional<std::string_view> TagName(std::uint32_t number) const;

    // tag is the element's number, or nullopt for an element written in full.
    std::optional<std::uint32_t> AttributeNumber(std::optional<std::uint32_t> tag,
                                                 std::string_view name) const;
    std::optional<std::string_view> AttributeName(std::optional<std::uint32_t> tag,
                                                  std::uint32_t number) const;

  private:
    static std::uint64_t Key(std::uint32_t tag, std::uint32_t number) {
        return (std::uint64_t{tag} << 32) | number;
    }

    std::unordered_map<std::string_view, std::uint32_t> m_tagNumbers;
    std::unordered_map<std::uint32_t, std::string_view> m_tagNames;
    std::unordered_map<std::string_view, std::uint32_t> m_attributeNumbers;
    std::unordered_map<std::uint32_t, std::string_view> m_attributeNames;
    std::unordered_map<std::string, std::uint32_t> m_tagAttributeNumbers;  // "tag\0name"
    std::unordered_map<std::uint64_t, std::string_view> m_tagAttributeNames;
};

const TokenMap& HtmlTokenMap();
const TokenMap& OpfTokenMap();

}  // namespace vellumar::lit
