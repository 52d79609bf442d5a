#include "epub/Package.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "epub/Paths.h"
#include "epub/Problem.h"
#include "epub/Xml.h"

namespace vellumar::epub {

namespace {

constexpr std::string_view kContainer = "META-INF/container.xml";
constexpr std::string_view kEncryption = "META-INF/encryption.xml";
constexpr std::size_t kMaxItemId = 128;

bool HasWord(const std::string& words, std::string_view word) {
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos) {
            end = words.size();
        }
        if (std::string_view(words).substr(start, end - start) == word) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Font obfuscation (IDPF's and the older Adobe scheme) only scrambles fonts,
// which a LIT file leaves out anyway; any other algorithm protects content.
void RefuseProtected(BookArchive& archive) {
    if (!archive.Has(std::string(kEncryption))) {
        return;
    }
    XmlDoc doc = ParseXml(archive.Read(std::string(kEncryption)));
    if (!doc) {
        Protected("the book is encrypted (META-INF/encryption.xml cannot be read)");
    }
    for (xmlNode* data : Descendants(xmlDocGetRootElement(doc.get()), "EncryptedData")) {
        std::string algorithm;
        for (xmlNode* method : ChildElements(data, "EncryptionMethod")) {
            algorithm = Attribute(method, "Algorithm");
        }
        const bool fontObfuscation = algorithm == "http://www.idpf.org/2008/embedding" ||
                                     algorithm == "http://ns.adobe.com/pdf/enc#RC";
        if (!fontObfuscation) {
            Protected("the book is encrypted (copy protection in META-INF/encryption.xml)");
        }
    }
}

std::string FindPackagePath(BookArchive& archive) {
    if (!archive.Has(std::string(kContainer))) {
        if (!archive.Has("mimetype")) {
            NotAnEpub("not an EPUB: the archive has neither META-INF/container.xml nor a mimetype");
        }
        Broken("the book has no META-INF/container.xml");
    }
    XmlDoc doc = ParseXml(archive.Read(std::string(kContainer)));
    if (!doc) {
        Broken("META-INF/container.xml is not well-formed XML");
    }
    for (xmlNode* rootfile : Descendants(xmlDocGetRootElement(doc.get()), "rootfile")) {
        const std::string type = Attribute(rootfile, "media-type");
        if (!type.empty() && type != "application/oebps-package+xml") {
            continue;
        }
        auto path = Resolve("", Attribute(rootfile, "full-path"));
        if (path) {
            return *path;
        }
    }
    Broken("META-INF/container.xml names no package document");
}

// EPUB 3 refinements: property values of <meta refines="#id">.
std::string Refinement(xmlNode* metadata, const std::string& id, std::string_view property) {
    if (id.empty()) {
        return {};
    }
    for (xmlNode* meta : ChildElements(metadata, "meta")) {
        if (Attribute(meta, "refines") == "#" + id && Attribute(meta, "property") == property) {
            return CollapsedText(meta);
        }
    }
    return {};
}

// EPUB 3 names identifier types with ONIX code list 5 numbers.
std::string OnixScheme(std::string code) {
    if (code == "02" || code == "15") {
        return "ISBN";
    }
    if (code == "06") {
        return "DOI";
    }
    return code;
}

void ReadMetadata(xmlNode* packageRoot, Package& package) {
    xmlNode* metadata = FirstChildElement(packageRoot, "metadata");
    if (metadata == nullptr) {
        return;
    }
    // Older books wrap Dublin Core in <dc-metadata>.
    if (xmlNode* dc = FirstChildElement(metadata, "dc-metadata")) {
        metadata = dc;
    }
    book::Metadata& m = package.metadata;
    // EPUB 3 marks the main title and a subtitle with refinements; the title
    // shown is "main: subtitle", as readers of EPUB 3 show it.
    std::string firstTitle, mainTitle, subtitle;
    for (xmlNode* title : ChildElements(metadata, "title")) {
        const std::string text = CollapsedText(title);
        if (text.empty()) {
            continue;
        }
        const std::string type = Refinement(metadata, Attribute(title, "id"), "title-type");
        if (firstTitle.empty()) {
            firstTitle = text;
        }
        if (type == "main" && mainTitle.empty()) {
            mainTitle = text;
        } else if (subtitle.empty() && (type.find("subtitle") != std::string::npos ||
                                        type.find("sub-title") != std::string::npos)) {
            subtitle = text;
        }
    }
    m.title = mainTitle.empty() ? firstTitle : mainTitle;
    if (!subtitle.empty() && subtitle != m.title) {
        m.title += ": " + subtitle;
    }
    for (xmlNode* creator : ChildElements(metadata, "creator")) {
        const std::string id = Attribute(creator, "id");
        std::string role = Attribute(creator, "role");
        if (role.empty()) {
            role = Refinement(metadata, id, "role");
        }
        const std::string name = CollapsedText(creator);
        if ((role.empty() || role == "aut") && !name.empty()) {
            m.authors.push_back(name);
            // EPUB 2 says it in opf:file-as, EPUB 3 in a refinement.
            std::string sortName = Attribute(creator, "file-as");
            if (sortName.empty()) {
                sortName = Refinement(metadata, id, "file-as");
            }
            m.authorSortNames.push_back(sortName);
        }
    }
    for (xmlNode* subject : ChildElements(metadata, "subject")) {
        if (std::string text = CollapsedText(subject); !text.empty()) {
            m.subjects.push_back(std::move(text));
        }
    }
    auto first = [&](std::string_view name) {
        xmlNode* node = FirstChildElement(metadata, name);
        return node != nullptr ? CollapsedText(node) : std::string();
    };
    m.language = first("language");
    m.publisher = first("publisher");
    m.description = first("description");
    m.date = first("date");
    m.rights = first("rights");
    const std::string uniqueId = Attribute(packageRoot, "unique-identifier");
    // The one the package names; when that names none (books that comment
    // their identifier out), the UUID, which is what such a reference meant,
    // and else the first. The rest are carried with their schemes.
    xmlNode* unique = nullptr;
    int uniqueRank = 0;
    for (xmlNode* identifier : ChildElements(metadata, "identifier")) {
        const int rank = !uniqueId.empty() && Attribute(identifier, "id") == uniqueId      ? 3
                         : ascii::StartsWithNoCase(CollapsedText(identifier), "urn:uuid:") ? 2
                                                                                           : 1;
        if (rank > uniqueRank) {
            unique = identifier;
            uniqueRank = rank;
        }
    }
    for (xmlNode* identifier : ChildElements(metadata, "identifier")) {
        std::string value = CollapsedText(identifier);
        if (identifier == unique) {
            m.identifier = std::move(value);
        } else if (!value.empty()) {
            std::string scheme = Attribute(identifier, "scheme");
            if (scheme.empty()) {
                scheme = OnixScheme(
                    Refinement(metadata, Attribute(identifier, "id"), "identifier-type"));
            }
            m.otherIdentifiers.push_back({std::move(scheme), std::move(value)});
        }
    }
}

}  // namespace

const ManifestItem* Package::ItemById(const std::string& id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &manifest[it->second];
}

const ManifestItem* Package::ItemByPath(const std::string& itemPath) const {
    auto it = byPath.find(itemPath);
    return it == byPath.end() ? nullptr : &manifest[it->second];
}

Package ReadPackage(BookArchive& archive) {
    RefuseProtected(archive);
    Package package;
    package.path = FindPackagePath(archive);
    if (!archive.Has(package.path)) {
        Broken("the package document " + Excerpt(package.path) + " is missing");
    }
    XmlDoc doc = ParseXml(archive.Read(package.path));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsElement(root, "package")) {
        Broken("the package document " + Excerpt(package.path) + " is not well-formed XML");
    }
    ReadMetadata(root, package);

    for (xmlNode* item : ChildElements(FirstChildElement(root, "manifest"), "item")) {
        auto path = Resolve(package.path, Attribute(item, "href"));
        const std::string id = Attribute(item, "id");
        if (!path || id.empty() || package.byId.count(id) != 0) {
            continue;
        }
        ManifestItem entry{id, *path, ascii::Lowered(Attribute(item, "media-type")),
                           Attribute(item, "properties")};
        // The LIT file names every item by its id, and its directory has room
        // for names of a few kilobytes only; the book still finds the item by
        // the id it gave.
        if (entry.id.size() > kMaxItemId) {
            entry.id = "long-id-" + std::to_string(package.manifest.size());
            package.byId.emplace(entry.id, package.manifest.size());
        }
        package.byId.emplace(id, package.manifest.size());
        package.byPath.emplace(entry.path, package.manifest.size());
        package.manifest.push_back(std::move(entry));
    }

    xmlNode* spine = FirstChildElement(root, "spine");
    for (xmlNode* itemref : ChildElements(spine, "itemref")) {
        const std::string idref = Attribute(itemref, "idref");
        if (package.ItemById(idref) == nullptr) {
            Broken("the spine names " + Excerpt(idref) + ", which the manifest does not list");
        }
        package.spine.push_back({idref, Attribute(itemref, "linear") != "no"});
    }
    if (package.spine.empty()) {
        Broken("the package document lists no pages in its spine");
    }

    package.ncxId = Attribute(spine, "toc");
    for (const ManifestItem& item : package.manifest) {
        if (package.ncxId.empty() && item.mediaType == "application/x-dtbncx+xml") {
            package.ncxId = item.id;
        }
        if (package.navId.empty() && HasWord(item.properties, "nav")) {
            package.navId = item.id;
        }
        if (package.metadata.coverImageId.empty() && HasWord(item.properties, "cover-image")) {
            package.metadata.coverImageId = item.id;
        }
    }
    // EPUB 2 names the cover in <meta name="cover" content="item id">; some
    // books give the image's href instead of its id.
    if (package.metadata.coverImageId.empty()) {
        for (xmlNode* meta : Descendants(root, "meta")) {
            if (Attribute(meta, "name") != "cover") {
                continue;
            }
            const std::string content = Attribute(meta, "content");
            const ManifestItem* item = package.ItemById(content);
            if (item == nullptr) {
                if (auto path = Resolve(package.path, content)) {
                    item = package.ItemByPath(*path);
                }
            }
            // Some books name the cover page here rather than its image.
            if (item != nullptr && item->mediaType.starts_with("image/")) {
                package.metadata.coverImageId = item->id;
            }
        }
    }

    for (xmlNode* reference : ChildElements(FirstChildElement(root, "guide"), "reference")) {
        std::string fragment;
        auto path = Resolve(package.path, Attribute(reference, "href"), &fragment);
        const std::string type = Attribute(reference, "type");
        if (!path || type.empty()) {
            continue;
        }
        package.guide.push_back({type, Attribute(reference, "title"),
                                 fragment.empty() ? *path : *path + "#" + fragment});
    }
    return package;
}

}  // namespace vellumar::epub
