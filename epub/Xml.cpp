#include "epub/Xml.h"

#include <climits>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

namespace vellumar::epub {

namespace {

const char* AsChars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// No network, no external entities or DTDs, no error text on stderr. Entities
// are not substituted (that would load external ones); the page reader reads
// internal ones itself.
constexpr int kXmlOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
constexpr int kHtmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

void SilentErrors(void*, const char*, ...) {}

void InitOnce() {
    static const bool done = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, SilentErrors);
        return true;
    }();
    (void)done;
}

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
    if (bytes.size() > INT_MAX) {
        return nullptr;
    }
    return XmlDoc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kXmlOptions));
}

XmlDoc ParseHtml(std::string_view bytes) {
    InitOnce();
    if (bytes.size() > INT_MAX) {
        return nullptr;
    }
    return XmlDoc(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                 kHtmlOptions));
}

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

std::string Attribute(const xmlNode* node, std::string_view localName) {
    if (node == nullptr) {
        return {};
    }
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->name != nullptr && AsChars(attr->name) == localName) {
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            std::string out = value != nullptr ? AsChars(value) : "";
            xmlFree(value);
            return out;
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
