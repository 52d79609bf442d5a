/*
 * Turns WebP bytes into PNG bytes with libwebp and libpng, whose functions are looked up at run
 * time by LoadedLibrary and kept in the Webp and Png structs that LoadOnce hands out. IsWebp
 * checks only the file signature. WebpClaimedSize reads just the header. WebpToPng checks the
 * signature, loads both libraries, refuses too many pixels before decoding, decodes to RGB or
 * RGBA, and then calls libpng twice: once to learn the size and once to write. Each failure comes
 * back as a Result with its reason.
 */
#include "epub/WebpImage.h"

#include <png.h>
#include <webp/decode.h>

#include <memory>
#include <string>

#include "epub/LoadedLibrary.h"

namespace vellumar::epub {
namespace {

constexpr std::uint64_t kMaxPixels = kMaxPicturePixels;

// The functions of libwebp that reading a picture needs, looked up once.
struct Webp {
    decltype(&WebPGetInfo) getInfo = nullptr;
    // WebPGetFeatures is an inline function of the header that calls this
    // one with the header's ABI version.
    decltype(&WebPGetFeaturesInternal) getFeatures = nullptr;
    decltype(&WebPDecodeRGBA) decodeRgba = nullptr;
    decltype(&WebPDecodeRGB) decodeRgb = nullptr;
    decltype(&WebPFree) freePixels = nullptr;

    // Each Find looks up one symbol into its field; the Result of Ready decides whether callers
    // get these functions or its error.
    Result<void> Load() {
        LoadedLibrary library("libwebp.so.7", "libwebp", "reads WebP pictures");
        library.Find(getInfo, "WebPGetInfo");
        library.Find(getFeatures, "WebPGetFeaturesInternal");
        library.Find(decodeRgba, "WebPDecodeRGBA");
        library.Find(decodeRgb, "WebPDecodeRGB");
        library.Find(freePixels, "WebPFree");
        return library.Ready();
    }
};

// The function of libpng that writes the PNG file, looked up once.
struct Png {
    decltype(&png_image_write_to_memory) writeToMemory = nullptr;

    Result<void> Load() {
        LoadedLibrary library("libpng16.so.16", "libpng", "writes PNG pictures");
        library.Find(writeToMemory, "png_image_write_to_memory");
        return library.Ready();
    }
};

}  // namespace

bool IsWebp(std::string_view bytes) {
    // Bytes 0 to 3 must be "RIFF" and 8 to 11 "WEBP"; the RIFF length in bytes 4 to 7 is not
    // checked, and fewer than 12 bytes is never WebP.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

Result<PictureSize> WebpClaimedSize(std::string_view bytes) {
    const auto& loaded = LoadOnce<Webp>();
    if (!loaded) {
        return loaded.Error();
    }
    int width = 0;
    int height = 0;
    if (!IsWebp(bytes) || (*loaded)->getInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size(), &width, &height) == 0) {
        return Failure{"its header does not decode"};
    }
    return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Result<std::vector<std::uint8_t>> WebpToPng(std::string_view bytes) {
    // The signature is checked before any library is loaded, so bytes that are not WebP fail
    // without needing libwebp or libpng.
    if (!IsWebp(bytes)) {
        return Failure{"it is not a WebP file"};
    }
    const auto& loadedWebp = LoadOnce<Webp>();
    if (!loadedWebp) {
        return loadedWebp.Error();
    }
    const auto& loadedPng = LoadOnce<Png>();
    if (!loadedPng) {
        return loadedPng.Error();
    }
    const Webp& webp = **loadedWebp;
    const Png& libpng = **loadedPng;

    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    // Width and height must be positive, so the pixel count below and the later png_uint_32 casts
    // take sane values.
    if (webp.getFeatures(data, bytes.size(), &features, WEBP_DECODER_ABI_VERSION) !=
            VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0) {
        return Failure{"its header does not decode"};
    }
    // Both sides are widened to 64 bits, so two int sizes cannot overflow when multiplied; the
    // message shows the limit in whole millions, rounded down.
    if (std::uint64_t(features.width) * std::uint64_t(features.height) > kMaxPixels) {
        return Failure{"it has " + std::to_string(features.width) + " x " +
                       std::to_string(features.height) + " pixels, more than the " +
                       std::to_string(kMaxPixels / 1'000'000) + " million a picture may have"};
    }
    // The same choice sets the decoder (4 or 3 bytes a pixel) and the PNG format, so the pixel
    // buffer's layout matches what libpng is told.
    const bool alpha = features.has_alpha != 0;
    int width = 0;
    int height = 0;
    // WebPFree is the deleter, so the decoded pixels are freed on every return, including the
    // libpng failures.
    std::unique_ptr<std::uint8_t, decltype(webp.freePixels)> pixels(
        alpha ? webp.decodeRgba(data, bytes.size(), &width, &height)
              : webp.decodeRgb(data, bytes.size(), &width, &height),
        webp.freePixels);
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
    // A null buffer asks libpng only for the needed size; a stride of 0 lets it derive rows from
    // width and format. The second call writes into a buffer of that size and sets size to the
    // bytes written, which the resize keeps.
    if (!libpng.writeToMemory(&image, nullptr, &size, 0, pixels.get(), 0, nullptr)) {
        return Failure{std::string("libpng cannot write it: ") + image.message};
    }
    std::vector<std::uint8_t> png(size);
    if (!libpng.writeToMemory(&image, png.data(), &size, 0, pixels.get(), 0, nullptr)) {
        return Failure{std::string("libpng cannot write it: ") + image.message};
    }
    png.resize(size);
    return png;
}

}  // namespace vellumar::epub
