#include "lit/markup/MetadataEncoder.h"

#include <array>
#include <random>

#include "base/AsciiCase.h"
#include "lit/Guid.h"
#include "lit/markup/TreeEncoder.h"

namespace vellumar::lit {

const CoverGuideType kCoverGuideTypes[4] = {
    {"other.ms-coverimage-standard", "Standard cover image"},
    {"other.ms-thumbimage-standard", "Standard thumbnail image"},
    {"other.ms-coverimage", "PocketPC cover image"},
    {"other.ms-thumbimage", "PocketPC thumbnail image"},
};

namespace {

constexpr const char* kUniqueIdentifierId = "uid";
constexpr const char* kTourId = "chaptertour";

Node& Child(Node& parent, std::string name, std::vector<Attribute> attributes = {}) {
    Node n = Node::element(std::move(name));
    n.attributes = std::move(attributes);
    parent.children.push_back(std::move(n));
    return parent.children.back();
}

void TextChild(Node& parent, std::string name, const std::string& text,
               std::vector<Attribute> attributes = {}) {
    Node& n = Child(parent, std::move(name), std::move(attributes));
    if (!text.empty()) {
        n.children.push_back(Node::textNode(text));
    }
}

std::string IdentifierScheme(std::string_view id) {
    if (ascii::StartsWithNoCase(id, "urn:uuid:")) {
        return "uuid";
    }
    if (ascii::StartsWithNoCase(id, "urn:isbn:") || ascii::StartsWithNoCase(id, "isbn:")) {
        return "ISBN";
    }
    return {};
}

void AddTourSites(Node& tour, const std::vector<TocEntry>& entries) {
    for (const TocEntry& e : entries) {
        Child(tour, "site", {{"title", e.title}, {"href", e.href}});
        AddTourSites(tour, e.children);
    }
}

Node MetadataNode(const Book& book, const std::string& bookGuid) {
    const Metadata& m = book.metadata;
    Node metadata = Node::element("metadata");
    Node& dc = Child(metadata, "dc-metadata",
                     {{"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
                      {"xmlns:oebpackage", "http://openebook.org/namespaces/oeb-package/1.0/"}});
    TextChild(dc, "dc:Title", m.title);
    for (std::size_t i = 0; i < m.authors.size(); ++i) {
        std::vector<Attribute> attributes{{"role", "aut"}};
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
    std::vector<Attribute> idAttributes{{"id", kUniqueIdentifierId}};
    std::string identifier = m.identifier;
    if (identifier.empty()) {
        // The GUID without braces serves when the book names no identifier.
        identifier = bookGuid.size() > 2 ? bookGuid.substr(1, bookGuid.size() - 2) : bookGuid;
        idAttributes.push_back({"scheme", "uuid"});
    } else if (const std::string scheme = IdentifierScheme(identifier); !scheme.empty()) {
        idAttributes.push_back({"scheme", scheme});
    }
    TextChild(dc, "dc:Identifier", identifier, idAttributes);
    for (const Identifier& other : m.otherIdentifiers) {
        std::vector<Attribute> attributes;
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

    Node& x = Child(metadata, "x-metadata");
    if (!m.coverImageId.empty()) {
        Child(x, "meta", {{"name", "cover"}, {"content", m.coverImageId}});
    }
    Child(x, "meta", {{"name", "ms-chaptertour"}, {"content", kTourId}});
    return metadata;
}

std::vector<GuideReference> GuideWithCover(const Book& book) {
    std::vector<GuideReference> guide = book.guide;
    const std::string& coverId = book.metadata.coverImageId;
    if (coverId.empty()) {
        return guide;
    }
    const Image* cover = nullptr;
    for (const Image& i : book.images) {
        if (i.id == coverId) {
            cover = &i;
        }
    }
    if (cover == nullptr) {
        return guide;
    }
    for (const CoverGuideType& t : kCoverGuideTypes) {
        bool present = false;
        for (const GuideReference& g : book.guide) {
            present = present || g.type == t.type;
        }
        if (!present) {
            guide.push_back({t.type, t.title, cover->href});
        }
    }
    return guide;
}

Node PackageNode(const Book& book, const std::string& bookGuid) {
    Node package = Node::element("package");
    package.attributes = {{"unique-identifier", kUniqueIdentifierId},
                          {"ms--minimum_level", "0"},
                          {"ms--attr5", "1"},
                          {"ms--guid", bookGuid}};
    package.children.push_back(MetadataNode(book, bookGuid));

    Node& manifest = Child(package, "manifest");
    for (const Page& p : book.pages) {
        Child(manifest, "item",
              {{"id", p.id}, {"href", p.href}, {"media-type", "text/x-oeb1-document"}});
    }
    for (const Stylesheet& s : book.stylesheets) {
        Child(manifest, "item",
              {{"id", s.id}, {"href", s.href}, {"media-type", "text/x-oeb1-css"}});
    }
    for (const Image& i : book.images) {
        Child(manifest, "item", {{"id", i.id}, {"href", i.href}, {"media-type", i.mediaType}});
    }

    Node& spine = Child(package, "spine");
    for (const Page& p : book.pages) {
        if (p.linear) {
            Child(spine, "itemref", {{"idref", p.id}});
        }
    }

    Node& tours = Child(package, "tours");
    Node& tour = Child(tours, "tour", {{"id", kTourId}, {"title", "Chapter Tour"}});
    AddTourSites(tour, book.toc);

    Node& guide = Child(package, "guide");
    for (const GuideReference& g : GuideWithCover(book)) {
        std::vector<Attribute> attrs{{"type", g.type}, {"href", g.href}};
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

std::vector<std::uint8_t> EncodeMetadata(const Book& book, const ManifestIds& ids,
                                         const std::string& bookGuid) {
    TreeEncoderOptions options;
    options.map = &OpfTokenMap();
    options.ids = &ids;
    options.styled = false;
    const TreeEncoding tree = EncodeTree(PackageNode(book, bookGuid), options);
    return {tree.content.begin(), tree.content.end()};
}

}  // namespace vellumar::lit
