#include "epub/SvgImage.h"

#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vellumar::epub {
namespace {

constexpr double kMaxSide = 4096;
constexpr double kDefaultSide = 600;

// The functions of librsvg (and of cairo and GLib, which it loads) that
// rendering needs, looked up once.
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions = nullptr;
    decltype(&rsvg_handle_render_document) render = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&cairo_image_surface_create) createSurface = nullptr;
    decltype(&cairo_surface_destroy) destroySurface = nullptr;
    decltype(&cairo_surface_status) surfaceStatus = nullptr;
    decltype(&cairo_surface_write_to_png_stream) writePng = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_set_source_rgb) setSourceRgb = nullptr;
    decltype(&cairo_paint) paint = nullptr;

    bool Load() {
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        // dlsym searches the libraries librsvg brings as well.
        auto find = [library](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        return find(newFromData, "rsvg_handle_new_from_data") &&
               find(sizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels") &&
               find(dimensions, "rsvg_handle_get_intrinsic_dimensions") &&
               find(render, "rsvg_handle_render_document") && find(unref, "g_object_unref") &&
               find(freeError, "g_error_free") &&
               find(createSurface, "cairo_image_surface_create") &&
               find(destroySurface, "cairo_surface_destroy") &&
               find(surfaceStatus, "cairo_surface_status") &&
               find(writePng, "cairo_surface_write_to_png_stream") &&
               find(create, "cairo_create") && find(destroy, "cairo_destroy") &&
               find(setSourceRgb, "cairo_set_source_rgb") && find(paint, "cairo_paint");
    }
};

const Rsvg* Library() {
    static const Rsvg* loaded = [] {
        static Rsvg rsvg;
        return rsvg.Load() ? &rsvg : nullptr;
    }();
    return loaded;
}

// The size to draw at, in whole pixels.
bool ChooseSize(const Rsvg& rsvg, RsvgHandle* handle, int& width, int& height) {
    double w = 0;
    double h = 0;
    if (!rsvg.sizeInPixels(handle, &w, &h)) {
        gboolean hasWidth = FALSE;
        gboolean hasHeight = FALSE;
        gboolean hasViewBox = FALSE;
        RsvgLength lengthW{};
        RsvgLength lengthH{};
        RsvgRectangle viewBox{};
        rsvg.dimensions(handle, &hasWidth, &lengthW, &hasHeight, &lengthH, &hasViewBox, &viewBox);
        if (hasViewBox) {
            w = viewBox.width;
            h = viewBox.height;
        } else {
            w = h = kDefaultSide;
        }
    }
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        return false;
    }
    const double scale = std::min(1.0, kMaxSide / std::max(w, h));
    width = std::max(1, static_cast<int>(std::ceil(w * scale)));
    height = std::max(1, static_cast<int>(std::ceil(h * scale)));
    return true;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SvgToPng(std::string_view svg) {
    const Rsvg* rsvg = Library();
    if (rsvg == nullptr) {
        return std::nullopt;
    }
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg->newFromData(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
        if (error != nullptr) {
            rsvg->freeError(error);
        }
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> png;
    int width = 0;
    int height = 0;
    if (ChooseSize(*rsvg, handle, width, height)) {
        cairo_surface_t* surface = rsvg->createSurface(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = rsvg->create(surface);
        // A page is white; readers that ignore transparency show the same.
        rsvg->setSourceRgb(cr, 1, 1, 1);
        rsvg->paint(cr);
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        if (rsvg->render(handle, cr, &viewport, &error) &&
            rsvg->surfaceStatus(surface) == CAIRO_STATUS_SUCCESS) {
            std::vector<std::uint8_t> bytes;
            if (rsvg->writePng(surface, AppendBytes, &bytes) == CAIRO_STATUS_SUCCESS) {
                png = std::move(bytes);
            }
        }
        if (error != nullptr) {
            rsvg->freeError(error);
        }
        rsvg->destroy(cr);
        rsvg->destroySurface(surface);
    }
    rsvg->unref(handle);
    return png;
}

}  // namespace vellumar::epub
