#include "lit/markup/MetadataEncoder.h"

#include <cstdio>
#include <random>

#include "base/AsciiCase.h"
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

Node& child(Node& parent, std::string name, std::vector<Attribute> attributes = {}) {
    Node n = Node::element(std::move(name));
    n.attributes = std::move(attributes);
    parent.children.push_back(std::move(n));
    return parent.children.back();
}

void textChild(Node& parent, std::string name, const std::string& text,
               std::vector<Attribute> attributes = {}) {
    Node& n = child(parent, std::move(name), std::move(attributes));
    if (!text.empty()) {
        n.children.push_back(Node::textNode(text));
    }
}

std::string identifierScheme(std::string_view id) {
    if (ascii::StartsWithNoCase(id, "urn:uuid:")) {
        return "uuid";
    }
    if (ascii::StartsWithNoCase(id, "urn:isbn:") || ascii::StartsWithNoCase(id, "isbn:")) {
        return "ISBN";
    }
    return {};
}

void addTourSites(Node& tour, const std::vector<TocEntry>& entries) {
    for (const TocEntry& e : entries) {
        child(tour, "site", {{"title", e.title}, {"href", e.href}});
        addTourSites(tour, e.children);
    }
}

Node metadataNode(const Book& book, const std::string& bookGuid) {
    const Metadata& m = book.metadata;
    Node metadata = Node::element("metadata");
    Node& dc = child(metadata, "dc-metadata",
                     {{"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
                      {"xmlns:oebpackage", "http://openebook.org/namespaces/oeb-package/1.0/"}});
    textChild(dc, "dc:Title", m.title);
    for (const std::string& author : m.authors) {
        textChild(dc, "dc:Creator", author, {{"role", "aut"}});
    }
    if (!m.description.empty()) {
        textChild(dc, "dc:Description", m.description);
    }
    if (!m.publisher.empty()) {
        textChild(dc, "dc:Publisher", m.publisher);
    }
    if (!m.date.empty()) {
        textChild(dc, "dc:Date", m.date);
    }
    std::vector<Attribute> idAttributes{{"id", kUniqueIdentifierId}};
    std::string identifier = m.identifier;
    if (identifier.empty()) {
        // The GUID without braces serves when the book names no identifier.
        identifier = bookGuid.size() > 2 ? bookGuid.substr(1, bookGuid.size() - 2) : bookGuid;
        idAttributes.push_back({"scheme", "uuid"});
    } else if (const std::string scheme = identifierScheme(identifier); !scheme.empty()) {
        idAttributes.push_back({"scheme", scheme});
    }
    textChild(dc, "dc:Identifier", identifier, idAttributes);
    if (!m.language.empty()) {
        textChild(dc, "dc:Language", m.language);
    }

    Node& x = child(metadata, "x-metadata");
    if (!m.coverImageId.empty()) {
        child(x, "meta", {{"name", "cover"}, {"content", m.coverImageId}});
    }
    child(x, "meta", {{"name", "ms-chaptertour"}, {"content", kTourId}});
    return metadata;
}

std::vector<GuideReference> guideWithCover(const Book& book) {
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

Node packageNode(const Book& book, const std::string& bookGuid) {
    Node package = Node::element("package");
    package.attributes = {{"unique-identifier", kUniqueIdentifierId},
                          {"ms--minimum_level", "0"},
                          {"ms--attr5", "1"},
                          {"ms--guid", bookGuid}};
    package.children.push_back(metadataNode(book, bookGuid));

    Node& manifest = child(package, "manifest");
    for (const Page& p : book.pages) {
        child(manifest, "item",
              {{"id", p.id}, {"href", p.href}, {"media-type", "text/x-oeb1-document"}});
    }
    for (const Stylesheet& s : book.stylesheets) {
        child(manifest, "item",
              {{"id", s.id}, {"href", s.href}, {"media-type", "text/x-oeb1-css"}});
    }
    for (const Image& i : book.images) {
        child(manifest, "item", {{"id", i.id}, {"href", i.href}, {"media-type", i.mediaType}});
    }

    Node& spine = child(package, "spine");
    for (const Page& p : book.pages) {
        if (p.linear) {
            child(spine, "itemref", {{"idref", p.id}});
        }
    }

    Node& tours = child(package, "tours");
    Node& tour = child(tours, "tour", {{"id", kTourId}, {"title", "Chapter Tour"}});
    addTourSites(tour, book.toc);

    Node& guide = child(package, "guide");
    for (const GuideReference& g : guideWithCover(book)) {
        std::vector<Attribute> attrs{{"type", g.type}, {"href", g.href}};
        if (!g.title.empty()) {
            attrs.push_back({"title", g.title});
        }
        child(guide, "reference", std::move(attrs));
    }
    return package;
}

}  // namespace

std::string NewBookGuid() {
    std::random_device device;
    std::uint8_t b[16];
    for (std::size_t i = 0; i < sizeof b; i += 4) {
        const std::uint32_t r = device();
        for (std::size_t k = 0; k < 4; ++k) {
            b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[39];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::vector<std::uint8_t> EncodeMetadata(const Book& book, const ManifestIds& ids,
                                         const std::string& bookGuid) {
    TreeEncoderOptions options;
    options.map = &OpfTokenMap();
    options.ids = &ids;
    options.styled = false;
    const TreeEncoding tree = EncodeTree(packageNode(book, bookGuid), options);
    return {tree.content.begin(), tree.content.end()};
}

}  // namespace vellumar::lit
