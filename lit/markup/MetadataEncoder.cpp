/*
 * Builds the package document as a book::Node tree from a book::Book and encodes it with
 * EncodeTree under the OPF token map, without styling. PackageNode appends metadata, manifest,
 * spine, tours and guide in that order, drawing on MetadataNode, AddTourSites and GuideWithCover.
 * Child and TextChild append elements and hand back references into the parent's children vector,
 * so each reference is used before another sibling is added. NewBookGuid makes a random version-4
 * GUID, which the caller passes in. It lands in ms--guid and, braces stripped, serves as the
 * identifier when the book has none.
 */
#include "lit/markup/MetadataEncoder.h"

#include <array>
#include <random>

#include "base/AsciiCase.h"
#include "lit/Guid.h"
#include "lit/markup/TreeEncoder.h"

namespace vellumar::lit {

// Checked in this order by GuideWithCover; the title of each entry becomes the title of its added
// guide reference.
const CoverGuideType kCoverGuideTypes[4] = {
    {"other.ms-coverimage-standard", "Standard cover image"},
    {"other.ms-thumbimage-standard", "Standard thumbnail image"},
    {"other.ms-coverimage", "PocketPC cover image"},
    {"other.ms-thumbimage", "PocketPC thumbnail image"},
};

namespace {

// Ties the package's unique-identifier attribute to the id of the first dc:Identifier.
constexpr const char* kUniqueIdentifierId = "uid";
// Shared by the tour element and the ms-chaptertour meta that points at it.
constexpr const char* kTourId = "chaptertour";

book::Node& Child(book::Node& parent, std::string name,
                  std::vector<book::Attribute> attributes = {}) {
    book::Node n = book::Node::element(std::move(name));
    n.attributes = std::move(attributes);
    parent.children.push_back(std::move(n));
    // The reference becomes invalid as soon as another child is pushed onto the same parent, since
    // the vector may reallocate.
    return parent.children.back();
}

void TextChild(book::Node& parent, std::string name, const std::string& text,
               std::vector<book::Attribute> attributes = {}) {
    book::Node& n = Child(parent, std::move(name), std::move(attributes));
    // Empty text gives an element with no children rather than an empty text node.
    if (!text.empty()) {
        n.children.push_back(book::Node::textNode(text));
    }
}

// The prefixes are matched without regard to case; any other identifier gets no scheme attribute.
std::string IdentifierScheme(std::string_view id) {
    if (ascii::StartsWithNoCase(id, "urn:uuid:")) {
        return "uuid";
    }
    if (ascii::StartsWithNoCase(id, "urn:isbn:") || ascii::StartsWithNoCase(id, "isbn:")) {
        return "ISBN";
    }
    return {};
}

// Flattens the table of contents depth first, each entry before its children, into one flat list
// of sites.
void AddTourSites(book::Node& tour, const std::vector<book::TocEntry>& entries) {
    for (const book::TocEntry& e : entries) {
        Child(tour, "site", {{"title", e.title}, {"href", e.href}});
        AddTourSites(tour, e.children);
    }
}

book::Node MetadataNode(const book::Book& book, const std::string& bookGuid) {
    const book::Metadata& m = book.metadata;
    book::Node metadata = book::Node::element("metadata");
    book::Node& dc =
        Child(metadata, "dc-metadata",
              {{"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
               {"xmlns:oebpackage", "http://openebook.org/namespaces/oeb-package/1.0/"}});
    TextChild(dc, "dc:Title", m.title);
    for (std::size_t i = 0; i < m.authors.size(); ++i) {
        std::vector<book::Attribute> attributes{{"role", "aut"}};
        // Sort names pair with authors by index; a missing or empty sort name leaves out file-as.
        if (i < m.authorSortNames.size() && !m.authorSortNames[i].empty()) {
            attributes.push_back({"file-as", m.authorSortNames[i]});
        }
        TextChild(dc, "dc:Creator", m.authors[i], std::move(attributes));
    }
    for (const std::string& subject : m.subjects) {
        TextChild(dc, "dc:Subject", subject);
    }
    if (!m.description.empty()) {
        TextChild(dc, "dc:Description", m.description);
    }
    if (!m.publisher.empty()) {
        TextChild(dc, "dc:Publisher", m.publisher);
    }
    if (!m.date.empty()) {
        TextChild(dc, "dc:Date", m.date);
    }
    std::vector<book::Attribute> idAttributes{{"id", kUniqueIdentifierId}};
    std::string identifier = m.identifier;
    if (identifier.empty()) {
        // The GUID without braces serves when the book names no identifier.
        identifier = bookGuid.size() > 2 ? bookGuid.substr(1, bookGuid.size() - 2) : bookGuid;
        idAttributes.push_back({"scheme", "uuid"});
    } else if (const std::string scheme = IdentifierScheme(identifier); !scheme.empty()) {
        idAttributes.push_back({"scheme", scheme});
    }
    // The first dc:Identifier always carries the "uid" id, whether the book's own identifier is
    // used or the GUID stands in.
    TextChild(dc, "dc:Identifier", identifier, idAttributes);
    for (const book::Identifier& other : m.otherIdentifiers) {
        std::vector<book::Attribute> attributes;
        if (!other.scheme.empty()) {
            attributes.push_back({"scheme", other.scheme});
        }
        TextChild(dc, "dc:Identifier", other.value, std::move(attributes));
    }
    if (!m.language.empty()) {
        TextChild(dc, "dc:Language", m.language);
    }
    if (!m.rights.empty()) {
        TextChild(dc, "dc:Rights", m.rights);
    }

    book::Node& x = Child(metadata, "x-metadata");
    if (!m.coverImageId.empty()) {
        Child(x, "meta", {{"name", "cover"}, {"content", m.coverImageId}});
    }
    // Written even when the table of contents is empty, in which case the tour has no sites.
    Child(x, "meta", {{"name", "ms-chaptertour"}, {"content", kTourId}});
    return metadata;
}

std::vector<book::GuideReference> GuideWithCover(const book::Book& book) {
    // A copy, so that the book's own guide is left unchanged.
    std::vector<book::GuideReference> guide = book.guide;
    const std::string& coverId = book.metadata.coverImageId;
    if (coverId.empty()) {
        return guide;
    }
    const book::Image* cover = nullptr;
    // The loop does not stop at a match, so with repeated ids the last image wins.
    for (const book::Image& i : book.images) {
        if (i.id == coverId) {
            cover = &i;
        }
    }
    if (cover == nullptr) {
        return guide;
    }
    for (const CoverGuideType& t : kCoverGuideTypes) {
        bool present = false;
        // Checked against the book's original guide, not the growing copy. Since the four types
        // differ, each is added at most once.
        for (const book::GuideReference& g : book.guide) {
            present = present || g.type == t.type;
        }
        if (!present) {
            guide.push_back({t.type, t.title, cover->href});
        }
    }
    return guide;
}

book::Node PackageNode(const book::Book& book, const std::string& bookGuid) {
    book::Node package = book::Node::element("package");
    package.attributes = {{"unique-identifier", kUniqueIdentifierId},
                          {"ms--minimum_level", "0"},
                          {"ms--attr5", "1"},
                          {"ms--guid", bookGuid}};
    package.children.push_back(MetadataNode(book, bookGuid));

    book::Node& manifest = Child(package, "manifest");
    for (const book::Page& p : book.pages) {
        Child(manifest, "item",
              {{"id", p.id}, {"href", p.href}, {"media-type", "text/x-oeb1-document"}});
    }
    for (const book::Stylesheet& s : book.stylesheets) {
        Child(manifest, "item",
              {{"id", s.id}, {"href", s.href}, {"media-type", "text/x-oeb1-css"}});
    }
    for (const book::Image& i : book.images) {
        Child(manifest, "item", {{"id", i.id}, {"href", i.href}, {"media-type", i.mediaType}});
    }

    book::Node& spine = Child(package, "spine");
    for (const book::Page& p : book.pages) {
        // Pages that are not linear stay in the manifest but get no itemref in the spine.
        if (p.linear) {
            Child(spine, "itemref", {{"idref", p.id}});
        }
    }

    book::Node& tours = Child(package, "tours");
    book::Node& tour = Child(tours, "tour", {{"id", kTourId}, {"title", "Chapter Tour"}});
    AddTourSites(tour, book.toc);

    book::Node& guide = Child(package, "guide");
    for (const book::GuideReference& g : GuideWithCover(book)) {
        std::vector<book::Attribute> attrs{{"type", g.type}, {"href", g.href}};
        if (!g.title.empty()) {
            attrs.push_back({"title", g.title});
        }
        Child(guide, "reference", std::move(attrs));
    }
    return package;
}

}  // namespace

std::string NewBookGuid() {
    std::random_device device;
    std::array<std::uint8_t, 16> packed{};
    // Each draw of the random device fills four bytes, low byte first; four draws fill the 16.
    for (std::size_t i = 0; i < packed.size(); i += 4) {
        const std::uint32_t r = device();
        for (std::size_t k = 0; k < 4; ++k) {
            packed[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
    }
    // The third group is stored little-endian, so its leading byte is packed[7].
    packed[7] = static_cast<std::uint8_t>((packed[7] & 0x0F) | 0x40);  // version 4
    packed[8] = static_cast<std::uint8_t>((packed[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return FormatGuid(packed);
}

std::vector<std::uint8_t> EncodeMetadata(const book::Book& book, const book::ManifestIds& ids,
                                         const std::string& bookGuid) {
    // Only the content bytes are kept from the encoding; its anchors and page breaks are not
    // needed here.
    TreeEncoderOptions options;
    options.map = &OpfTokenMap();
    options.ids = &ids;
    options.styled = false;
    const TreeEncoding tree = EncodeTree(PackageNode(book, bookGuid), options);
    return {tree.content.begin(), tree.content.end()};
}

}  // namespace vellumar::lit
