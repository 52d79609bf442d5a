#pragma once
// The in-memory book: what the EPUB reader builds and the LIT writer takes
// (pages parsed into trees with the style facts that LIT needs, text already
// case-transformed), and everything a LIT file must hold.
//
// References between items use hrefs as they stand in the package document
// (relative to the book's root, '/' as separator, not percent-encoded); links
// inside a page are relative to that page's href, as they are in the book.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumar::book {

struct Attribute {
    std::string name;   // qualified as written: "href", "xml:lang", "epub:type"
    std::string value;  // UTF-8
};

// The style facts of one element that a LIT file carries; the EPUB side
// computes them from the book's stylesheets.
struct ElementStyle {
    bool block = false;            // display is neither inline nor inline-block
    bool pageBreakBefore = false;  // page-break-before: always, left or right
    bool pageBreakAfter = false;   // page-break-after other than auto or avoid
    bool preserveSpace = false;    // white-space: pre or pre-wrap
};

// One node of a page: an element with children, or a run of text.
struct Node {
    enum class Kind { Element, Text };
    Kind kind = Kind::Element;
    std::string name;  // element name without namespace ("p", "svg:rect" for foreign ones)
    std::vector<Attribute> attributes;
    ElementStyle style;
    std::string text;  // Kind::Text only, UTF-8
    std::vector<Node> children;

    static Node element(std::string elementName) {
        Node n;
        n.kind = Kind::Element;
        n.name = std::move(elementName);
        return n;
    }
    static Node textNode(std::string content) {
        Node n;
        n.kind = Kind::Text;
        n.text = std::move(content);
        return n;
    }
};

// An XHTML page: root is the <html> element.
struct Page {
    std::string id;    // manifest id, unique in the book
    std::string href;  // "text/chapter1.xhtml"
    Node root;
    bool linear = true;  // spine item read in order; false for notes, answers...
};

struct Stylesheet {
    std::string id;
    std::string href;
    std::string css;  // a stylesheet a LIT reader understands (UTF-8)
};

struct Image {
    std::string id;
    std::string href;
    std::string mediaType;  // image/png, image/jpeg or image/gif
    std::vector<std::uint8_t> bytes;
};

// An identifier besides the book's unique one, with its scheme ("ISBN",
// "DOI"; "" when the book names none).
struct Identifier {
    std::string scheme;
    std::string value;
};

struct Metadata {
    std::string title;
    std::vector<std::string> authors;
    // The name each author is sorted by ("Writer, A."), in the order of
    // `authors`; "" where the book gives none.
    std::vector<std::string> authorSortNames;
    std::string language;    // BCP 47, "en", "ja"
    std::string identifier;  // the book's unique identifier (ISBN, UUID, ...)
    std::vector<Identifier> otherIdentifiers;
    std::string publisher;
    std::string description;
    std::string date;  // as written in the book
    std::vector<std::string> subjects;
    std::string rights;
    std::string coverImageId;  // id of an Image, empty when there is none
};

// A guide reference: type as in the package document ("toc", "text", "cover").
struct GuideReference {
    std::string type;
    std::string title;
    std::string href;  // item href, optionally with "#fragment"
};

struct TocEntry {
    std::string title;
    std::string href;  // item href, optionally with "#fragment"
    std::vector<TocEntry> children;
};

struct Book {
    Metadata metadata;
    std::vector<Page> pages;  // in spine order
    std::vector<Stylesheet> stylesheets;
    std::vector<Image> images;
    std::vector<GuideReference> guide;
    std::vector<TocEntry> toc;
};

}  // namespace vellumar::book
