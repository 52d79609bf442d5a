/*
 * Renders an SVG drawing of the book into PNG bytes. Render parses the drawing, and Sanitizer
 * strips processing instructions, styles and attributes that reach outside it, turning each href
 * or src into a fragment or a data: URI. The settled text is then drawn by librsvg, loaded at run
 * time into Rsvg, inside a confined child through RunConfined. One SvgRenderer keeps a seconds
 * budget for the whole book that every Render call draws down. A malformed drawing, a missing
 * library and a plain render failure are Declined, while a spent budget and every other confined
 * failure are Unsafe.
 */
#include "epub/SvgImage.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/AsciiCase.h"
#include "base/Result.h"
#include "book/Links.h"
#include "epub/DataUri.h"
#include "epub/LoadedLibrary.h"
#include "epub/PictureSize.h"
#include "epub/Problem.h"
#include "epub/WebpImage.h"
#include "epub/Xml.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub {
namespace {

// The longest side of the PNG in pixels; larger drawings are scaled down to it.
constexpr double kMaxSide = 4096;
// The side of the square used when the drawing gives neither a pixel size nor a viewBox.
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

    // Fails with what is missing: the library, or a function of it.
    Result<void> Load() {
        LoadedLibrary library("librsvg-2.so.2", "librsvg", "renders them");
        library.Find(newFromData, "rsvg_handle_new_from_data");
        library.Find(sizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
        library.Find(dimensions, "rsvg_handle_get_intrinsic_dimensions");
        library.Find(render, "rsvg_handle_render_document");
        library.Find(unref, "g_object_unref");
        library.Find(freeError, "g_error_free");
        library.Find(createSurface, "cairo_image_surface_create");
        library.Find(destroySurface, "cairo_surface_destroy");
        library.Find(surfaceStatus, "cairo_surface_status");
        library.Find(writePng, "cairo_surface_write_to_png_stream");
        library.Find(create, "cairo_create");
        library.Find(destroy, "cairo_destroy");
        library.Find(setSourceRgb, "cairo_set_source_rgb");
        library.Find(paint, "cairo_paint");
        return library.Ready();
    }
};

struct DrawingSize {
    int width = 0;
    int height = 0;
};

// The size to draw at, in whole pixels.
Result<DrawingSize> ChooseSize(const Rsvg& rsvg, RsvgHandle* handle) {
    double w = 0;
    double h = 0;
    // When librsvg cannot give the size in pixels, the viewBox's size stands in, or else a
    // 600-pixel square.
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
    // Written as !(w > 0 && h > 0) so that NaN fails too, along with zero, negative and infinite
    // sizes.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        return Failure{"it has no size"};
    }
    // Drawings are only ever scaled down, never enlarged. A 10000 x 2500 viewBox gives a scale of
    // 0.4096 and a 4096 x 1024 picture; ceil and max(1, ...) keep a thin side at least one pixel,
    // so 8000 x 1 becomes 4096 x 1.
    const double scale = std::min(1.0, kMaxSide / std::max(w, h));
    return DrawingSize{std::max(1, static_cast<int>(std::ceil(w * scale))),
                       std::max(1, static_cast<int>(std::ceil(h * scale)))};
}

// Cairo's write callback: closure is the std::string handed to writePng, and each chunk is
// appended to it.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Renders in the confined child; the result is the PNG file's bytes.
std::variant<std::string, ConfinedFailure> RenderPng(const Rsvg& rsvg, const std::string& svg) {
    // Every failure here is of kind Failed, which Render turns into Decline rather than Unsafe.
    auto fail = [](const std::string& why) {
        return ConfinedFailure{ConfinedFailure::Kind::Failed, why};
    };
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg.newFromData(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
        if (error != nullptr) {
            rsvg.freeError(error);
        }
        return fail("it is not SVG that librsvg reads");
    }
    const auto size = ChooseSize(rsvg, handle);
    if (!size) {
        rsvg.unref(handle);
        return fail(size.Error().reason);
    }
    const int width = size->width;
    const int height = size->height;
    // RGB24 has no alpha, hence the white paint below. Neither creation is checked here; the
    // surface status is tested only once rendering succeeds.
    cairo_surface_t* surface = rsvg.createSurface(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = rsvg.create(surface);
    // A page is white; readers that ignore transparency show the same.
    rsvg.setSourceRgb(cr, 1, 1, 1);
    rsvg.paint(cr);
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    std::string png;
    // The && chain stops at the first failing step, so the status and the PNG write are tried only
    // after a successful render. The cleanup below runs either way, context before surface, then
    // the handle.
    const bool drawn = rsvg.render(handle, cr, &viewport, &error) &&
                       rsvg.surfaceStatus(surface) == CAIRO_STATUS_SUCCESS &&
                       rsvg.writePng(surface, AppendBytes, &png) == CAIRO_STATUS_SUCCESS;
    if (error != nullptr) {
        rsvg.freeError(error);
    }
    rsvg.destroy(cr);
    rsvg.destroySurface(surface);
    rsvg.unref(handle);
    if (!drawn) {
        return fail("librsvg could not draw it");
    }
    return png;
}

// Settles every address of a drawing before the renderer sees it (see
// SvgImage.h).
class Sanitizer {
  public:
    // Holds references only, so the Sanitizer must not outlive files or path; Render uses it as a
    // temporary.
    Sanitizer(const BookFileSource& files, const std::string& path)
        : m_files(files), m_path(path) {}

    void Run(xmlDoc* doc) {
        // Nodes are only collected during the walk and freed after it, so the traversal never
        // steps into a node already unlinked and freed.
        std::vector<xmlNode*> doomed;
        ForEachDescendant(reinterpret_cast<xmlNode*>(doc), [&](const xmlNode* n) {
            auto* node = const_cast<xmlNode*>(n);
            if (node->type == XML_PI_NODE) {
                doomed.push_back(node);  // xml-stylesheet and the like
            } else if (node->type == XML_ELEMENT_NODE) {
                Element(node, doomed);
            }
        });
        for (xmlNode* node : doomed) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
    }

  private:
    void Element(xmlNode* node, std::vector<xmlNode*>& doomed) {
        // A <style> whose text names anything but places in the drawing, or imports anything, is
        // removed whole, children and all.
        if (LocalName(node) == "style" && !OnlyFragments(CollapsedText(node))) {
            doomed.push_back(node);
            return;
        }
        for (xmlAttr* attr = node->properties; attr != nullptr;) {
            // next is taken first because xmlRemoveProp frees attr.
            xmlAttr* next = attr->next;
            const std::string name = ascii::Lowered(reinterpret_cast<const char*>(attr->name));
            const std::string value = AttributeValue(attr);
            // attr->name is the local name, so xlink:href is rewritten like href, and the
            // rewritten value keeps its namespace.
            if (name == "href" || name == "src") {
                if (auto settled = Address(value)) {
                    if (*settled != value) {
                        xmlSetNsProp(node, attr->ns, attr->name,
                                     reinterpret_cast<const xmlChar*>(settled->c_str()));
                    }
                } else {
                    xmlRemoveProp(attr);
                }
            } else if (!OnlyFragments(value)) {
                xmlRemoveProp(attr);  // style="...url(...)", fill="url(file.svg#g)"
            }
            attr = next;
        }
    }

    // CSS (or an attribute value) that names nothing but places in the
    // drawing itself, and imports nothing.
    static bool OnlyFragments(std::string_view css) {
        const std::string lowered = ascii::Lowered(css);
        // A backslash also goes to the scanner, since a CSS escape can spell "url(" without these
        // letters showing.
        if (lowered.find("url(") == std::string::npos && lowered.find('@') == std::string::npos &&
            lowered.find('\\') == std::string::npos) {
            return true;  // the common case, without scanning
        }
        for (const std::string& reference : css::References(css)) {
            if (!reference.starts_with('#')) {
                return false;
            }
        }
        // Any @import rejects the text, whatever it names.
        return lowered.find("@import") == std::string::npos;
    }

    // What an href or src becomes: itself for a fragment, a data: URI for a
    // picture of the book or an acceptable data: picture; nullopt to drop it.
    std::optional<std::string> Address(const std::string& value) {
        // Only leading white space is skipped, and a fragment comes back untouched.
        std::string_view trimmed = value;
        while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') {
            trimmed.remove_prefix(1);
        }
        if (trimmed.starts_with('#')) {
            return value;
        }
        if (ascii::StartsWithNoCase(trimmed, "data:")) {
            auto data = ParseDataUri(trimmed);
            return data ? Picture(data->bytes, "a data: picture") : std::nullopt;
        }
        // Anything beyond the book is dropped, and so is a file the book does not hold (m_files
        // gives nullopt).
        if (book::LeavesBook(m_path, value, book::ReferenceUse::Resource)) {
            return std::nullopt;
        }
        const auto path = book::LinkedFile(m_path, value);
        const auto bytes = path ? m_files(*path) : std::nullopt;
        return bytes ? Picture(*bytes, *path) : std::nullopt;
    }

    // The picture as a data: URI, WebP turned into PNG; nullopt for anything
    // that is not a picture (another drawing among them: no nesting).
    static std::optional<std::string> Picture(const std::string& bytes, const std::string& what) {
        // ClaimedSize fails for anything but PNG, JPEG, GIF or WebP, so an SVG named by a drawing
        // is dropped rather than nested.
        const auto size = ClaimedSize(bytes);
        if (!size) {
            return std::nullopt;
        }
        const std::string_view type = SniffPictureType(bytes);
        // Checked from the header alone, before any decoding. An 8000 x 6000 picture claims 48
        // million pixels, above the 40 million bound, and throws Unsafe for the whole drawing.
        if (size->Pixels() > kMaxPicturePixels) {
            Unsafe("a drawing shows " + Excerpt(what) + " of " + std::to_string(size->width) +
                   " x " + std::to_string(size->height) + " pixels, more than the " +
                   std::to_string(kMaxPicturePixels / 1'000'000) + " million a picture may have");
        }
        // The media type comes from the bytes, not from what the book declares.
        if (type != "image/webp") {
            return MakeDataUri(type, bytes);
        }
        auto png = WebpToPng(bytes);
        if (!png) {
            return std::nullopt;
        }
        return MakeDataUri(
            "image/png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    }

    const BookFileSource& m_files;
    const std::string& m_path;
};

// xmlDocDumpMemory allocates the text, which is copied into a std::string and then released with
// xmlFree.
std::string Serialized(xmlDoc* doc) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    std::string out = text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                                    static_cast<std::size_t>(size))
                                      : std::string();
    xmlFree(text);
    return out;
}

}  // namespace

// m_secondsLeft starts as the whole book's budget and is shared by every Render call on this
// renderer.
SvgRenderer::SvgRenderer(BookFileSource files, SvgLimits limits)
    : m_files(std::move(files)), m_limits(limits), m_secondsLeft(limits.secondsPerBook) {}

std::vector<std::uint8_t> SvgRenderer::Render(std::string_view svg, const std::string& path) {
    XmlDoc doc = ParseXml(svg);
    // A drawing that is not well-formed is Declined before the library is even looked for, so the
    // reason given is its form, not a missing librsvg.
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        Decline("a drawing (" + Excerpt(path) + ") is not well-formed SVG");
    }
    Sanitizer(m_files, path).Run(doc.get());
    const std::string settled = Serialized(doc.get());
    // The tree is freed once serialized, and only the settled text goes to the child.
    doc.reset();

    const auto& library = LoadOnce<Rsvg>();
    if (!library) {
        Decline("the book has SVG drawings, and " + library.Error().reason);
    }
    const Rsvg* rsvg = *library;
    // Less than half a second left is not worth a start.
    if (m_secondsLeft < 0.5) {
        Unsafe("the book's drawings take longer than " +
               std::to_string(static_cast<int>(m_limits.secondsPerBook)) + " s to render");
    }
    // Each drawing gets its own limits, with the seconds capped by what is left: with 1.2 s left,
    // a drawing may take at most 1.2 s even if its own limit is larger.
    ConfinedLimits limits = m_limits.perDrawing;
    limits.seconds = std::min(limits.seconds, m_secondsLeft);
    double spent = 0;
    auto result =
        RunConfined([rsvg, &settled] { return RenderPng(*rsvg, settled); }, limits, &spent);
    // The time spent is charged whether the drawing rendered or not, so failing drawings also use
    // up the budget.
    m_secondsLeft -= spent;
    if (auto* png = std::get_if<std::string>(&result)) {
        return std::vector<std::uint8_t>(png->begin(), png->end());
    }
    const ConfinedFailure& failure = std::get<ConfinedFailure>(result);
    // Only a failure inside RenderPng is Declined. Every other kind is Unsafe, and its why reads
    // on into the closing "to render".
    if (failure.kind == ConfinedFailure::Kind::Failed) {
        Decline("a drawing (" + Excerpt(path) + ") does not render: " + failure.why);
    }
    Unsafe("a drawing (" + Excerpt(path) + ") " + failure.why + " to render");
}

}  // namespace vellumar::epub
