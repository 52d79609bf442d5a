/*
 * Builds the table of contents and the landmarks from the book's NCX and EPUB 3 navigation
 * document. ReadContents reads the NCX first. The navigation document's toc list is used only when
 * the NCX gave no entries, while its landmarks are always collected. Both readers recurse with a
 * depth counter and, past kMaxContentsDepth, put entries at the current level instead of nesting
 * them further. Each link is resolved against the path of the file that holds it.
 */
#include "epub/Contents.h"

#include "epub/Paths.h"
#include "epub/Xml.h"

namespace vellumar::epub {

namespace {

// An href that does not resolve gives an empty target, which callers treat as no link; a fragment
// is kept after '#'.
std::string Target(const std::string& from, const std::string& href) {
    std::string fragment;
    auto path = Resolve(from, href, &fragment);
    if (!path) {
        return {};
    }
    return fragment.empty() ? *path : *path + "#" + fragment;
}

void ReadNavPoints(const xmlNode* parent, const std::string& ncxPath, int depth,
                   std::vector<book::TocEntry>& out) {
    for (xmlNode* point : ChildElements(parent, "navPoint")) {
        book::TocEntry entry;
        // <text> holds text only; markup some books put in it is not part of
        // the label (readers show the text around it).
        entry.title =
            CollapsedOwnText(FirstChildElement(FirstChildElement(point, "navLabel"), "text"));
        entry.href = Target(ncxPath, Attribute(FirstChildElement(point, "content"), "src"));
        // A navPoint with neither label nor link adds no entry of its own; its children move up to
        // this level, one depth further down.
        if (entry.title.empty() && entry.href.empty()) {
            ReadNavPoints(point, ncxPath, depth + 1, out);
            continue;
        }
        // Past the depth limit an entry is pushed first and its children follow as its siblings,
        // so document order is kept.
        if (depth < kMaxContentsDepth) {
            ReadNavPoints(point, ncxPath, depth + 1, entry.children);
            out.push_back(std::move(entry));
        } else {
            out.push_back(std::move(entry));
            ReadNavPoints(point, ncxPath, depth + 1, out);
        }
    }
}

// <ol><li><a href>Title</a><ol>...</ol></li></ol>; a <span> heads a group
// without a link of its own.
void ReadNavList(const xmlNode* list, const std::string& navPath, int depth,
                 std::vector<book::TocEntry>& out) {
    for (xmlNode* item : ChildElements(list, "li")) {
        book::TocEntry entry;
        xmlNode* label = FirstChildElement(item, "a");
        // A span heads a group with no link; only an <a> gives an href.
        if (label == nullptr) {
            label = FirstChildElement(item, "span");
        }
        entry.title = CollapsedText(label);
        if (IsElement(label, "a")) {
            entry.href = Target(navPath, Attribute(label, "href"));
        }
        xmlNode* sublist = FirstChildElement(item, "ol");
        // Below the limit, an item with no title is kept only if it has children; past it, an
        // untitled item is dropped and its children go to this level.
        if (depth < kMaxContentsDepth) {
            ReadNavList(sublist, navPath, depth + 1, entry.children);
            if (!entry.title.empty() || !entry.children.empty()) {
                out.push_back(std::move(entry));
            }
        } else {
            if (!entry.title.empty()) {
                out.push_back(std::move(entry));
            }
            ReadNavList(sublist, navPath, depth + 1, out);
        }
    }
}

// Maps navigation-document landmark types to guide type names; other types pass through unchanged.
std::string LandmarkType(const std::string& epubType) {
    if (epubType == "bodymatter") {
        return "text";
    }
    if (epubType == "titlepage") {
        return "title-page";
    }
    return epubType;
}

// A missing manifest item or file gives a null document, which the caller skips; Read can still
// throw for a damaged file.
XmlDoc ReadXmlItem(BookArchive& archive, const ManifestItem* item) {
    if (item == nullptr || !archive.Has(item->path)) {
        return nullptr;
    }
    return ParseXml(archive.Read(item->path));
}

}  // namespace

Contents ReadContents(BookArchive& archive, const Package& package) {
    Contents contents;
    const ManifestItem* ncx = package.ItemById(package.ncxId);
    if (XmlDoc doc = ReadXmlItem(archive, ncx)) {
        ReadNavPoints(FirstChildElement(xmlDocGetRootElement(doc.get()), "navMap"), ncx->path, 0,
                      contents.toc);
    }
    const ManifestItem* nav = package.ItemById(package.navId);
    if (XmlDoc doc = ReadXmlItem(archive, nav)) {
        for (xmlNode* navElement : Descendants(xmlDocGetRootElement(doc.get()), "nav")) {
            const std::string type = Attribute(navElement, "type");
            // Only toc navs fill the list, and only while the NCX and any earlier toc nav have
            // left it empty.
            if (type == "toc" && contents.toc.empty()) {
                ReadNavList(FirstChildElement(navElement, "ol"), nav->path, 0, contents.toc);
            } else if (type == "landmarks") {
                for (xmlNode* link : Descendants(navElement, "a")) {
                    const std::string href = Target(nav->path, Attribute(link, "href"));
                    const std::string linkType = Attribute(link, "type");
                    // Landmarks without a resolvable href or without a type are skipped.
                    if (!href.empty() && !linkType.empty()) {
                        contents.landmarks.push_back(
                            {LandmarkType(linkType), CollapsedText(link), href});
                    }
                }
            }
        }
    }
    return contents;
}

}  // namespace vellumar::epub
