/*
 * Parses XML and HTML with libxml2, with network access, error output and entity substitution
 * turned off, and reads the resulting trees. WithBudget gives each parsed document an
 * ExpansionBudget in its _private field, and XmlDocFree deletes it. AttributeValue and EntityText
 * expand entity references as they read, through ExpandEntity and ExpandReplacement, and every
 * expanded byte is spent from that budget. Unsafe is raised when the budget runs out or nesting
 * goes too deep. WithoutInternalSubset strips a DOCTYPE before parsing, and the other helpers walk
 * children, attributes and text, taking null nodes as empty.
 */
#include "epub/Xml.h"

#include <climits>
#include <cstdlib>
#include <string>

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parser.h>

#include "base/AsciiCase.h"
#include "base/Utf8.h"
#include "epub/Problem.h"

namespace vellumar::epub {

namespace {

const char* AsChars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// No network, no external entities or DTDs, no error text on stderr. Entities
// are not substituted (that would load external ones); the page reader reads
// internal ones itself. Short text nodes are kept inside the node (COMPACT),
// which saves an allocation for each line break between elements; such a
// tree may still be read, copied and have nodes freed, but no node's text
// may be changed in place.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                            XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
// RECOVER makes libxml2 build a tree from broken markup instead of failing, as HTML in books often
// needs.
constexpr int kHtmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

// Takes and drops every generic libxml2 error message.
void SilentErrors(void*, const char*, ...) {}

// A static local's initializer runs once, even when the first calls come from several threads at
// the same time.
void InitOnce() {
    static const bool done = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, SilentErrors);
        return true;
    }();
    (void)done;
}

// What entity references may still add to a document, carried in its
// _private field from parsing to freeing.
struct ExpansionBudget {
    // Bytes that expansion may still append; the count only goes down.
    std::size_t left = 0;
};

// For a 100,000-byte file the budget is 100,000 × 8 + 65,536 = 865,536 bytes of expanded text.
constexpr std::size_t kExpansionFactor = 8;
constexpr std::size_t kExpansionAllowance = std::size_t{64} * 1024;
constexpr int kMaxEntityNesting = 8;

// A failed parse gives null and gets no budget; the XmlDoc now owns the document, and its deleter
// frees the budget too.
XmlDoc WithBudget(xmlDoc* doc, std::size_t documentSize) {
    if (doc != nullptr) {
        doc->_private = new ExpansionBudget{documentSize * kExpansionFactor + kExpansionAllowance};
    }
    return XmlDoc(doc);
}

// A document without a budget spends nothing and so has no limit. When a charge exceeds what is
// left, left is set to 0 first, so any later charge on the same document also fails.
void Spend(const xmlDoc* doc, std::size_t bytes) {
    auto* budget = doc != nullptr ? static_cast<ExpansionBudget*>(doc->_private) : nullptr;
    if (budget == nullptr) {
        return;
    }
    if (bytes > budget->left) {
        budget->left = 0;
        Unsafe("entity references in the book expand to far more than the file holds");
    }
    budget->left -= bytes;
}

void ExpandEntity(const xmlDoc* doc, const xmlChar* name, int nesting, std::string& out);

// An entity's replacement text, its own references expanded in turn.
void ExpandReplacement(const xmlDoc* doc, std::string_view text, int nesting, std::string& out) {
    // Literal stretches between references spend their own length; an '&' with no ';' after it
    // leaves the rest as plain text.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        const std::size_t semi = amp == std::string_view::npos ? amp : text.find(';', amp);
        if (semi == std::string_view::npos) {
            Spend(doc, text.size() - i);
            out.append(text.substr(i));
            return;
        }
        Spend(doc, amp - i);
        out.append(text.substr(i, amp - i));
        const std::string name(text.substr(amp + 1, semi - amp - 1));
        if (name.starts_with('#')) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            // strtoul stops at the first non-digit. For example, "&#x41;" gives the name "#x41",
            // read as hex 0x41, and appends "A". Each reference is charged 4 bytes, the most one
            // UTF-8 character takes, and 0 or values above 0x10FFFF are dropped.
            const unsigned long c =
                std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            Spend(doc, 4);
            if (c != 0 && c <= 0x10FFFF) {
                utf8::Append(out, static_cast<char32_t>(c));
            }
        } else {
            // Named references recurse one level deeper, so a self-referring entity is stopped by
            // the nesting limit or the budget.
            ExpandEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()), nesting + 1, out);
        }
        i = semi + 1;
    }
}

void ExpandEntity(const xmlDoc* doc, const xmlChar* name, int nesting, std::string& out) {
    // An unknown entity, or one without content, adds nothing.
    const xmlEntity* entity = xmlGetDocEntity(doc, name);
    if (entity == nullptr || entity->content == nullptr) {
        return;
    }
    if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
        Spend(doc, 1);
        out += AsChars(entity->content);
        return;
    }
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) {
        return;  // external: never loaded
    }
    // Callers start at 0, so in a chain of references the tenth entity raises Unsafe.
    if (nesting > kMaxEntityNesting) {
        Unsafe("entity references in the book nest more than " + std::to_string(kMaxEntityNesting) +
               " deep");
    }
    ExpandReplacement(doc, AsChars(entity->content), nesting, out);
}

// Depth-first: only text and CDATA are read, so entity reference nodes and comments add nothing
// here.
void AppendText(const xmlNode* node, std::string& out) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content != nullptr) {
                out += AsChars(child->content);
            }
        } else if (child->type == XML_ELEMENT_NODE) {
            AppendText(child, out);
        }
    }
}

}  // namespace

XmlDoc ParseXml(std::string_view bytes) {
    InitOnce();
    // libxml2 takes an int length, so larger input is not parsed and gives null.
    if (bytes.size() > INT_MAX) {
        return nullptr;
    }
    // Cleared so that an error left from an earlier parse is not taken for this one's.
    xmlResetLastError();
    XmlDoc doc = WithBudget(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kXmlOptions),
        bytes.size());
    // libxml2 stops nested entities that grow far beyond the file itself (and
    // real loops) with this error; no lenient parser should get such a file.
    const xmlError* error = xmlGetLastError();
    if (!doc && error != nullptr && error->code == XML_ERR_ENTITY_LOOP) {
        Unsafe("entity references in the book expand to far more than the file holds");
    }
    return doc;
}

XmlDoc ParseHtml(std::string_view bytes) {
    InitOnce();
    if (bytes.size() > INT_MAX) {
        return nullptr;
    }
    // The encoding is given as UTF-8, whatever the page itself declares.
    return WithBudget(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                     kHtmlOptions),
                      bytes.size());
}

// Replaces the whole first DOCTYPE, internal subset included, with "<!DOCTYPE html>". It searches
// a lowered copy of the first 4096 bytes; the index still fits the original, since ASCII lowering
// keeps the length. Quotes hide brackets and '>' from the scan. For example, <!DOCTYPE x [<!ENTITY
// a "]>">]><x/> becomes <!DOCTYPE html><x/>. A DOCTYPE that never closes leaves the bytes
// unchanged.
std::string WithoutInternalSubset(std::string_view bytes) {
    // Only a DOCTYPE near the start counts; anything later is text.
    const std::size_t doctype = ascii::Lowered(bytes.substr(0, 4096)).find("<!doctype");
    if (doctype == std::string_view::npos) {
        return std::string(bytes);
    }
    std::size_t i = doctype + 9;
    char quote = 0;
    bool subset = false;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (quote != 0) {
            quote = c == quote ? '\0' : quote;
        } else if (subset && bytes.substr(i, 4) == "<!--") {
            const std::size_t close = bytes.find("-->", i + 4);
            // This lands on the '>' of "-->" and the ++i below steps past it; an unclosed comment
            // ends the scan, and the input is then returned as it was.
            i = close == std::string_view::npos ? bytes.size() : close + 2;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            subset = true;
        } else if (c == ']' && subset) {
            subset = false;
        } else if (c == '>' && !subset) {
            break;
        }
        ++i;
    }
    if (i >= bytes.size()) {
        return std::string(bytes);
    }
    return std::string(bytes.substr(0, doctype)) + "<!DOCTYPE html>" +
           std::string(bytes.substr(i + 1));
}

// The budget is deleted and _private cleared before libxml2 frees the document.
void XmlDocFree::operator()(xmlDoc* doc) const {
    if (doc != nullptr) {
        delete static_cast<ExpansionBudget*>(doc->_private);
        doc->_private = nullptr;
        xmlFreeDoc(doc);
    }
}

// Joins the text parts and expands entity references against the owning document's budget; other
// part types are skipped.
std::string AttributeValue(const xmlAttr* attribute) {
    std::string out;
    if (attribute == nullptr) {
        return out;
    }
    for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
        if (part->type == XML_TEXT_NODE && part->content != nullptr) {
            out += AsChars(part->content);
        } else if (part->type == XML_ENTITY_REF_NODE) {
            ExpandEntity(attribute->doc, part->name, 0, out);
        }
    }
    return out;
}

std::string EntityText(const xmlNode* reference) {
    std::string out;
    if (reference != nullptr && reference->type == XML_ENTITY_REF_NODE) {
        ExpandEntity(reference->doc, reference->name, 0, out);
    }
    return out;
}

// The view points into the node's own name, so it lives only as long as the document.
std::string_view LocalName(const xmlNode* node) {
    return node != nullptr && node->name != nullptr ? AsChars(node->name) : "";
}

std::string_view NamespaceOf(const xmlNode* node) {
    return node != nullptr && node->ns != nullptr && node->ns->href != nullptr
               ? AsChars(node->ns->href)
               : "";
}

bool IsElement(const xmlNode* node, std::string_view localName) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && LocalName(node) == localName;
}

// An empty localName matches every element; only the local name is compared, whatever the
// namespace.
std::vector<xmlNode*> ChildElements(const xmlNode* node, std::string_view localName) {
    std::vector<xmlNode*> out;
    if (node == nullptr) {
        return out;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            (localName.empty() || LocalName(child) == localName)) {
            out.push_back(child);
        }
    }
    return out;
}

xmlNode* FirstChildElement(const xmlNode* node, std::string_view localName) {
    if (node == nullptr) {
        return nullptr;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        // Unlike ChildElements, an empty localName here matches no named element.
        if (IsElement(child, localName)) {
            return child;
        }
    }
    return nullptr;
}

std::vector<xmlNode*> Descendants(const xmlNode* node, std::string_view localName) {
    std::vector<xmlNode*> out;
    ForEachDescendant(node, [&](const xmlNode* n) {
        if (IsElement(n, localName)) {
            out.push_back(const_cast<xmlNode*>(n));
        }
    });
    return out;
}

// The first attribute with this local name wins, in any namespace. A missing attribute and an
// empty one both give "", and HasAttribute tells them apart.
std::string Attribute(const xmlNode* node, std::string_view localName) {
    if (node == nullptr) {
        return {};
    }
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->name != nullptr && AsChars(attr->name) == localName) {
            return AttributeValue(attr);
        }
    }
    return {};
}

bool HasAttribute(const xmlNode* node, std::string_view localName) {
    for (const xmlAttr* attr = node != nullptr ? node->properties : nullptr; attr != nullptr;
         attr = attr->next) {
        if (attr->name != nullptr && AsChars(attr->name) == localName) {
            return true;
        }
    }
    return false;
}

namespace {

// Runs of space, tab, CR and LF become one space, and leading and trailing runs are dropped: "  a
// \n b  " gives "a b".
std::string Collapsed(const std::string& raw) {
    std::string out;
    bool space = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
        } else {
            if (space) {
                out += ' ';
                space = false;
            }
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string CollapsedText(const xmlNode* node) {
    std::string raw;
    if (node != nullptr) {
        AppendText(node, raw);
    }
    return Collapsed(raw);
}

// Only the direct text children count: <p>a<b>b</b>c</p> gives "ac".
std::string CollapsedOwnText(const xmlNode* node) {
    std::string raw;
    for (const xmlNode* child = node != nullptr ? node->children : nullptr; child != nullptr;
         child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr) {
            raw += AsChars(child->content);
        }
    }
    return Collapsed(raw);
}

}  // namespace vellumar::epub
