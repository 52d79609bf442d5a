#pragma once
// Small conveniences over libxml2 for reading the book's XML files: parsing
// that never touches the network or files outside the book, and element
// lookups by local name (books differ in the prefixes they use).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

namespace vellumar::epub {

// Frees the document and the entity expansion budget it carries.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const;
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Strict XML; null when the bytes are not well-formed.
XmlDoc ParseXml(std::string_view bytes);
// The lenient HTML parser, for pages that are not well-formed; null only when
// nothing at all can be made of the bytes.
XmlDoc ParseHtml(std::string_view bytes);

// The bytes without the internal subset of their DOCTYPE ("<!DOCTYPE html [
// <!ENTITY ...> ]>"), for the HTML parser, which ends a DOCTYPE at its first
// ">" and would show the rest of the subset as text.
std::string WithoutInternalSubset(std::string_view bytes);

std::string_view LocalName(const xmlNode* node);
std::string_view NamespaceOf(const xmlNode* node);
bool IsElement(const xmlNode* node, std::string_view localName);

// Element children, all of them or those with the local name.
std::vector<xmlNode*> ChildElements(const xmlNode* node, std::string_view localName = {});
xmlNode* FirstChildElement(const xmlNode* node, std::string_view localName);
// Every element below `node` with the local name, in document order.
std::vector<xmlNode*> Descendants(const xmlNode* node, std::string_view localName);

// Calls visit(n) for every node below `node`, in document order. The walk
// keeps no stack: a hostile file may nest deeper than the call stack allows.
template <typename Visit>
void ForEachDescendant(const xmlNode* node, Visit visit) {
    const xmlNode* current = node != nullptr ? node->children : nullptr;
    while (current != nullptr && current != node) {
        visit(current);
        if (current->type == XML_ELEMENT_NODE && current->children != nullptr) {
            current = current->children;
            continue;
        }
        while (current != nullptr && current != node && current->next == nullptr) {
            current = current->parent;
        }
        if (current != nullptr && current != node) {
            current = current->next;
        }
    }
}

// An attribute by local name, whatever its namespace; "" when absent.
// Entity references in attribute values and in text are expanded by us, not
// by libxml2, against a budget of a small multiple of the document's size:
// past it, a few kilobytes of nested entities would grow into gigabytes, so
// the file is refused as Unsafe (ProblemError).
std::string Attribute(const xmlNode* node, std::string_view localName);
std::string AttributeValue(const xmlAttr* attribute);
// The text an entity reference node stands for (internal entities only;
// external ones are never loaded).
std::string EntityText(const xmlNode* reference);
bool HasAttribute(const xmlNode* node, std::string_view localName);
// The element's text with runs of white space collapsed and trimmed.
std::string CollapsedText(const xmlNode* node);
// The same of the element's own text nodes, without its child elements' text.
std::string CollapsedOwnText(const xmlNode* node);

}  // namespace vellumar::epub
