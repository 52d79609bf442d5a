#include "epub/OutsideReferences.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <fstream>
#include <optional>

#include "base/AsciiCase.h"
#include "book/Links.h"
#include "epub/Problem.h"
#include "epub/Xml.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub {

namespace {

// The first thing in `file` that leaves the book, as "FILE names REFERENCE".
using Finding = std::optional<std::string>;

Finding Named(std::string_view file, std::string_view reference) {
    return Excerpt(file) + " names " + Excerpt(reference);
}

bool LooksLikeMarkup(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        return true;  // UTF-16, which only XML files of a book use
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

bool LooksLikeText(std::string_view bytes) {
    return bytes.substr(0, 4096).find('\0') == std::string_view::npos;
}

Finding CheckCss(std::string_view file, std::string_view css) {
    for (const std::string& reference : css::References(css)) {
        if (book::LeavesBook(file, reference, book::ReferenceUse::Resource)) {
            return Named(file, reference);
        }
    }
    return std::nullopt;
}

// href="..." in the text of an <?xml-stylesheet ...?> instruction.
std::string PseudoAttribute(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        std::size_t i = at + name.size();
        at = i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        if (i >= text.size() || text[i] != '=') {
            continue;
        }
        i = text.find_first_of("\"'", i);
        if (i == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find(text[i], i + 1);
        return std::string(text.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
    }
    return {};
}

Finding CheckDtd(std::string_view file, const xmlDoc* doc) {
    const xmlDtd* dtd = doc->intSubset;
    if (dtd == nullptr) {
        return std::nullopt;
    }
    auto leaves = [file](const xmlChar* id) {
        return id != nullptr && book::LeavesBook(file, reinterpret_cast<const char*>(id),
                                                 book::ReferenceUse::Document);
    };
    if (leaves(dtd->SystemID)) {
        return Named(file, reinterpret_cast<const char*>(dtd->SystemID));
    }
    for (const xmlNode* n = dtd->children; n != nullptr; n = n->next) {
        if (n->type == XML_ENTITY_DECL) {
            const auto* entity = reinterpret_cast<const xmlEntity*>(n);
            if (leaves(entity->SystemID) || leaves(entity->URI)) {
                return Named(file, reinterpret_cast<const char*>(entity->SystemID != nullptr
                                                                     ? entity->SystemID
                                                                     : entity->URI));
            }
        }
    }
    return std::nullopt;
}

Finding CheckElement(std::string_view file, const xmlNode* element) {
    const std::string name = ascii::Lowered(LocalName(element));
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        const std::string attribute = ascii::Lowered(reinterpret_cast<const char*>(attr->name));
        const std::string value = AttributeValue(attr);
        // container.xml names the package document from the book's root.
        const std::string_view from = attribute == "full-path" ? std::string_view() : file;
        if (book::AttributeLeavesBook(from, name, attribute, value)) {
            return Named(file, value);
        }
        if (attribute == "style") {
            if (Finding found = CheckCss(file, value)) {
                return found;
            }
        }
    }
    if (name == "style") {
        std::string css;
        ForEachDescendant(element, [&css](const xmlNode* n) {
            if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) &&
                n->content != nullptr) {
                css += reinterpret_cast<const char*>(n->content);
            }
        });
        return CheckCss(file, css);
    }
    return std::nullopt;
}

Finding CheckMarkup(std::string_view file, std::string_view bytes) {
    XmlDoc doc = ParseXml(bytes);
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        doc = ParseHtml(WithoutInternalSubset(bytes));
    }
    if (!doc) {
        return std::nullopt;  // nothing in it that a parser sees
    }
    if (Finding found = CheckDtd(file, doc.get())) {
        return found;
    }
    Finding found;
    ForEachDescendant(reinterpret_cast<const xmlNode*>(doc.get()), [&](const xmlNode* n) {
        if (found) {
            return;
        }
        if (n->type == XML_ELEMENT_NODE) {
            found = CheckElement(file, n);
        } else if (n->type == XML_PI_NODE && n->content != nullptr &&
                   LocalName(n) == "xml-stylesheet") {
            const std::string href =
                PseudoAttribute(reinterpret_cast<const char*>(n->content), "href");
            if (book::LeavesBook(file, href, book::ReferenceUse::Resource)) {
                found = Named(file, href);
            }
        }
    });
    return found;
}

Finding CheckFile(std::string_view file, std::string_view bytes) {
    if (LooksLikeMarkup(bytes)) {
        return CheckMarkup(file, bytes);
    }
    if (LooksLikeText(bytes)) {
        return CheckCss(file, bytes);
    }
    return std::nullopt;
}

OutsideCheck Verdict(Finding found) {
    if (found) {
        return {OutsideCheck::Verdict::Leaves, *found};
    }
    return {OutsideCheck::Verdict::Inside, {}};
}

OutsideCheck CheckLoneFile(const std::string& path, const ArchiveLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(limits.maxFileSize, 4096)),
                      '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!LooksLikeMarkup(bytes)) {
        return {OutsideCheck::Verdict::Inside, {}};  // no markup, nothing it could name
    }
    std::string all = bytes;
    std::string chunk(1 << 16, '\0');
    while (in && all.size() < limits.maxFileSize) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        all.append(chunk, 0, static_cast<std::size_t>(in.gcount()));
    }
    if (all.size() >= limits.maxFileSize) {
        return {OutsideCheck::Verdict::Unknown, "the file is too large to check"};
    }
    const std::size_t slash = path.rfind('/');
    return Verdict(CheckMarkup(slash == std::string::npos ? path : path.substr(slash + 1), all));
}

}  // namespace

OutsideCheck CheckReferencesStayInside(const std::string& path, const ArchiveLimits& limits) {
    if (!std::ifstream(path, std::ios::binary)) {
        return {OutsideCheck::Verdict::Inside, {}};  // nothing to read, for calibre either
    }
    try {
        std::unique_ptr<BookArchive> archive;
        try {
            archive = BookArchive::Open(path, limits);
        } catch (const ProblemError& error) {
            if (error.problem().kind == Problem::Kind::NotAnEpub) {
                return CheckLoneFile(path, limits);  // not a ZIP archive at all
            }
            throw;
        }
        for (const std::string& name : archive->Names()) {
            if (archive->IsEncrypted(name)) {
                continue;
            }
            if (Finding found = CheckFile(name, archive->Read(name))) {
                return Verdict(found);
            }
        }
        return Verdict(std::nullopt);
    } catch (const ProblemError& error) {
        return {OutsideCheck::Verdict::Unknown, error.what()};
    } catch (const std::bad_alloc&) {
        return {OutsideCheck::Verdict::Unknown, "the book needs more memory than there is"};
    }
}

}  // namespace vellumar::epub
