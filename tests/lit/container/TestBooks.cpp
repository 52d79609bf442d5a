/*
 * Builds the books the container tests write and read back, from small helpers that create text
 * nodes, elements and whole pages. Every page gets an html root with a head (title and a link to
 * ../style.css) and a body. RichBook has three pages (the last nonlinear), one stylesheet, two
 * images and a two-level contents list. BookWithLargePage and BookWithManyImages start from
 * RichBook and add one page each, while BookWithoutPages has only metadata and one image.
 * PlainWords walks a page's node tree and skips the head.
 */
#include "TestBooks.h"

#include <initializer_list>
#include <sstream>

namespace vellumar::lit::test {

namespace {

book::Node Text(std::string text) {
    return book::Node::textNode(std::move(text));
}

// block defaults to true; inline elements such as a and img pass false.
book::Node El(std::string name, std::vector<book::Attribute> attributes,
              std::vector<book::Node> children, bool block = true) {
    book::Node n = book::Node::element(std::move(name));
    n.attributes = std::move(attributes);
    n.children = std::move(children);
    n.style.block = block;
    return n;
}

// The stylesheet link ../style.css matches the href "style.css" as seen from pages under text/.
book::Page MakePage(std::string id, std::string href, std::string title,
                    std::vector<book::Node> body, bool linear = true) {
    book::Page page;
    page.id = std::move(id);
    page.href = std::move(href);
    page.linear = linear;
    page.root =
        El("html", {{"xml:lang", "en"}},
           {El("head", {},
               {El("title", {}, {Text(std::move(title))}),
                El("link", {{"rel", "stylesheet"}, {"type", "text/css"}, {"href", "../style.css"}},
                   {})}),
            El("body", {}, std::move(body))});
    return page;
}

book::Node Para(std::string text) {
    return El("p", {}, {Text(std::move(text))});
}

// Splits text on whitespace and writes each word followed by one space, so runs of spaces and
// newlines collapse.
void CollectWords(const book::Node& node, std::ostringstream& out) {
    if (node.kind == book::Node::Kind::Text) {
        std::istringstream words(node.text);
        std::string word;
        while (words >> word) {
            out << word << ' ';
        }
        return;
    }
    // Head subtrees are skipped, so the page title is not part of the plain words.
    if (node.name == "head") {
        return;
    }
    for (const book::Node& child : node.children) {
        CollectWords(child, out);
    }
}

}  // namespace

// Three bytes come from the seed: seed × 37 and seed × 11 truncated to a byte, and seed >> 8. Seed
// 10 gives 114 (370 mod 256), 110 and 0.
std::vector<std::uint8_t> TinyGif(unsigned seed) {
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            1,
            0,
            1,
            0,
            0x80,
            0,
            0,
            static_cast<std::uint8_t>(seed * 37),
            static_cast<std::uint8_t>(seed * 11),
            static_cast<std::uint8_t>(seed >> 8),
            0xff,
            0xff,
            0xff,
            ',',
            0,
            0,
            0,
            0,
            1,
            0,
            1,
            0,
            0,
            2,
            2,
            0x44,
            1,
            0,
            ';'};
}

book::Book RichBook() {
    book::Book book;
    book.metadata.title = "Sailing Notes — Морские записки";
    book.metadata.authors = {"Ada Quill", "Zoë Ørsted"};
    book.metadata.language = "en";
    book.metadata.identifier = "urn:uuid:5b0c7a52-0c55-4b7e-9d3c-1f2a3b4c5d6e";
    book.metadata.publisher = "Harbour Press";
    book.metadata.date = "2024-05-01";
    book.metadata.description = "Test book for the LIT container.";
    // This id names the first image added below, so the book has a cover.
    book.metadata.coverImageId = "cover";

    // The h1 id "top" is the target of ch2's link back, and the link to chapter2.xhtml#tides
    // targets ch2's h2.
    book.pages.push_back(MakePage(
        "ch1", "text/chapter1.xhtml", "Chapter One",
        {El("h1", {{"id", "top"}}, {Text("Chapter One")}),
         Para("Wind from the west, and the harbour lights behind us."),
         Para("Русский текст о море. Ελληνικά: η θάλασσα. 日本語の文章です。 中文句子。 العربية "
              "هنا."),
         El("ul", {},
            {El("li", {}, {Text("Rope")}), El("li", {}, {Text("Sail")}),
             El("li", {}, {Text("Compass")})}),
         El("p", {},
            {Text("See "),
             El("a", {{"href", "chapter2.xhtml#tides"}}, {Text("the tide table")}, false),
             Text(" in chapter two.")}),
         El("p", {}, {El("img", {{"src", "../images/deck.gif"}, {"alt", "deck"}}, {}, false)})}));
    book.pages.push_back(MakePage(
        "ch2", "text/chapter2.xhtml", "Chapter Two",
        {El("h2", {{"id", "tides"}}, {Text("Tides")}),
         El("table", {},
            {El("tr", {}, {El("th", {}, {Text("Hour")}), El("th", {}, {Text("Height")})}),
             El("tr", {}, {El("td", {}, {Text("06:00")}), El("td", {}, {Text("2.1 m")})}),
             El("tr", {}, {El("td", {}, {Text("12:00")}), El("td", {}, {Text("0.4 m")})})}),
         El("p", {},
            {El("a", {{"href", "chapter1.xhtml#top"}}, {Text("Back to chapter one")}, false)}),
         El("p", {}, {El("a", {{"href", "notes.xhtml"}}, {Text("Notes")}, false)})}));
    // Passed as nonlinear, so the writer puts this page in the manifest's nonlinear group.
    book.pages.push_back(MakePage("notes", "text/notes.xhtml", "Notes",
                                  {El("h2", {}, {Text("Notes")}), Para("A note on knots.")},
                                  false));

    book.stylesheets.push_back({"css", "style.css", "p { margin: 0 }\nh1 { font-size: 2em }\n"});
    book.images.push_back({"cover", "images/cover.gif", "image/gif", TinyGif(1)});
    book.images.push_back({"deck", "images/deck.gif", "image/gif", TinyGif(2)});
    // The second entry has a nested child pointing to the tides anchor.
    book.toc = {
        {"Chapter One", "text/chapter1.xhtml", {}},
        {"Chapter Two", "text/chapter2.xhtml", {{"Tides", "text/chapter2.xhtml#tides", {}}}}};
    return book;
}

book::Book BookWithLargePage(std::size_t bytes) {
    book::Book book = RichBook();
    static const char* const kWords[] = {"anchor", "bay",     "current", "drift", "ebb",
                                         "fathom", "gale",    "hull",    "isle",  "jib",
                                         "keel",   "leeward", "mast",    "north", "oar"};
    std::vector<book::Node> body;
    body.push_back(El("h1", {}, {Text("Logbook")}));
    // A fixed seed makes the prose identical on every call, which byte-exact comparisons between
    // writes rely on.
    std::uint32_t state = 12345;
    std::size_t written = 0;
    int paragraph = 0;
    while (written < bytes) {
        std::string text = "Entry " + std::to_string(++paragraph) + ":";
        for (int w = 0; w < 40; ++w) {
            state = state * 1103515245u + 12345u;
            text += ' ';
            // The word is picked from bits 16 and above of the generator state, modulo the 15
            // words.
            text += kWords[(state >> 16) % 15];
        }
        text += '.';
        // Each paragraph counts as its text plus 8. The loop stops once the total reaches bytes,
        // so it can overshoot by up to one paragraph.
        written += text.size() + 8;
        body.push_back(Para(std::move(text)));
    }
    // Inserted at index 2, after both chapters and before the nonlinear notes page.
    book.pages.insert(book.pages.begin() + 2,
                      MakePage("log", "text/log.xhtml", "Logbook", std::move(body)));
    book.toc.push_back({"Logbook", "text/log.xhtml", {}});
    return book;
}

book::Book BookWithManyImages(std::size_t images) {
    book::Book book = RichBook();
    std::vector<book::Node> body;
    for (std::size_t i = 0; i < images; ++i) {
        const std::string id = "img" + std::to_string(i);
        const std::string href = "images/figure" + std::to_string(i) + ".gif";
        // Seeds start at 10, above the 1 and 2 used by RichBook's images.
        book.images.push_back({id, href, "image/gif", TinyGif(static_cast<unsigned>(i + 10))});
        // The src is ../ plus the image href, because the gallery page lives under text/.
        body.push_back(El("p", {}, {El("img", {{"src", "../" + href}, {"alt", id}}, {}, false)}));
    }
    book.pages.push_back(MakePage("gallery", "text/gallery.xhtml", "Gallery", std::move(body)));
    return book;
}

// Without pages, section 1 has no content, which gives the empty-section case.
book::Book BookWithoutPages() {
    book::Book book;
    book.metadata.title = "Empty";
    book.metadata.language = "en";
    book.metadata.identifier = "empty-1";
    book.images.push_back({"only", "only.gif", "image/gif", TinyGif(3)});
    return book;
}

std::string PlainWords(const book::Page& page) {
    std::ostringstream out;
    CollectWords(page.root, out);
    std::string words = out.str();
    if (!words.empty()) {
        // Removes the space written after the last word; a page with no words gives an empty
        // string.
        words.pop_back();
    }
    return words;
}

}  // namespace vellumar::lit::test
