/*
 * Builds two-way lookup tables for a token numbering from three lists: tags, attributes shared by
 * all tags, and attributes of one tag. Per-tag attribute numbers are keyed by tag number plus name
 * when encoding, and by a 64-bit tag/number pair when decoding. AttributeNumber asks the shared
 * table first and AttributeName asks the tag's own table first, each falling back to the other.
 */
#include "lit/markup/TokenMap.h"

namespace vellumar::lit {
namespace {

// Key for the per-tag number table: the tag's decimal number, a NUL, then the name, so tag 7 with
// "href" gives "7\0href". Digits never include NUL, so two different pairs cannot give the same
// key.
std::string TagAttributeKey(std::uint32_t tag, std::string_view name) {
    std::string key = std::to_string(tag);
    key.push_back('\0');
    key.append(name);
    return key;
}

}  // namespace

// The maps hold the string_views they are given, not copies, so the names they point into must
// outlive the map.
TokenMap::TokenMap(std::span<const TokenName> tags, std::span<const TokenName> attributes,
                   std::span<const TagAttributeName> tagAttributes) {
    // Later entries win for names listed twice (OPF has two numbers for href).
    for (const TokenName& t : tags) {
        m_tagNumbers[t.name] = t.number;
        m_tagNames[t.number] = t.name;
    }
    for (const TokenName& a : attributes) {
        m_attributeNumbers[a.name] = a.number;
        m_attributeNames[a.number] = a.name;
    }
    for (const TagAttributeName& a : tagAttributes) {
        m_tagAttributeNumbers[TagAttributeKey(a.tag, a.name)] = a.number;
        m_tagAttributeNames[Key(a.tag, a.number)] = a.name;
    }
}

std::optional<std::uint32_t> TokenMap::TagNumber(std::string_view name) const {
    auto it = m_tagNumbers.find(name);
    if (it == m_tagNumbers.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string_view> TokenMap::TagName(std::uint32_t number) const {
    auto it = m_tagNames.find(number);
    if (it == m_tagNames.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::uint32_t> TokenMap::AttributeNumber(std::optional<std::uint32_t> tag,
                                                       std::string_view name) const {
    if (auto it = m_attributeNumbers.find(name); it != m_attributeNumbers.end()) {
        return it->second;
    }
    // An element written in full has no tag number, so only the shared numbers can apply to it.
    if (tag) {
        auto it = m_tagAttributeNumbers.find(TagAttributeKey(*tag, name));
        if (it != m_tagAttributeNumbers.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> TokenMap::AttributeName(std::optional<std::uint32_t> tag,
                                                        std::uint32_t number) const {
    if (tag) {
        auto it = m_tagAttributeNames.find(Key(*tag, number));
        if (it != m_tagAttributeNames.end()) {
            return it->second;
        }
    }
    if (auto it = m_attributeNames.find(number); it != m_attributeNames.end()) {
        return it->second;
    }
    return std::nullopt;
}

}  // namespace vellumar::lit
