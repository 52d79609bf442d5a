/*
 * Lets tests turn PNG bytes into packed pixels and back, using libpng's simplified png_image
 * interface. DecodePng fills PngPixels with rows of width times channels bytes and no padding, and
 * Rgb indexes that layout. EncodePng calls libpng twice, first to learn the size and then to
 * write. Each failure is reported through ADD_FAILURE and gives empty bytes, not an exception.
 */
#include "tests/epub/PngPixels.h"

#include <gtest/gtest.h>
#include <png.h>

namespace vellumar::epub::test {

std::uint32_t PngPixels::Rgb(std::uint32_t x, std::uint32_t y) const {
    // Rows are packed with no padding. Example: width 2 and 3 channels put pixel (1, 1) at 3 * (1
    // * 2 + 1) = 9.
    const std::size_t i = channels * (std::size_t{y} * width + x);
    return (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
}

PngPixels DecodePng(const std::vector<std::uint8_t>& png, unsigned channels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngPixels out;
    out.channels = channels;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << "not a PNG picture: " << image.message;
        return out;
    }
    // Any count but 4 is read as RGB, so alpha is dropped unless 4 channels are asked for.
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.bytes.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 makes libpng use packed rows, which Rgb relies on. Width and height are
    // set only after a full read.
    if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "damaged PNG picture: " << image.message;
        // Cleared so that callers can tell a failed decode by empty bytes, as LinksE2ETest does.
        out.bytes.clear();
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    return out;
}

std::string EncodePng(const PngPixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = pixels.width;
    image.height = pixels.height;
    image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The null buffer makes this first call only report the size needed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot write a PNG picture: " << image.message;
        return {};
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot write a PNG picture: " << image.message;
        return {};
    }
    // The second call writes the real length back into size, which can be smaller than the first
    // estimate.
    out.resize(size);
    return out;
}

}  // namespace vellumar::epub::test
