/*
 * Turns a test Book into an EPUB 2 file. Files are staged in a temp tree: each page is serialized
 * to XHTML, stylesheets and images are copied, and an OPF manifest and spine and an NCX contents
 * file are built. The tree is then zipped into folder/book.epub by the shell zip tool. Serialize
 * and NavPoints recurse over the page tree and the contents tree. Escaped is applied to text and
 * attribute values along the way.
 */
#include "EpubFile.h"

#include <sstream>

#include "LitFiles.h"

namespace vellumar::lit::test {

namespace {

// Escapes the characters that matter in text and in double-quoted attributes; apostrophes pass
// through, since every attribute here uses double quotes. Example: "Q&A" becomes "Q&amp;A".
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Only the root gets the XHTML namespace; its descendants inherit it. Element and attribute names
// are written as they stand, while text and values are escaped.
void Serialize(const book::Node& node, std::ostringstream& out, bool root) {
    if (node.kind == book::Node::Kind::Text) {
        out << Escaped(node.text);
        return;
    }
    out << '<' << node.name;
    if (root) {
        out << " xmlns=\"http://www.w3.org/1999/xhtml\"";
    }
    for (const book::Attribute& a : node.attributes) {
        out << ' ' << a.name << "=\"" << Escaped(a.value) << '"';
    }
    // Childless elements self-close, except p and title, which always get an open and a close tag.
    if (node.children.empty() && node.name != "p" && node.name != "title") {
        out << "/>";
        return;
    }
    out << '>';
    for (const book::Node& child : node.children) {
        Serialize(child, out, false);
    }
    out << "</" << node.name << '>';
}

// order is shared across the recursion, so ids and playOrder number entries depth first. A chapter
// with one subsection gets 1, the subsection 2 and the next chapter 3. Children are nested inside
// their parent's navPoint.
void NavPoints(const std::vector<book::TocEntry>& entries, std::ostringstream& out, int& order) {
    for (const book::TocEntry& e : entries) {
        ++order;
        out << "<navPoint id=\"n" << order << "\" playOrder=\"" << order << "\"><navLabel><text>"
            << Escaped(e.title) << "</text></navLabel><content src=\"" << Escaped(e.href) << "\"/>";
        NavPoints(e.children, out, order);
        out << "</navPoint>\n";
    }
}

}  // namespace

std::string WriteEpub(const book::Book& book, const std::string& folder) {
    TempDir tree("lit-epub");
    tree.WriteFile("mimetype", "application/epub+zip");
    tree.WriteFile("META-INF/container.xml",
                   "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                   "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                   "<rootfile full-path=\"OEBPS/content.opf\" "
                   "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
    std::ostringstream manifest, spine;
    // Pages, stylesheets and images are written under OEBPS/ and listed in the manifest. Only
    // pages enter the spine, in book order, and non-linear pages get linear="no".
    for (const book::Page& page : book.pages) {
        std::ostringstream xhtml;
        xhtml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        Serialize(page.root, xhtml, true);
        tree.WriteFile("OEBPS/" + page.href, xhtml.str());
        manifest << "<item id=\"" << page.id << "\" href=\"" << Escaped(page.href)
                 << "\" media-type=\"application/xhtml+xml\"/>\n";
        spine << "<itemref idref=\"" << page.id << "\"" << (page.linear ? "" : " linear=\"no\"")
              << "/>\n";
    }
    for (const book::Stylesheet& sheet : book.stylesheets) {
        tree.WriteFile("OEBPS/" + sheet.href, sheet.css);
        manifest << "<item id=\"" << sheet.id << "\" href=\"" << Escaped(sheet.href)
                 << "\" media-type=\"text/css\"/>\n";
    }
    for (const book::Image& image : book.images) {
        tree.WriteFile("OEBPS/" + image.href, std::string(image.bytes.begin(), image.bytes.end()));
        manifest << "<item id=\"" << image.id << "\" href=\"" << Escaped(image.href)
                 << "\" media-type=\"" << image.mediaType << "\"/>\n";
    }
    // The id "ncx" is what the spine's toc attribute names.
    manifest << "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";

    const book::Metadata& m = book.metadata;
    std::ostringstream opf;
    opf << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
           "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:opf=\"http://www.idpf.org/2007/opf\">"
        << "<dc:title>" << Escaped(m.title) << "</dc:title>";
    for (const std::string& author : m.authors) {
        opf << "<dc:creator opf:role=\"aut\">" << Escaped(author) << "</dc:creator>";
    }
    // Language and identifier are always written, even when empty. The identifier's id "uid" is
    // the one unique-identifier names, and the NCX repeats the identifier as dtb:uid.
    opf << "<dc:language>" << Escaped(m.language) << "</dc:language>"
        << "<dc:identifier id=\"uid\">" << Escaped(m.identifier) << "</dc:identifier>";
    if (!m.publisher.empty()) {
        opf << "<dc:publisher>" << Escaped(m.publisher) << "</dc:publisher>";
    }
    if (!m.coverImageId.empty()) {
        opf << "<meta name=\"cover\" content=\"" << m.coverImageId << "\"/>";
    }
    opf << "</metadata>\n<manifest>\n"
        << manifest.str() << "</manifest>\n<spine toc=\"ncx\">\n"
        << spine.str() << "</spine>\n</package>\n";
    tree.WriteFile("OEBPS/content.opf", opf.str());

    std::ostringstream ncx;
    int order = 0;
    ncx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx "
           "xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head><meta "
           "name=\"dtb:uid\" content=\""
        << Escaped(m.identifier) << "\"/></head><docTitle><text>" << Escaped(m.title)
        << "</text></docTitle><navMap>\n";
    NavPoints(book.toc, ncx, order);
    ncx << "</navMap></ncx>\n";
    tree.WriteFile("OEBPS/toc.ncx", ncx.str());

    const std::string epub = folder + "/book.epub";
    // mimetype goes in first, stored uncompressed (-0) with no extra attributes (-X), as the EPUB
    // container requires. The rest is deflated at level 9.
    const std::string zip = "cd " + ShellQuote(tree.Path()) + " && zip -q -X0 " + ShellQuote(epub) +
                            " mimetype && zip -q -X -r9 " + ShellQuote(epub) + " META-INF OEBPS";
    return Shell(zip) == 0 ? epub : "";
}

}  // namespace vellumar::lit::test
