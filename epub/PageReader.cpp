#include "epub/PageReader.h"

#include <libxml/tree.h>

#include <optional>

#include "base/AsciiCase.h"
#include "base/Percent.h"
#include "book/Links.h"
#include "epub/Problem.h"
#include "epub/Styles.h"
#include "epub/SvgImage.h"
#include "epub/TextCase.h"
#include "epub/Xml.h"
#include "epub/css/LitStylesheet.h"

namespace vellumar::epub {

namespace {

constexpr std::string_view kXhtml = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kSvg = "http://www.w3.org/2000/svg";
constexpr std::string_view kMathMl = "http://www.w3.org/1998/Math/MathML";
constexpr std::string_view kOps = "http://www.idpf.org/2007/ops";
// The size of the capitals that stand for small letters under small-caps:
// about a lower-case letter's height.
constexpr std::string_view kSmallCapitalSize = "font-size: 0.7em";

const char* AsChars(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

bool IsHtml(const xmlNode* node) {
    const std::string_view ns = NamespaceOf(node);
    return ns.empty() || ns == kXhtml;
}

// The name as the LIT tree writes it: HTML elements bare and in lower case,
// others with a prefix.
std::string ElementName(const xmlNode* node) {
    if (IsHtml(node)) {
        return ascii::Lowered(LocalName(node));
    }
    const std::string_view ns = NamespaceOf(node);
    std::string prefix = ns == kSvg                    ? "svg"
                         : ns == kMathMl               ? "math"
                         : node->ns->prefix != nullptr ? AsChars(node->ns->prefix)
                                                       : "ns";
    return prefix + ":" + std::string(LocalName(node));
}

bool Dropped(std::string_view name) {
    return name == "script" || name == "noscript" || name == "meta" || name == "base" ||
           name == "embed";
}

// The length of one of libxml2's lists (children, attributes), from its first item.
template <typename Item>
std::size_t ListLength(const Item* first) {
    std::size_t length = 0;
    for (const Item* item = first; item != nullptr; item = item->next) {
        ++length;
    }
    return length;
}

// The element's attributes, without event handlers (no scripts in a LIT
// file) and without references that leave the book, which nothing follows.
std::vector<book::Attribute> AttributesOf(const xmlNode* node, std::string_view pagePath) {
    std::vector<book::Attribute> out;
    if (node->properties == nullptr) {
        return out;  // most elements: nothing to look at
    }
    out.reserve(ListLength(node->properties));
    const std::string element = ascii::Lowered(LocalName(node));
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        std::string name = AsChars(attr->name);
        const std::string local = ascii::Lowered(name);
        if (local.starts_with("on")) {
            continue;
        }
        std::string value = AttributeValue(attr);
        if (book::AttributeLeavesBook(pagePath, element, local, value)) {
            continue;
        }
        if (attr->ns != nullptr && attr->ns->prefix != nullptr) {
            name = std::string(AsChars(attr->ns->prefix)) + ":" + name;
        }
        out.push_back({IsHtml(node) ? ascii::Lowered(name) : name, std::move(value)});
    }
    return out;
}

std::string AttributeOf(const std::vector<book::Attribute>& attributes, std::string_view name) {
    for (const book::Attribute& a : attributes) {
        if (a.name == name) {
            return a.value;
        }
    }
    return {};
}

// All text below `node`, without structure.
void FlattenText(const xmlNode* node, std::string& out) {
    ForEachDescendant(node, [&](const xmlNode* n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            out += AsChars(n->content);
        }
    });
}

class Converter {
  public:
    Converter(const PageInput& input, PageOutput& output, BookStyles& book, PageStyles styles,
              SvgRenderer& drawings)
        : m_input(input),
          m_output(output),
          m_book(book),
          m_styles(std::move(styles)),
          m_drawings(drawings) {}

    // `name`: the node's ElementName.
    book::Node Convert(const xmlNode* node, std::string name, const StyledElement* parent,
                       const ComputedStyle& parentStyle, bool firstChild, int depth) {
        book::Node out = book::Node::element(std::move(name));
        out.attributes = AttributesOf(node, m_input.path);
        StyledElement self{out.name, &out.attributes, parent, firstChild};
        const ComputedStyle style =
            m_styles.Compute(self, parentStyle, AttributeOf(out.attributes, "style"));
        out.style = style.element;
        if (out.style.block) {
            m_afterLetter = false;
        }
        if (depth >= kMaxElementDepth) {
            TooDeep();
        }
        bool first = true;
        const bool media = out.name == "video" || out.name == "audio";
        // Each child of the parsed element gives one node in most pages:
        // room for them at once rather than a vector grown (and its nodes
        // moved) step by step.
        out.children.reserve(ListLength(node->children));
        AddChildren(out, node, self, style, depth, first, media);
        KeepWordsApart(out);
        if (media && out.children.empty()) {
            NameTheMedia(out, node);
        }
        if (out.name == "img" && AttributeOf(out.attributes, "src").empty()) {
            UseFirstCandidate(out);
        }
        NoteLinks(out);
        return out;
    }

  private:
    // The children of `node` converted into `out`. Elements a LIT reader
    // cannot show but whose content is meant for such a reader (the fallback
    // of <object>, <video>, <audio>, <picture>, the default of an
    // epub:switch) give their content in their place.
    // `fallback`: the children are an object's, whose parameters and sources
    // only the object itself reads.
    void AddChildren(book::Node& out, const xmlNode* node, const StyledElement& self,
                     const ComputedStyle& style, int depth, bool& first, bool fallback = false) {
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (fallback && child->type == XML_ELEMENT_NODE &&
                (LocalName(child) == "param" || LocalName(child) == "source" ||
                 LocalName(child) == "track")) {
                continue;
            }
            switch (child->type) {
                case XML_ELEMENT_NODE: {
                    if (const auto replacement = SvgReplacement(child)) {
                        out.children.push_back(*replacement);
                        NoteLinks(out.children.back());
                        break;
                    }
                    std::string name = ElementName(child);
                    if (Dropped(name) || (name == "link" && !IsStylesheetLink(child))) {
                        break;
                    }
                    if (name == "link") {
                        if (auto path = book::LinkedFile(m_input.path, Attribute(child, "href"))) {
                            LinkImports(out, m_book.ImportsOf(*path));
                        }
                    }
                    if (IsFallbackOnly(name) || IsSwitch(child)) {
                        if (depth + 1 >= kMaxElementDepth) {
                            TooDeep();
                        }
                        AddFallback(out, child, self, style, depth + 1, first);
                        break;
                    }
                    if (name == "style") {
                        const std::string css = CollapsedRaw(child);
                        LinkImports(out, m_book.ImportsOf(m_input.path, css));
                        book::Node sheet = book::Node::element("style");
                        sheet.attributes = AttributesOf(child, m_input.path);
                        sheet.style.block = true;
                        sheet.children.push_back(
                            book::Node::textNode(StylesheetForLit(css, m_input.path)));
                        out.children.push_back(std::move(sheet));
                        break;
                    }
                    out.children.push_back(
                        Convert(child, std::move(name), &self, style, first, depth + 1));
                    first = false;
                    break;
                }
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    AddText(out, AsChars(child->content), style);
                    break;
                case XML_ENTITY_REF_NODE:
                    AddText(out, EntityText(child), style);
                    break;
                default:
                    break;
            }
        }
    }

    // White space between two blocks or cells is left out of a LIT page, as
    // readers lay blocks out apart anyway; but a reader's text export,
    // search and copy would then join the last word of one block to the
    // first of the next ("CharacterUCSName"). One space at the end of the
    // first block keeps them apart and shows nowhere.
    static void KeepWordsApart(book::Node& out) {
        auto& children = out.children;
        for (std::size_t i = 1; i + 1 < children.size(); ++i) {
            const book::Node& between = children[i];
            book::Node& before = children[i - 1];
            const book::Node& after = children[i + 1];
            if (between.kind != book::Node::Kind::Text || between.text.empty() ||
                between.text.find_first_not_of(" \t\r\n\f") != std::string::npos ||
                before.kind != book::Node::Kind::Element ||
                after.kind != book::Node::Kind::Element ||
                !(before.style.block || after.style.block) || before.children.empty()) {
                continue;
            }
            book::Node* last = &before;
            while (last->children.back().kind == book::Node::Kind::Element &&
                   !last->children.back().children.empty()) {
                last = &last->children.back();
            }
            book::Node& end = last->children.back();
            if (end.kind == book::Node::Kind::Text) {
                if (!end.text.ends_with(' ')) {
                    end.text += ' ';
                }
            } else {
                last->children.push_back(book::Node::textNode(" "));
            }
        }
    }

    static bool IsSwitch(const xmlNode* node) {
        return LocalName(node) == "switch" && NamespaceOf(node) == kOps;
    }

    static bool IsFallbackOnly(std::string_view name) {
        return name == "object" || name == "applet" || name == "iframe" || name == "picture" ||
               name == "canvas";
    }

    void AddFallback(book::Node& out, const xmlNode* element, const StyledElement& self,
                     const ComputedStyle& style, int depth, bool& first) {
        if (!IsSwitch(element)) {
            AddChildren(out, element, self, style, depth, first, true);
            return;
        }
        for (const xmlNode* branch : ChildElements(element, "default")) {
            AddChildren(out, branch, self, style, depth + 1, first);
        }
    }

    [[noreturn]] void TooDeep() const {
        Unsafe("the page " + Excerpt(m_input.path) + " nests elements more than " +
               std::to_string(kMaxElementDepth) + " deep");
    }

    // A video or audio clip without words of its own for readers that cannot
    // play it: a line that names it.
    void NameTheMedia(book::Node& out, const xmlNode* node) {
        std::string source = AttributeOf(out.attributes, "src");
        for (const xmlNode* s : ChildElements(node, "source")) {
            if (source.empty()) {
                source = Attribute(s, "src");
            }
        }
        source = source.substr(source.find_last_of('/') + 1);
        source = source.substr(0, source.find_first_of("?#"));
        std::string line = out.name == "video" ? "Video" : "Audio";
        if (!source.empty()) {
            line += ": " + percent::Decode(source);
        }
        // A line of its own, so that its words do not run into the next ones.
        book::Node block = book::Node::element("div");
        block.style.block = true;
        block.children.push_back(book::Node::textNode(std::move(line)));
        out.children.push_back(std::move(block));
    }

    // An <img> that names its picture only in srcset shows the first one.
    static void UseFirstCandidate(book::Node& img) {
        std::string srcset = AttributeOf(img.attributes, "srcset");
        const std::size_t start = srcset.find_first_not_of(" \t\r\n\f");
        if (start == std::string::npos) {
            return;
        }
        srcset = srcset.substr(start);
        const std::string first = srcset.substr(0, srcset.find_first_of(" \t\r\n\f,"));
        if (!first.empty()) {
            img.attributes.push_back({"src", first});
        }
    }

  private:
    static std::string CollapsedRaw(const xmlNode* node) {
        std::string text;
        FlattenText(node, text);
        return text;
    }

    static bool IsStylesheetLink(const xmlNode* node) {
        return ascii::Lowered(Attribute(node, "rel")).find("stylesheet") != std::string::npos;
    }

    // The LIT copies of stylesheets leave @import out, so the sheets a
    // stylesheet imports are linked from the page, before it, in the order
    // the cascade takes them.
    void LinkImports(book::Node& parent, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            book::Node link = book::Node::element("link");
            link.attributes = {{"rel", "stylesheet"},
                               {"type", "text/css"},
                               {"href", book::LinkTo(m_input.path, path)}};
            parent.children.push_back(std::move(link));
            m_output.stylesheets.insert(path);
        }
    }

    void AddText(book::Node& parent, std::string_view text, const ComputedStyle& style) {
        if (text.empty()) {
            return;
        }
        std::string value = Transformed(text, style.transform, m_afterLetter);
        if (style.smallCaps == SmallCaps::None) {
            AppendText(parent, std::move(value));
            return;
        }
        for (CaseRun& run : SmallCapitalRuns(value, style.smallCaps)) {
            if (!run.small) {
                AppendText(parent, std::move(run.text));
                continue;
            }
            book::Node small = book::Node::element("span");
            small.attributes = {{"style", std::string(kSmallCapitalSize)}};
            small.children.push_back(book::Node::textNode(std::move(run.text)));
            parent.children.push_back(std::move(small));
        }
    }

    static void AppendText(book::Node& parent, std::string value) {
        if (!parent.children.empty() && parent.children.back().kind == book::Node::Kind::Text) {
            parent.children.back().text += value;
        } else {
            parent.children.push_back(book::Node::textNode(std::move(value)));
        }
    }

    void NoteLinks(const book::Node& node) {
        if (node.name == "img" || node.name == "svg:image" || node.name == "input") {
            for (const char* attribute : {"src", "xlink:href", "href"}) {
                if (auto path =
                        book::LinkedFile(m_input.path, AttributeOf(node.attributes, attribute))) {
                    m_output.images.insert(*path);
                }
            }
        } else if (node.name == "link") {
            if (auto path = book::LinkedFile(m_input.path, AttributeOf(node.attributes, "href"))) {
                m_output.stylesheets.insert(*path);
            }
        }
    }

    // The common cover page draws one image through SVG to scale it; that
    // reads the same as an <img>. Other drawings are rendered into a picture
    // beside the page, with the book's own pictures that they show.
    std::optional<book::Node> SvgReplacement(const xmlNode* node) {
        if (NamespaceOf(node) != kSvg || LocalName(node) != "svg") {
            return std::nullopt;
        }
        const std::vector<xmlNode*> images = Descendants(node, "image");
        std::size_t elements = 0;
        for (const xmlNode* e = node->children; e != nullptr; e = e->next) {
            if (e->type == XML_ELEMENT_NODE && LocalName(e) != "title" && LocalName(e) != "desc") {
                ++elements;
            }
        }
        book::Node img = book::Node::element("img");
        if (images.size() == 1 && elements == 1 && images[0]->parent == node) {
            std::string src = Attribute(images[0], "href");
            if (book::LeavesBook(m_input.path, src, book::ReferenceUse::Resource)) {
                src.clear();
            }
            img.attributes = {{"src", std::move(src)}, {"alt", ""}};
            return img;
        }
        std::vector<std::uint8_t> png = m_drawings.Render(Serialized(node), m_input.path);
        // Named after the page's id, which needs no escaping in a link.
        const std::string name = (m_input.id.empty() ? std::string("page") : m_input.id) +
                                 "-drawing-" + std::to_string(m_output.drawings.size() + 1) +
                                 ".png";
        m_output.drawings.push_back(
            {"", book::FolderOf(m_input.path) + name, "image/png", std::move(png)});
        img.attributes = {{"src", name}, {"alt", ""}};
        return img;
    }

    // The drawing as a document of its own, with the namespaces it uses
    // declared in it.
    static std::string Serialized(const xmlNode* node) {
        XmlDoc own(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), own.get(), 1);
        if (copy == nullptr) {
            return {};
        }
        xmlDocSetRootElement(own.get(), copy);
        xmlReconciliateNs(own.get(), copy);
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(own.get(), &text, &size);
        std::string out = text != nullptr
                              ? std::string(AsChars(text), static_cast<std::size_t>(size))
                              : std::string();
        xmlFree(text);
        return out;
    }

    const PageInput& m_input;
    PageOutput& m_output;
    BookStyles& m_book;
    PageStyles m_styles;
    SvgRenderer& m_drawings;
    bool m_afterLetter = false;
};

// The stylesheets of the page in document order: linked ones and <style>.
PageStyles CascadeOf(const xmlNode* root, const PageInput& input, BookStyles& book) {
    PageStyles styles(book, input.path);
    for (const xmlNode* head : ChildElements(root, "head")) {
        for (const xmlNode* e : ChildElements(head)) {
            const std::string name = ascii::Lowered(LocalName(e));
            if (name == "link" &&
                ascii::Lowered(Attribute(e, "rel")).find("stylesheet") != std::string::npos) {
                if (auto path = book::LinkedFile(input.path, Attribute(e, "href"))) {
                    styles.AddLinked(*path);
                }
            } else if (name == "style") {
                std::string css;
                FlattenText(e, css);
                styles.AddInline(css);
            }
        }
    }
    return styles;
}

}  // namespace

PageOutput ReadPage(const PageInput& input, BookStyles& styles, SvgRenderer* drawings) {
    XmlDoc doc = ParseXml(input.bytes);
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        doc = ParseHtml(WithoutInternalSubset(input.bytes));
    }
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) {
        Broken("the page " + Excerpt(input.path) + " holds no HTML");
    }
    PageOutput output;
    output.page.id = input.id;
    output.page.href = input.path;
    output.page.linear = input.linear;
    SvgRenderer withoutBook([](const std::string&) { return std::nullopt; });
    Converter converter(input, output, styles, CascadeOf(root, input, styles),
                        drawings != nullptr ? *drawings : withoutBook);
    const ComputedStyle none;
    book::Node tree = converter.Convert(root, ElementName(root), nullptr, none, true, 0);
    if (tree.name != "html") {
        book::Node body = book::Node::element("body");
        body.style.block = true;
        body.children.push_back(std::move(tree));
        tree = book::Node::element("html");
        tree.style.block = true;
        tree.children.push_back(std::move(body));
    }
    output.page.root = std::move(tree);
    return output;
}

}  // namespace vellumar::epub
