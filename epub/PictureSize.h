#pragma once
// The size a picture claims in its header, read without decoding it, so that
// a few bytes that claim 60,000 x 60,000 pixels are refused before anything
// allocates for them.

#include <cstdint>
#include <string_view>

#include "base/Result.h"

namespace vellumar::epub {

// More than any reader shows; the pixel limit of every picture we decode or
// hand to a renderer.
inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t Pixels() const { return std::uint64_t(width) * height; }
};

// The media type by the first bytes ("image/png", "image/jpeg", "image/gif",
// "image/webp"); "" for anything else. Books often declare it wrongly.
std::string_view SniffPictureType(std::string_view bytes);

// Width and height from a PNG, JPEG, GIF or WebP header; fails, saying why,
// when the header cannot be read.
Result<PictureSize> ClaimedSize(std::string_view bytes);

}  // namespace vellumar::epub
