/*
 * Writes a Node tree depth first in the token form: for each element, the opening mark, flags, tag
 * number or full name, attributes and NUL, then its text and children, a closing tag unless it is
 * empty, and the text that follows it. While writing, it records anchors (id and name values at
 * their element's tag offset) and, for styled trees, page breaks with the offsets of the open
 * ancestors. Element recurses once per child element, sharing the parents stack, the list of
 * namespace prefixes in scope, and the per-depth child lists.
 */
#include "lit/markup/TreeEncoder.h"

#include <charconv>
#include <deque>
#include <optional>

#include "lit/markup/LinkEncoder.h"
#include "lit/markup/TokenForm.h"
#include "lit/markup/Utf8.h"

namespace vellumar::lit {
namespace {

struct KnownNamespace {
    std::string_view prefix;
    std::string_view uri;
};
// Prefixes that get a declaration added when a styled element or attribute uses them and none is
// in scope; "m" and "math" both stand for MathML.
constexpr KnownNamespace kKnownNamespaces[] = {
    {"svg", "http://www.w3.org/2000/svg"},       {"xlink", "http://www.w3.org/1999/xlink"},
    {"m", "http://www.w3.org/1998/Math/MathML"}, {"math", "http://www.w3.org/1998/Math/MathML"},
    {"epub", "http://www.idpf.org/2007/ops"},
};
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Media types on a link element's type attribute that are written as "text/css".
bool IsStyleMediaType(std::string_view type) {
    return type == "text/css" || type == "text/x-oeb1-css" || type == "text/x-oeb-css" ||
           type == "xhtml/css";
}

// The text between two child elements (or before the first): one text node's
// own bytes, or, where several follow each other, their bytes joined.
class TextRun final {
  public:
    // The first non-empty piece is only viewed, not copied, so the text it points into must stay
    // alive while the run is used; from the second piece on, the pieces are joined into an owned
    // string. Empty pieces are ignored.
    void Add(std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (!m_joinedUp && m_single.empty()) {
            m_single = text;
            return;
        }
        if (!m_joinedUp) {
            m_joined.assign(m_single);
            m_joinedUp = true;
        }
        m_joined += text;
    }
    std::string_view View() const { return m_joinedUp ? std::string_view(m_joined) : m_single; }
    bool Empty() const { return View().empty(); }
    void Clear() {
        m_single = {};
        m_joined.clear();
        m_joinedUp = false;
    }

  private:
    std::string_view m_single;
    std::string m_joined;
    bool m_joinedUp = false;
};

// White space trimmed from both ends of a value before it is tried as a number: space, 0x09 to
// 0x0D and 0x1C to 0x1F.
bool IsPySpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

// Attribute values that readers take as numbers: an integer in the form
// Python's int() accepts (ASCII digits), stored as the character value + 1.
std::optional<std::uint32_t> numericValue(std::string_view v) {
    while (!v.empty() && IsPySpace(static_cast<unsigned char>(v.front()))) {
        v.remove_prefix(1);
    }
    while (!v.empty() && IsPySpace(static_cast<unsigned char>(v.back()))) {
        v.remove_suffix(1);
    }
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) {
        return std::nullopt;
    }
    std::string digits;
    // Underscores are skipped only between two digits and never two in a row, so "1_000" gives
    // "1000". Any other character, including "1__0" or "_1", leaves the value as text.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (c == '_' && i > 0 && i + 1 < v.size() && v[i - 1] != '_' && v[i + 1] >= '0' &&
                   v[i + 1] <= '9') {
            continue;
        } else {
            return std::nullopt;
        }
    }
    // Leading zeros are dropped so that "000000012" passes the eight-digit limit, which keeps the
    // parsed value well inside long long.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(digits.begin());
    }
    if (digits.size() > 8) {
        return std::nullopt;
    }
    long long n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (negative) {
        n = -n;
    }
    // Stored one above the value, so 0 is written as 1 and -1 as 0. A result below 0, past
    // kMaxCodepoint, or in the surrogate range cannot be one character, so the value stays text:
    // "55295" would store 0xD800 and is rejected.
    const long long stored = n + 1;
    if (stored < 0 || stored > kMaxCodepoint || (stored >= 0xD800 && stored <= 0xDFFF)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(stored);
}

// Near the size of the tree's token form, a little above it as a rule: its
// text, and for each element its tokens, names and attribute values. The
// content is given this much room at once; grown step by step instead, each
// step past a few kilobytes copies it again and makes the heap sort out its
// free small blocks.
std::size_t RoughSize(const book::Node& node) {
    constexpr std::size_t kTokens = 16;  // tag marks, flags and numbers
    std::size_t size = node.text.size() + node.name.size() + kTokens;
    for (const book::Attribute& a : node.attributes) {
        size += a.name.size() + a.value.size() + kTokens;
    }
    for (const book::Node& child : node.children) {
        size += RoughSize(child);
    }
    return size;
}

// The text before the first colon, or empty if there is none: "svg:rect" gives "svg".
std::string_view PrefixOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

class Encoder final {
  public:
    explicit Encoder(const TreeEncoderOptions& options) : m_options(options) {}

    // The root starts outside head, with no inherited preserved space, and marked as root so it
    // gets the default namespace. m_result is moved out, so each Encoder serves one Run.
    TreeEncoding Run(const book::Node& root) {
        std::vector<std::uint32_t> parents;
        std::vector<std::string> declared;
        m_result.content.reserve(RoughSize(root));
        Element(root, {}, parents, declared, false, false, true);
        return std::move(m_result);
    }

  private:
    std::uint32_t offset() const { return static_cast<std::uint32_t>(m_result.content.size()); }

    void Character(std::uint32_t c) { AppendUtf8(m_result.content, c); }

    // A length-prefixed run of characters. A length must fit one character,
    // so a name or value of a million characters and more is written empty.
    void Counted(std::string_view text) {
        std::size_t count = 0;
        std::string clean = CleanUtf8(text, &count);
        // A count this large cannot be written plus one as a single character, so the text is
        // dropped and the length written is 1, meaning empty.
        if (count >= kMaxCodepoint) {
            count = 0;
            clean = {};
        }
        // For example, 65534 characters would be written as 0xFFFF, which is kNumberValue. The
        // last character is therefore removed, continuation bytes first and then its lead byte,
        // and 65534 is written for 65533 characters.
        if (count + 1 == kNumberValue) {
            // that length would read as the number mark: one character less
            while (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xC0) == 0x80) {
                clean.pop_back();
            }
            clean.pop_back();
            --count;
        }
        Character(static_cast<std::uint32_t>(count + 1));
        m_result.content += clean;
    }

    void Text(std::string_view t) { AppendCleanUtf8(m_result.content, t); }

    void CollapsedText(std::string_view t) { AppendCleanCollapsedUtf8(m_result.content, t); }

    void Name(std::optional<std::uint32_t> number, std::string_view written) {
        if (number) {
            Character(*number);
        } else {
            Character(kCustomName);
            Counted(written);
        }
    }

    // The namespace declarations the element's names need and no ancestor
    // made, to write after its own attributes.
    std::vector<book::Attribute> DeclarationsFor(const book::Node& node,
                                                 std::vector<std::string>& declared,
                                                 bool isRoot) const {
        // The element's own xmlns: prefixes are put in scope even in unstyled trees, so that they
        // are not declared twice. Element cuts declared back to its earlier size on return, which
        // takes them out of scope again.
        std::vector<book::Attribute> attrs;
        for (const book::Attribute& a : node.attributes) {
            if (a.name.rfind("xmlns:", 0) == 0) {
                declared.push_back(a.name.substr(6));
            }
        }
        if (!m_options.styled) {
            return attrs;
        }
        // The root gets the XHTML default namespace unless it has its own xmlns attribute.
        if (isRoot) {
            bool hasDefault = false;
            for (const book::Attribute& a : node.attributes) {
                hasDefault = hasDefault || a.name == "xmlns";
            }
            if (!hasDefault) {
                attrs.push_back({"xmlns", std::string(kXhtmlNamespace)});
            }
        }
        // The element's prefix first, then its attributes' in their order.
        Declare(PrefixOf(node.name), declared, attrs);
        for (const book::Attribute& a : node.attributes) {
            Declare(PrefixOf(a.name), declared, attrs);
        }
        return attrs;
    }

    static void Declare(std::string_view prefix, std::vector<std::string>& declared,
                        std::vector<book::Attribute>& attrs) {
        // Nothing is added for no prefix, for the reserved xml and xmlns prefixes, for a prefix
        // already in scope on this path, or for a prefix missing from kKnownNamespaces.
        if (prefix.empty() || prefix == "xml" || prefix == "xmlns") {
            return;
        }
        bool known = false;
        for (const std::string& d : declared) {
            known = known || d == prefix;
        }
        if (known) {
            return;
        }
        for (const KnownNamespace& ns : kKnownNamespaces) {
            if (ns.prefix == prefix) {
                attrs.push_back({"xmlns:" + std::string(prefix), std::string(ns.uri)});
                declared.emplace_back(prefix);
            }
        }
    }

    void EncodeAttribute(std::optional<std::uint32_t> tag, std::string_view tagName,
                         const book::Attribute& attr, std::uint32_t tagOffset) {
        std::string attrName = attr.name;
        std::string value = CleanUtf8(attr.value);
        // At most one rewrite applies. Links are encoded against baseHref and ids; id and name
        // values become anchors at the element's tag offset; "ms--name" becomes "%name"; a style
        // media type on a link element becomes "text/css". The number lookup then uses the
        // rewritten name.
        if (attrName == "href" || attrName == "src") {
            value = EncodeLink(value, m_options.baseHref, *m_options.ids);
        } else if (attrName == "id" || attrName == "name") {
            m_result.anchors.push_back({value, tagOffset});
        } else if (attrName.rfind("ms--", 0) == 0) {
            attrName = "%" + attrName.substr(4);
        } else if (tagName == "link" && attrName == "type" && IsStyleMediaType(value)) {
            value = "text/css";
        }
        Name(m_options.map->AttributeNumber(tag, attrName), attrName);
        // A value that reads as a number is written as kNumberValue and then the number plus one,
        // so "12" becomes 0xFFFF followed by 13. Any other value is written counted.
        if (const auto number = numericValue(value)) {
            Character(kNumberValue);
            Character(*number);
        } else {
            Counted(value);
        }
    }

    void Element(const book::Node& node, std::string_view tail, std::vector<std::uint32_t>& parents,
                 std::vector<std::string>& declared, bool inHead, bool parentPreserve,
                 bool isRoot) {
        // The tag offset identifies this element in its anchors, in page breaks and on the parents
        // stack. declaredBefore lets its namespaces go out of scope at the end.
        const std::uint32_t tagOffset = offset();
        const std::size_t declaredBefore = declared.size();
        const std::string tagName = CleanUtf8(node.name);

        // Text before the first child element, and each child with the text after it.
        TextRun lead;
        // Each depth keeps its list from one element to the next (a deque,
        // so that a deeper level added does not move this one).
        const std::size_t depth = parents.size();
        if (m_levels.size() <= depth) {
            m_levels.resize(depth + 1);
        }
        std::vector<std::pair<const book::Node*, TextRun>>& children = m_levels[depth];
        children.clear();
        // Each text node joins the run before it: lead before the first element child, otherwise
        // the tail of the last element child seen. Adjacent text nodes therefore join into one
        // run.
        for (const book::Node& child : node.children) {
            if (child.kind == book::Node::Kind::Text) {
                (children.empty() ? lead : children.back().second).Add(child.text);
            } else {
                children.emplace_back(&child, TextRun{});
            }
        }

        // Inherited, so every descendant of head, and its closing tag, carries kTokenHead.
        inHead = inHead || tagName == "head";
        std::uint32_t flags = kTokenOpening;
        // With no text at all (white space counts) and no element children, the one token carries
        // both opening and closing flags, and no closing tag follows.
        if (lead.Empty() && children.empty()) {
            flags |= kTokenClosing;
        }
        if (inHead) {
            flags |= kTokenHead;
        }
        if (m_options.styled && node.style.block) {
            flags |= kTokenBlock;
        }
        Character(0);
        Character(flags);
        const std::optional<std::uint32_t> tag = m_options.map->TagNumber(tagName);
        Name(tag, tagName);

        // Recorded at the tag offset with the ancestors' offsets. It is skipped when the previous
        // element's break after already fell at this same offset.
        if (m_options.styled && node.style.pageBreakBefore &&
            (m_result.pageBreaks.empty() || m_result.pageBreaks.back().offset != tagOffset)) {
            m_result.pageBreaks.push_back({tagOffset, parents});
        }
        // Styled pages take preservation from the node's style and unstyled trees inherit it. An
        // xml:space of "preserve" or "normal" then overrides either; any other value leaves it as
        // it was.
        bool preserve = m_options.styled ? node.style.preserveSpace : parentPreserve;
        const std::vector<book::Attribute> declarations = DeclarationsFor(node, declared, isRoot);
        for (const auto* list : {&node.attributes, &declarations}) {
            for (const book::Attribute& a : *list) {
                EncodeAttribute(tag, tagName, a, tagOffset);
                if (a.name == "xml:space") {
                    preserve = a.value == "preserve" ? true
                               : a.value == "normal" ? false
                                                     : preserve;
                }
            }
        }
        Character(0);

        // Preserved lead text is written as it is. Otherwise it is collapsed, and dropped when it
        // is only white space and element children follow.
        if (!lead.Empty()) {
            if (preserve) {
                Text(lead.View());
            } else if (children.empty() || !IsAllSpace(lead.View())) {
                CollapsedText(lead.View());
            }
        }
        // This element stays on the parents stack while its children are written, so their page
        // breaks list it.
        parents.push_back(tagOffset);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const book::Node& child = *children[i].first;
            const book::Node* next = i + 1 < children.size() ? children[i + 1].first : nullptr;
            TextRun& childTail = children[i].second;
            const bool nearBlock =
                !m_options.styled || next == nullptr || child.style.block || next->style.block;
            // Outside preserved space, a tail of only white space is dropped in head, in unstyled
            // trees, after the last child, or next to a block element on either side. Between two
            // inline elements it is kept and collapsed to one space.
            if (!preserve && (inHead || nearBlock) && IsAllSpace(childTail.View())) {
                childTail.Clear();
            }
            Element(child, childTail.View(), parents, declared, inHead, preserve, false);
        }
        parents.pop_back();

        if ((flags & kTokenClosing) == 0) {
            Character(0);
            // The closing tag keeps the other flags, such as block and head, and replaces opening
            // with closing.
            Character((flags & ~kTokenOpening) | kTokenClosing);
            Character(0);
        }
        // The tail is content of the parent, so the parent's preservation decides how it is
        // written. Text after an html element is never written.
        if (!tail.empty() && tagName != "html") {
            if (parentPreserve) {
                Text(tail);
            } else {
                CollapsedText(tail);
            }
        }
        // Placed after the closing tag and the tail, with only the ancestors this element shares
        // with its siblings.
        if (m_options.styled && node.style.pageBreakAfter) {
            m_result.pageBreaks.push_back({offset(), parents});
        }
        declared.resize(declaredBefore);
    }

    const TreeEncoderOptions& m_options;
    TreeEncoding m_result;
    std::deque<std::vector<std::pair<const book::Node*, TextRun>>> m_levels;  // by depth
};

}  // namespace

// options.map is used for every name, and options.ids for every href or src.
TreeEncoding EncodeTree(const book::Node& root, const TreeEncoderOptions& options) {
    return Encoder(options).Run(root);
}

}  // namespace vellumar::lit
