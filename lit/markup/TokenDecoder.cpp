/*
 * Reads the token form back into tokens and markup. Reader walks the input as UTF-8 code points:
 * any non-zero value is text, and a NUL starts a tag, which is followed by its flags, a tag number
 * or written name, its attributes and a terminating 0. A stack of open element names supplies the
 * names of close tags and enforces kMaxTokenDepth. Render turns the tokens into markup text. It
 * writes "%" attributes as "ms--" and turns book links back into hrefs relative to the page
 * through ManifestIds. The first failure stops reading and is returned along with its byte offset.
 */
#include "lit/markup/TokenDecoder.h"

#include "book/Links.h"
#include "lit/markup/Utf8.h"

namespace vellumar::lit {
namespace {

// Characters that are not text (surrogates, values past U+10FFFF) show as
// U+FFFD.
void AppendText(std::string& out, std::uint32_t c) {
    if (c > kMaxCodepoint || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    AppendUtf8(out, c);
}

class Reader final {
  public:
    Reader(std::span<const std::uint8_t> bytes, const TokenMap& map) : m_bytes(bytes), m_map(map) {}

    Result<std::vector<Token>> Run() {
        std::vector<Token> tokens;
        std::vector<std::string> open;
        Token text;
        while (m_pos < m_bytes.size() && !m_error) {
            const std::size_t start = m_pos;
            const auto c = Next();
            if (!c) {
                break;
            }
            // Successive characters merge into one Text token whose offset is where its first
            // character began.
            if (*c != 0) {
                if (text.text.empty()) {
                    text.offset = start;
                }
                AppendText(text.text, *c);
                continue;
            }
            if (!text.text.empty()) {
                tokens.push_back(std::move(text));
                text = Token{};
            }
            const auto flags = Next();
            // When flags is missing, Next has already recorded the failure, so the loop ends on
            // its condition.
            if (!flags || *flags == 0) {
                continue;  // two NULs in a row carry nothing
            }
            if ((*flags & kTokenOpening) != 0) {
                Token t = OpenTag(*flags, start);
                if (m_error) {
                    break;
                }
                // An empty element never goes onto the stack, so no close token is expected for
                // it.
                if (!t.empty) {
                    if (open.size() >= kMaxTokenDepth) {
                        Fail("elements nested deeper than " + std::to_string(kMaxTokenDepth),
                             start);
                        break;
                    }
                    open.push_back(t.name);
                }
                tokens.push_back(std::move(t));
            } else if ((*flags & kTokenClosing) != 0) {
                // A close tag carries one more code point, which is read and ignored; the
                // element's name comes from the stack, not from the input.
                if (!Next()) {
                    break;
                }
                if (open.empty()) {
                    Fail("closing tag without an open element", start);
                    break;
                }
                Token t;
                t.kind = Token::Kind::Close;
                t.flags = *flags;
                t.name = std::move(open.back());
                t.offset = start;
                open.pop_back();
                tokens.push_back(std::move(t));
            } else {
                // Only recorded here; the loop condition ends reading.
                Fail("tag flags " + std::to_string(*flags) + " neither open nor close", start);
            }
        }
        if (m_error) {
            return *m_error;
        }
        // Trailing text is flushed only once reading has succeeded.
        if (!text.text.empty()) {
            tokens.push_back(std::move(text));
        }
        // An element still open at the end is a failure reported at the input's size.
        if (!open.empty()) {
            return Failed("input ends inside <" + open.back() + ">", m_bytes.size());
        }
        return tokens;
    }

  private:
    // The reason, with where in the input it arose.
    static Failure Failed(const std::string& message, std::size_t offset) {
        return Failure{"at byte " + std::to_string(offset) + ": " + message};
    }

    // Records the first failure; reading stops there.
    void Fail(const std::string& message, std::size_t offset) {
        if (!m_error) {
            m_error = Failed(message, offset);
        }
    }

    std::optional<std::uint32_t> Next() {
        const std::size_t at = m_pos;
        if (m_pos >= m_bytes.size()) {
            Fail("input ends inside a tag", at);
            return std::nullopt;
        }
        // ReadUtf8 advances m_pos. On failure the message names the byte where the bad sequence
        // began.
        const auto c = ReadUtf8(m_bytes, m_pos);
        if (!c) {
            Fail("invalid UTF-8 byte " + std::to_string(m_bytes[at]), at);
        }
        return c;
    }

    // count characters, each as text; counts come stored as count + 1.
    Result<std::string> Counted(std::uint32_t stored, std::size_t at, bool allowEmpty) {
        // Stored 0 is never valid and stored 1 means empty, which is allowed only where allowEmpty
        // is set. Stored 4 means three characters.
        if (stored == 0 || (stored == 1 && !allowEmpty)) {
            Fail("invalid length " + std::to_string(static_cast<long long>(stored) - 1), at);
            return *m_error;
        }
        const std::uint32_t count = stored - 1;
        // Each character takes at least one byte, so a larger count cannot fit. m_pos never passes
        // the size, so the subtraction cannot wrap.
        if (count > m_bytes.size() - m_pos) {
            Fail("length " + std::to_string(count) + " runs past the end", at);
            return *m_error;
        }
        std::string out;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto c = Next();
            if (!c) {
                return *m_error;
            }
            AppendText(out, *c);
        }
        return out;
    }

    Result<std::string> WrittenName() {
        const std::size_t at = m_pos;
        const auto length = Next();
        if (!length) {
            return *m_error;
        }
        return Counted(*length, at, false);
    }

    Token OpenTag(std::uint32_t flags, std::size_t start) {
        Token t;
        t.kind = Token::Kind::Open;
        t.flags = flags;
        t.offset = start;
        // The opening and closing flags together mark an element that is open and closed at once.
        t.empty = (flags & kTokenClosing) != 0;
        const std::size_t tagAt = m_pos;
        const auto number = Next();
        if (!number) {
            return t;
        }
        std::optional<std::uint32_t> tag;
        // kCustomName means the name follows inline, as a counted string.
        if (*number == kCustomName) {
            auto name = WrittenName();
            if (!name) {
                return t;
            }
            t.name = std::move(*name);
            t.custom = true;
        } else if ((flags & kTokenAtom) != 0) {
            Fail("atom tag " + std::to_string(*number) + " without an atom table", tagAt);
            return t;
        } else if (const auto name = m_map.TagName(*number)) {
            t.name = std::string(*name);
            // Kept for the attribute lookup, which gets no tag number for custom names.
            tag = *number;
        } else {
            Fail("unknown tag number " + std::to_string(*number), tagAt);
            return t;
        }

        while (true) {
            const std::size_t attrAt = m_pos;
            const auto code = Next();
            if (!code) {
                return t;
            }
            // A zero code ends the attribute list.
            if (*code == 0) {
                break;
            }
            DecodedAttribute a;
            if (*code == kCustomName) {
                auto name = WrittenName();
                if (!name) {
                    return t;
                }
                a.name = std::move(*name);
            } else if (const auto name = m_map.AttributeName(tag, *code)) {
                a.name = std::string(*name);
            } else {
                Fail("unknown attribute number " + std::to_string(*code) + " in <" + t.name + ">",
                     attrAt);
                return t;
            }
            const std::size_t valueAt = m_pos;
            const auto length = Next();
            if (!length) {
                return t;
            }
            // Only href and src found by number are links; the same names written out as custom
            // names are read as plain values.
            const bool link = (a.name == "href" || a.name == "src") && *code != kCustomName;
            // kNumberValue marks a number stored as n + 1, so 1 reads back as "0". Link values
            // never take this form.
            if (*length == kNumberValue && !link) {
                const auto n = Next();
                if (!n) {
                    return t;
                }
                a.kind = DecodedAttribute::Kind::Number;
                a.value = std::to_string(static_cast<long long>(*n) - 1);
            } else {
                // Link values may not be empty, which guarantees the first character read below
                // exists.
                auto value = Counted(*length, valueAt, !link);
                if (!value) {
                    return t;
                }
                a.value = std::move(*value);
                if (link) {
                    const char prefix = a.value[0];
                    a.value.erase(0, 1);
                    // The first character is the kind mark. An unknown mark makes the value plain
                    // text, with the mark put back in front.
                    a.kind = prefix == kBookLink    ? DecodedAttribute::Kind::BookLink
                             : prefix == kOtherLink ? DecodedAttribute::Kind::OtherLink
                                                    : DecodedAttribute::Kind::Text;
                    if (a.kind == DecodedAttribute::Kind::Text) {
                        a.value.insert(a.value.begin(), prefix);
                    }
                }
            }
            t.attributes.push_back(std::move(a));
        }
        return t;
    }

    std::span<const std::uint8_t> m_bytes;
    const TokenMap& m_map;
    std::size_t m_pos = 0;
    std::optional<Failure> m_error;  // the first failure, once there is one
};

void Escape(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                // Quotes are escaped only inside attribute values. A vertical tab becomes a
                // newline in both text and values.
                out += attribute ? "&quot;" : "\"";
                break;
            case '\v':
                out += '\n';
                break;
            default:
                out += c;
        }
    }
}

Result<std::string> Render(std::span<const std::uint8_t> bytes, const TokenMap& map,
                           const book::ManifestIds& ids, std::string_view baseHref) {
    auto read = ReadTokens(bytes, map);
    if (!read) {
        return read.Error();
    }
    std::string out;
    for (const Token& t : *read) {
        switch (t.kind) {
            case Token::Kind::Text:
                Escape(out, t.text, false);
                break;
            case Token::Kind::Close:
                out += "</" + t.name + ">";
                break;
            case Token::Kind::Open:
                out += "<" + t.name;
                for (const DecodedAttribute& a : t.attributes) {
                    out += ' ';
                    // "%guid" is written as "ms--guid".
                    out += a.name[0] == '%' ? "ms--" + a.name.substr(1) : a.name;
                    out += "=\"";
                    std::string value = a.value;
                    if (a.kind == DecodedAttribute::Kind::BookLink) {
                        const std::size_t hash = value.find('#');
                        const std::string id = value.substr(0, hash);
                        // An id that the manifest does not know stays written as "id" or
                        // "id#fragment".
                        if (const auto href = ids.hrefFor(id)) {
                            // The fragment is appended with its '#' included.
                            value = book::LinkTo(baseHref, *href) +
                                    (hash == std::string::npos ? "" : value.substr(hash));
                        }
                    }
                    Escape(out, value, true);
                    out += '"';
                }
                // Empty elements are written self-closing.
                out += t.empty ? " />" : ">";
                break;
        }
    }
    return out;
}

}  // namespace

Result<std::vector<Token>> ReadTokens(std::span<const std::uint8_t> bytes, const TokenMap& map) {
    // A fresh Reader for every call, since its position and failure state cannot be reset.
    return Reader(bytes, map).Run();
}

Result<std::string> DecodePage(std::span<const std::uint8_t> bytes, const book::ManifestIds& ids,
                               std::string_view pageHref) {
    return Render(bytes, HtmlTokenMap(), ids, pageHref);
}

Result<std::string> DecodeMetadata(std::span<const std::uint8_t> bytes,
                                   const book::ManifestIds& ids) {
    // The empty base makes book links in the metadata come out relative to the book's root.
    return Render(bytes, OpfTokenMap(), ids, {});
}

}  // namespace vellumar::lit
