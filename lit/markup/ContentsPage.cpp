/*
 * Generates an HTML contents page from the book's table of contents when the guide names no page
 * of the book that holds a link. The page gets an id and href that no page, stylesheet or image
 * uses. Its title comes from ContentsTitle and the book's language, and it holds one nested div
 * with a link per entry. AddContentsPage appends the page and replaces every "toc" guide entry
 * with one naming it.
 */
#include "lit/markup/ContentsPage.h"

#include <algorithm>
#include <set>

#include "base/AsciiCase.h"
#include "book/Links.h"
#include "book/ManifestIds.h"

namespace vellumar::lit {
namespace {

struct TitleWord {
    std::string_view language;
    std::string_view title;
};

// The usual heading of a contents page, by primary language subtag.
constexpr TitleWord kTitles[] = {
    {"ar", "جدول المحتويات"},
    {"ca", "Taula del contingut"},
    {"cs", "Obsah"},
    {"da", "Indholdsfortegnelse"},
    {"de", "Inhaltsverzeichnis"},
    {"el", "Πίνακας Περιεχομένων"},
    {"es", "Índice"},
    {"fi", "Sisällysluettelo"},
    {"fr", "Table des matières"},
    {"he", "תוכן העניינים"},
    {"hu", "Tartalomjegyzék"},
    {"it", "Indice"},
    {"ja", "目次"},
    {"ko", "목차"},
    {"nb", "Innhold"},
    {"nl", "Inhoudsopgave"},
    {"pl", "Spis treści"},
    {"pt", "Índice"},
    {"ru", "Оглавление"},
    {"sv", "Innehållsförteckning"},
    {"tr", "İçindekiler"},
    {"uk", "Зміст"},
};

book::ElementStyle BlockStyle() {
    book::ElementStyle s;
    s.block = true;
    return s;
}

// Only block elements get a style; inline ones keep the default.
book::Node Element(std::string name, std::vector<book::Attribute> attributes, bool block) {
    book::Node n = book::Node::element(std::move(name));
    n.attributes = std::move(attributes);
    if (block) {
        n.style = BlockStyle();
    }
    return n;
}

// Links in the page are written percent-encoded, so that names holding '%'
// or '#' survive the decoding every link goes through.
std::string LinkTo(const std::string& bookHref) {
    // Only the part before '#' goes through book::LinkTo; the fragment is appended as written.
    const std::size_t hash = bookHref.find('#');
    std::string link = book::LinkTo("", std::string_view(bookHref).substr(0, hash));
    if (hash != std::string::npos) {
        link += bookHref.substr(hash);
    }
    return link;
}

void AddLevel(book::Node& parent, const std::vector<book::TocEntry>& entries) {
    for (const book::TocEntry& e : entries) {
        book::Node block =
            Element("div", {{"style", "margin-left: 1.2em; text-indent: -1.2em"}}, true);
        book::Node line = Element("a", {{"href", LinkTo(e.href)}}, false);
        line.children.push_back(book::Node::textNode(e.title));
        block.children.push_back(std::move(line));
        AddLevel(block, e.children);
        parent.children.push_back(std::move(block));
    }
}

// True when the subtree holds an a element with an href attribute; text and other non-element
// nodes never count.
bool HoldsLink(const book::Node& node) {
    if (node.kind != book::Node::Kind::Element) {
        return false;
    }
    if (node.name == "a") {
        for (const book::Attribute& a : node.attributes) {
            if (a.name == "href") {
                return true;
            }
        }
    }
    return std::any_of(node.children.begin(), node.children.end(), HoldsLink);
}

// Compares the path before any '#' exactly against page hrefs, and returns null when no page has
// it.
const book::Page* PageAt(const book::Book& book, std::string_view href) {
    const std::string_view path = href.substr(0, href.find('#'));
    for (const book::Page& p : book.pages) {
        if (p.href == path) {
            return &p;
        }
    }
    return nullptr;
}

bool HasUsableContentsPage(const book::Book& book) {
    for (const book::GuideReference& g : book.guide) {
        if (g.type == "toc") {
            const book::Page* p = PageAt(book, g.href);
            if (p != nullptr && HoldsLink(p->root)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string ContentsTitle(std::string_view language) {
    // Takes the primary subtag before '-' or '_', so "pt-BR" gives "pt" and an empty tag falls
    // through to English.
    const std::string tag = ascii::Lowered(language);
    const std::string primary = tag.substr(0, tag.find_first_of("-_"));
    // Only Chinese looks further. Tags holding "hant", "-tw", "-hk" or "-mo" get the traditional
    // word, so "zh-Hant" and "zh-TW" get it while plain "zh" gets the simplified one.
    if (primary == "zh") {
        const bool traditional =
            tag.find("hant") != std::string::npos || tag.find("-tw") != std::string::npos ||
            tag.find("-hk") != std::string::npos || tag.find("-mo") != std::string::npos;
        return traditional ? "目錄" : "目录";
    }
    for (const TitleWord& w : kTitles) {
        if (w.language == primary) {
            return std::string(w.title);
        }
    }
    return "Table of Contents";
}

std::optional<ContentsPage> BuildContentsPage(const book::Book& book) {
    if (book.toc.empty() || HasUsableContentsPage(book)) {
        return std::nullopt;
    }
    // Ids and hrefs go into separate sets, and a name is passed over if either its id or its href
    // is taken.
    std::set<std::string> ids;
    std::set<std::string> hrefs;
    for (const book::Page& p : book.pages) {
        ids.insert(p.id);
        hrefs.insert(p.href);
    }
    for (const book::Stylesheet& s : book.stylesheets) {
        ids.insert(s.id);
        hrefs.insert(s.href);
    }
    for (const book::Image& i : book.images) {
        ids.insert(i.id);
        hrefs.insert(i.href);
    }
    std::string id = "contents";
    std::string href = "contents.xhtml";
    // Tries contents, then contents1, contents2 and so on, until neither the id nor the href is in
    // use.
    for (int n = 1; ids.count(id) != 0 || hrefs.count(href) != 0; ++n) {
        id = "contents" + std::to_string(n);
        href = id + ".xhtml";
    }

    const std::string title = ContentsTitle(book.metadata.language);
    std::vector<book::Attribute> rootAttributes;
    // xml:lang is set only when the language is known.
    if (!book.metadata.language.empty()) {
        rootAttributes.push_back({"xml:lang", book.metadata.language});
    }
    book::Node html = Element("html", std::move(rootAttributes), true);
    book::Node head = Element("head", {}, true);
    book::Node titleElement = Element("title", {}, true);
    titleElement.children.push_back(book::Node::textNode(title));
    head.children.push_back(std::move(titleElement));
    html.children.push_back(std::move(head));

    book::Node body = Element("body", {}, true);
    book::Node heading = Element("h2", {{"style", "text-align: center"}}, true);
    heading.children.push_back(book::Node::textNode(title));
    body.children.push_back(std::move(heading));
    AddLevel(body, book.toc);
    html.children.push_back(std::move(body));

    ContentsPage out;
    out.page.id = id;
    out.page.href = href;
    out.page.root = std::move(html);
    out.page.linear = false;
    out.guide = {"toc", title, href};
    return out;
}

bool AddContentsPage(book::Book& book) {
    std::optional<ContentsPage> contents = BuildContentsPage(book);
    if (!contents) {
        return false;
    }
    // Every "toc" guide entry is dropped. Since a page was built, none of them named a page
    // holding links.
    std::erase_if(book.guide, [](const book::GuideReference& g) { return g.type == "toc"; });
    book.pages.push_back(std::move(contents->page));
    book.guide.push_back(std::move(contents->guide));
    return true;
}

}  // namespace vellumar::lit
