/*
 * Block differs from Inline only by setting style.block, and MakePage wraps body content in a
 * fixed html/head/title skeleton that PageMarkup mirrors as decoded markup, including the xmlns
 * the encoder adds.
 */
#pragma once
// Small builders for pages in tests, and decoding that reports errors as text.

#include <string>
#include <variant>
#include <vector>

#include "book/Book.h"
#include "lit/markup/PageEncoder.h"
#include "lit/markup/TokenDecoder.h"

namespace vellumar::lit::test {

inline book::Node Text(std::string text) {
    return book::Node::textNode(std::move(text));
}

inline book::Node Inline(std::string name, std::vector<book::Attribute> attributes = {},
                         std::vector<book::Node> children = {}) {
    book::Node n = book::Node::element(std::move(name));
    n.attributes = std::move(attributes);
    n.children = std::move(children);
    return n;
}

inline book::Node Block(std::string name, std::vector<book::Attribute> attributes = {},
                        std::vector<book::Node> children = {}) {
    book::Node n = Inline(std::move(name), std::move(attributes), std::move(children));
    n.style.block = true;
    return n;
}

// <html><head><title>t</title></head><body>...</body></html>, every element
// but the body's content styled as a block.
inline book::Page MakePage(std::string id, std::string href, std::vector<book::Node> bodyContent) {
    book::Page p;
    p.id = std::move(id);
    p.href = std::move(href);
    p.root = Block("html", {},
                   {Block("head", {}, {Block("title", {}, {Text("t")})}),
                    Block("body", {}, std::move(bodyContent))});
    return p;
}

// A failed decode becomes the text error: plus its reason, so an EXPECT_EQ on the result shows why
// decoding failed instead of a bare mismatch.
inline std::string DecodeOrError(const std::vector<std::uint8_t>& content,
                                 const book::ManifestIds& ids, std::string_view href) {
    auto r = DecodePage(content, ids, href);
    if (!r) {
        return "error: " + r.Error().reason;
    }
    return r.Value();
}

// The title t matches MakePage, so round-trip tests give only the expected body markup.
inline std::string PageMarkup(const std::string& body) {
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" +
           body + "</body></html>";
}

}  // namespace vellumar::lit::test
