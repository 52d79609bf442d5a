#include "epub/EpubReader.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>

#include "base/AsciiCase.h"
#include "book/Links.h"
#include "epub/Contents.h"
#include "epub/Package.h"
#include "epub/PageReader.h"
#include "epub/PictureSize.h"
#include "epub/Styles.h"
#include "epub/SvgImage.h"
#include "epub/WebpImage.h"
#include "epub/css/LitStylesheet.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub {

namespace {

bool IsPageType(const std::string& mediaType) {
    return mediaType == "application/xhtml+xml" || mediaType == "text/html" ||
           mediaType == "application/xml" || mediaType == "text/x-oeb1-document";
}

// Targets of url(...) in a stylesheet that are images of the book.
// Those that leave the book are not followed.
std::vector<std::string> ImagesOfStylesheet(const std::string& path, std::string_view css) {
    std::vector<std::string> out;
    for (const std::string& target : css::References(StylesheetForLit(css, path))) {  // no fonts
        if (auto resolved = book::LinkedFile(path, target)) {
            out.push_back(*resolved);
        }
    }
    return out;
}

std::string PathOf(const std::string& href) {
    return href.substr(0, href.find('#'));
}

class BookBuilder {
  public:
    BookBuilder(BookArchive& archive, const Package& package, const PageSink& sink)
        : m_archive(archive),
          m_package(package),
          m_sink(sink),
          m_styles([this](const std::string& path) { return FileOf(path); }),
          m_drawings([this](const std::string& path) { return FileOf(path); }) {}

    book::Book Build() {
        book::Book book;
        book.metadata = m_package.metadata;
        if (book.metadata.title.empty()) {
            book.metadata.title = "Unknown";
        }
        std::set<std::string> imagePaths;
        std::set<std::string> styleImages;
        std::set<std::string> pagePaths;
        Contents contents = ReadContents(m_archive, m_package);
        const auto& guide = m_package.guide.empty() ? contents.landmarks : m_package.guide;
        NameThePages();
        for (const SpineItem& spine : m_package.spine) {
            const ManifestItem& item = *m_package.ItemById(spine.idref);
            if (!pagePaths.insert(item.path).second) {
                continue;  // the same page twice in the spine
            }
            if (item.mediaType.starts_with("image/")) {
                // Picture books and comics: each picture a page of its own.
                Hand(book, PicturePage(item, spine.linear), guide);
                imagePaths.insert(item.path);
                continue;
            }
            if (!IsPageType(item.mediaType)) {
                Decline("the book's reading order holds " + Excerpt(item.path) + " (" +
                        Excerpt(item.mediaType) +
                        "), which is neither an XHTML page nor a picture");
            }
            PageInput input{item.id, item.path, spine.linear, m_archive.Read(item.path)};
            PageOutput page = ReadPage(input, m_styles, &m_drawings);
            input.bytes = {};
            imagePaths.insert(page.images.begin(), page.images.end());
            for (book::Image& drawing : page.drawings) {
                if (m_archive.Has(drawing.href)) {
                    Decline("the book already holds a file named " + Excerpt(drawing.href) +
                            ", where a drawing of its page would go");
                }
                drawing.id = NewId("drawing");
                m_ids.add(drawing.href, drawing.id);
                book.images.push_back(std::move(drawing));
            }
            for (const std::string& path : page.images) {
                if (m_archive.Has(path) && !m_ids.idFor(path)) {
                    m_ids.add(path, ImageId(path));
                }
            }
            for (const std::string& path : page.stylesheets) {
                if (m_archive.Has(path) && !m_ids.idFor(path)) {
                    m_ids.add(path, StylesheetId(path));
                }
            }
            Hand(book, std::move(page.page), guide);
        }
        // Every stylesheet a page links or a stylesheet imports.
        for (const auto& [path, css] : m_styles.Files()) {
            // Pictures the styles show (backgrounds, list bullets) are part of
            // the book as much as those of <img>.
            for (const std::string& image : ImagesOfStylesheet(path, css)) {
                styleImages.insert(image);
            }
            book.stylesheets.push_back({StylesheetId(path), path, StylesheetForLit(css, path)});
        }
        if (const ManifestItem* cover = m_package.ItemById(book.metadata.coverImageId)) {
            imagePaths.insert(cover->path);
        }
        book.metadata.coverImageId.clear();
        for (const std::string& path : imagePaths) {
            AddImage(book, path, false);
        }
        for (const std::string& path : styleImages) {
            if (imagePaths.count(path) == 0) {
                AddImage(book, path, true);
            }
        }

        book.toc = std::move(contents.toc);
        PointAtPicturePages(book.toc);
        for (book::GuideReference reference : guide) {
            if (pagePaths.count(PathOf(reference.href)) != 0) {
                reference.href = PagePointedAt(reference.href);
                book.guide.push_back(std::move(reference));
            }
        }
        return book;
    }

  private:
    // The ids and hrefs of the pages of the reading order, before any is
    // read, so that a page's links to those after it find them: the pages'
    // own, and for each picture a page beside it in its folder that shows
    // it. The manifest's pictures and stylesheets are named too.
    void NameThePages() {
        for (const SpineItem& spine : m_package.spine) {
            const ManifestItem& item = *m_package.ItemById(spine.idref);
            if (m_ids.idFor(item.path)) {
                continue;
            }
            if (item.mediaType.starts_with("image/")) {
                std::string href = item.path + ".xhtml";
                for (int n = 2; m_archive.Has(href) || m_package.ItemByPath(href) != nullptr; ++n) {
                    href = item.path + "-" + std::to_string(n) + ".xhtml";
                }
                const std::string id = NewId("picture-page");
                m_ids.add(href, id);
                m_ids.add(item.path, ImageId(item.path));
                m_picturePages.emplace(item.path, href);
            } else if (IsPageType(item.mediaType)) {
                m_ids.add(item.path, item.id);
            }
        }
        for (const ManifestItem& item : m_package.manifest) {
            if (m_ids.idFor(item.path) || !m_archive.Has(item.path)) {
                continue;
            }
            // Pictures in a format LIT carries as it is; others get their
            // ids once a page shows them and they are made into PNG.
            if (item.mediaType == "text/css" || item.mediaType == "image/png" ||
                item.mediaType == "image/jpeg" || item.mediaType == "image/gif") {
                m_ids.add(item.path, item.id);
            }
        }
    }

    // Hands a page read to the sink, keeping in the book what the writer
    // needs besides: its id, href and order, and the tree of a page the
    // guide names as the contents.
    void Hand(book::Book& book, book::Page page, const std::vector<book::GuideReference>& guide) {
        if (!m_sink) {
            book.pages.push_back(std::move(page));
            return;
        }
        m_sink(page, m_ids);
        const bool contents = std::any_of(guide.begin(), guide.end(), [&](const auto& g) {
            return g.type == "toc" && PathOf(g.href) == page.href;
        });
        if (!contents) {
            page.root = book::Node{};
        }
        book.pages.push_back(std::move(page));
    }

    // The manifest's id of a picture or stylesheet, else one made up (once per path).
    std::string ImageId(const std::string& path) { return ItemId(path, "img"); }
    std::string StylesheetId(const std::string& path) { return ItemId(path, "css"); }
    std::string ItemId(const std::string& path, const std::string& stem) {
        if (const ManifestItem* item = m_package.ItemByPath(path)) {
            return item->id;
        }
        auto [it, added] = m_madeUpIds.try_emplace(path);
        if (added) {
            it->second = NewId(stem);
        }
        return it->second;
    }

    // A page that shows the picture `item` (named by NameThePages).
    book::Page PicturePage(const ManifestItem& item, bool linear) {
        if (const auto size = ClaimedSize(m_archive.Read(item.path));
            size && size->Pixels() > kMaxPicturePixels) {
            Unsafe("the reading order shows " + Excerpt(item.path) + " of " +
                   std::to_string(size->width) + " x " + std::to_string(size->height) +
                   " pixels, more than the " + std::to_string(kMaxPicturePixels / 1'000'000) +
                   " million a picture may have");
        }
        const std::string href = m_picturePages.at(item.path);
        const std::string name = item.path.substr(item.path.rfind('/') + 1);
        auto block = [](const char* tag) {
            book::Node node = book::Node::element(tag);
            node.style.block = true;
            return node;
        };
        book::Node img = book::Node::element("img");
        img.attributes = {{"src", book::LinkTo(href, item.path)}, {"alt", ""}};
        book::Node figure = block("div");
        figure.children.push_back(std::move(img));
        book::Node body = block("body");
        body.children.push_back(std::move(figure));
        book::Node head = block("head");
        head.children.push_back(block("title"));
        book::Node html = block("html");
        html.children.push_back(std::move(head));
        html.children.push_back(std::move(body));
        return book::Page{std::string(*m_ids.idFor(href)), href, std::move(html), linear};
    }

    // A link to a picture of the reading order points at its page instead.
    std::string PagePointedAt(const std::string& href) const {
        auto it = m_picturePages.find(PathOf(href));
        return it == m_picturePages.end() ? href : it->second;
    }

    void PointAtPicturePages(std::vector<book::TocEntry>& entries) const {
        for (book::TocEntry& entry : entries) {
            entry.href = PagePointedAt(entry.href);
            PointAtPicturePages(entry.children);
        }
    }

    // A file of the book for the styles and the drawings; nullopt when the
    // book does not hold it.
    std::optional<std::string> FileOf(const std::string& path) {
        if (!m_archive.Has(path)) {
            return std::nullopt;
        }
        return m_archive.Read(path);
    }

    void AddImage(book::Book& book, const std::string& path, bool fromStyles) {
        if (!m_archive.Has(path)) {
            return;  // a broken picture link; the page still reads
        }
        const std::string bytes = m_archive.Read(path);
        std::string type(SniffPictureType(bytes));
        std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
        const ManifestItem* item = m_package.ItemByPath(path);
        const bool svg = (item != nullptr && item->mediaType == "image/svg+xml") ||
                         ascii::EndsWithNoCase(path, ".svg");
        // Readers show PNG; the picture keeps its name, so links still find it.
        if (type == "image/webp") {
            type.clear();
            if (auto png = WebpToPng(bytes)) {
                type = "image/png";
                stored = std::move(*png);
            } else if (!fromStyles) {
                Decline("the book holds a WebP picture that we cannot show (" + Excerpt(path) +
                        "): " + png.Error().reason);
            }
        } else if (type.empty() && svg) {
            try {
                stored = m_drawings.Render(bytes, path);
                type = "image/png";
            } catch (const ProblemError& error) {
                // A background drawing that does not render: the text reads without it.
                if (!fromStyles || error.problem().kind != Problem::Kind::Declined) {
                    throw;
                }
            }
        }
        if (type.empty() && fromStyles) {
            return;  // a background in another format: the text reads without it
        }
        if (type.empty()) {
            Decline("the book holds an image in a format we do not carry (" + Excerpt(path) + ")");
        }
        book::Image image{ImageId(path), path, type, std::move(stored)};
        if (item != nullptr && item->id == m_package.metadata.coverImageId) {
            book.metadata.coverImageId = image.id;
        }
        book.images.push_back(std::move(image));
    }

    std::string NewId(const std::string& stem) {
        for (;;) {
            std::string id = stem + std::to_string(++m_nextId);
            if (m_package.ItemById(id) == nullptr) {
                return id;
            }
        }
    }

    BookArchive& m_archive;
    const Package& m_package;
    const PageSink& m_sink;
    book::ManifestIds m_ids;                         // what the pages' links are written with
    std::map<std::string, std::string> m_madeUpIds;  // path -> id, for files the manifest lacks
    BookStyles m_styles;                             // read once each, shared by the pages
    SvgRenderer m_drawings;
    std::map<std::string, std::string> m_picturePages;  // picture path -> its page's href
    int m_nextId = 0;
};

}  // namespace

std::variant<book::Book, Problem> ReadEpub(const std::string& path, const ArchiveLimits& limits,
                                           const PageSink& sink) {
    try {
        std::unique_ptr<BookArchive> archive = BookArchive::Open(path, limits);
        const Package package = ReadPackage(*archive);
        return BookBuilder(*archive, package, sink).Build();
    } catch (const ProblemError& error) {
        return error.problem();
    } catch (const std::bad_alloc&) {
        return Problem{Problem::Kind::OutOfMemory, "the book needs more memory than there is"};
    }
}

}  // namespace vellumar::epub
