/*
 * Decodes data: URIs into a media type and bytes, and encodes bytes as a base64 data: URI. Parsing
 * lowercases the header before the first comma and takes the media type up to the first ';'. It
 * picks base64 or percent decoding by whether the header ends in ";base64". Encoding and decoding
 * share one standard alphabet.
 */
#include "epub/DataUri.h"

#include "base/AsciiCase.h"
#include "base/Percent.h"

namespace vellumar::epub {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any character outside both alphabets gives -1.
int Sextet(char c) {
    if (c == '-') {
        return 62;  // the URL-safe alphabet, which some writers use
    }
    if (c == '_') {
        return 63;
    }
    const std::size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

Result<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // Padding and whitespace are skipped wherever they appear, so the amount of padding is
        // never checked.
        if (c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        const int value = Sextet(c);
        if (value < 0) {
            return Failure{"its base64 holds a character outside the alphabet"};
        }
        // Four sextets fill 24 bits, written out as three bytes.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // Leftover sextets: two hold 12 bits, whose top 8 are one byte, and three hold 18 bits, two
    // bytes. "QQ" gives 16<<6|16 = 1040, and 1040>>4 = 65, "A".
    if (count == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    } else if (count == 1) {
        return Failure{"its base64 ends with a lone character"};
    }
    return out;
}

}  // namespace

Result<DataUri> ParseDataUri(std::string_view uri) {
    // Leading spaces and control characters are dropped.
    while (!uri.empty() && static_cast<unsigned char>(uri.front()) <= ' ') {
        uri.remove_prefix(1);
    }
    if (!ascii::StartsWithNoCase(uri, "data:")) {
        return Failure{"it is not a data: URI"};
    }
    uri.remove_prefix(5);
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        return Failure{"it has no ',' before its data"};
    }
    const std::string header = ascii::Lowered(uri.substr(0, comma));
    const std::string_view payload = uri.substr(comma + 1);
    DataUri out;
    // An empty header leaves the media type empty.
    out.mediaType = header.substr(0, header.find(';'));
    // The header is already lowercased, so ";BASE64" matches too.
    if (header.ends_with(";base64")) {
        auto bytes = DecodeBase64(payload);
        if (!bytes) {
            return bytes.Error();
        }
        out.bytes = std::move(*bytes);
    } else {
        out.bytes = percent::Decode(payload);
    }
    return out;
}

std::string MakeDataUri(std::string_view mediaType, std::string_view bytes) {
    std::string out = "data:" + std::string(mediaType) + ";base64,";
    // Four characters for every three bytes, rounded up.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v =
            std::uint32_t(at(i)) << 16 | std::uint32_t(at(i + 1)) << 8 | at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and one '=': "A"
    // encodes as "QQ==".
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(at(i)) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(at(i)) << 16 | std::uint32_t(at(i + 1)) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace vellumar::epub
