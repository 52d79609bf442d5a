#include "epub/WebpImage.h"

#include <png.h>
#include <webp/decode.h>

#include <memory>
#include <string>

#include "epub/PictureSize.h"

namespace vellumar::epub {
namespace {

constexpr std::uint64_t kMaxPixels = kMaxPicturePixels;

struct WebpFree {
    void operator()(std::uint8_t* pixels) const { WebPFree(pixels); }
};

}  // namespace

bool IsWebp(std::string_view bytes) {
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

Result<std::vector<std::uint8_t>> WebpToPng(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (!IsWebp(bytes)) {
        return Failure{"it is not a WebP file"};
    }
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0) {
        return Failure{"its header does not decode"};
    }
    if (std::uint64_t(features.width) * std::uint64_t(features.height) > kMaxPixels) {
        return Failure{"it has " + std::to_string(features.width) + " x " +
                       std::to_string(features.height) + " pixels, more than the " +
                       std::to_string(kMaxPixels / 1'000'000) + " million a picture may have"};
    }
    const bool alpha = features.has_alpha != 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t, WebpFree> pixels(
        alpha ? WebPDecodeRGBA(data, bytes.size(), &width, &height)
              : WebPDecodeRGB(data, bytes.size(), &width, &height));
    if (!pixels) {
        return Failure{"its pixels do not decode"};
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // First the size, then the file.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.get(), 0, nullptr)) {
        return Failure{std::string("libpng cannot write it: ") + image.message};
    }
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.get(), 0, nullptr)) {
        return Failure{std::string("libpng cannot write it: ") + image.message};
    }
    png.resize(size);
    return png;
}

}  // namespace vellumar::epub
