/*
 * Reads a picture's claimed width and height from its header without decoding it. SniffPictureType
 * picks the format from its first bytes. ClaimedSize then reads fixed offsets for PNG and GIF,
 * walks the segments of a JPEG through JpegSize, and leaves WebP to WebpClaimedSize.
 */
#include "epub/PictureSize.h"

#include "epub/WebpImage.h"

namespace vellumar::epub {

namespace {

// Big16 and Big32 read big-endian values and Little16 reads GIF's little-endian ones; every caller
// here checks the length before reading.
std::uint32_t Big16(std::string_view b, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(b[at])) << 8 |
           static_cast<unsigned char>(b[at + 1]);
}

std::uint32_t Big32(std::string_view b, std::size_t at) {
    return Big16(b, at) << 16 | Big16(b, at + 2);
}

std::uint32_t Little16(std::string_view b, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<unsigned char>(b[at]);
}

// The frame header (SOFn) of a JPEG, found by walking its segments.
Result<PictureSize> JpegSize(std::string_view b) {
    // Starts past the FF D8 start marker that sniffing matched. The test at+9 < size keeps every
    // read, up to at+8, inside the bytes.
    std::size_t at = 2;
    while (at + 9 < b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) {
            return Failure{"its JPEG segments are damaged"};
        }
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the marker and two length bytes come the precision (at+4), the height (at+5)
            // and the width (at+7).
            return PictureSize{Big16(b, at + 7), Big16(b, at + 5)};
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;  // markers without a length
            continue;
        }
        // The length counts its own two bytes but not the marker.
        at += 2 + Big16(b, at + 2);
    }
    return Failure{"its JPEG header holds no frame size"};
}

}  // namespace

std::string_view SniffPictureType(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return "image/png";
    }
    if (bytes.starts_with("\xff\xd8\xff")) {
        return "image/jpeg";
    }
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
        return "image/gif";
    }
    if (IsWebp(bytes)) {
        return "image/webp";
    }
    return {};
}

Result<PictureSize> ClaimedSize(std::string_view bytes) {
    const std::string_view type = SniffPictureType(bytes);
    if (type.empty()) {
        return Failure{"it is not a PNG, JPEG, GIF or WebP picture"};
    }
    if (type == "image/jpeg") {
        return JpegSize(bytes);
    }
    // A PNG's IHDR holds the width at 16 and the height at 20. Shorter files, like GIFs under 10
    // bytes, fall through to the failure below.
    if (type == "image/png" && bytes.size() >= 24) {
        return PictureSize{Big32(bytes, 16), Big32(bytes, 20)};
    }
    if (type == "image/gif" && bytes.size() >= 10) {
        return PictureSize{Little16(bytes, 6), Little16(bytes, 8)};
    }
    if (type == "image/webp") {
        return WebpClaimedSize(bytes);
    }
    return Failure{"its header is cut short or damaged"};
}

}  // namespace vellumar::epub
