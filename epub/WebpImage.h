#pragma once
// WebP pictures, which LIT readers do not show, turned into PNG ones. libwebp
// and libpng are loaded the first time a book has such a picture; a picture
// that needs one that is missing fails with the reason.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "epub/PictureSize.h"

namespace vellumar::epub {

// Whether the bytes start as a WebP file does.
bool IsWebp(std::string_view bytes);

// The width and height in the header of a WebP picture, for ClaimedSize.
Result<PictureSize> WebpClaimedSize(std::string_view bytes);

// The picture as a PNG file, with its transparency. Fails, saying why, when
// it does not decode or is larger than a reader could show (over 40 million
// pixels), so that a small file cannot ask for gigabytes.
Result<std::vector<std::uint8_t>> WebpToPng(std::string_view bytes);

}  // namespace vellumar::epub
