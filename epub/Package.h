#pragma once
// The package document (OPF) of EPUB 2 and EPUB 3: where container.xml says
// it is, its metadata, manifest, spine and guide, the cover by either
// convention. Paths are from the archive's root (see Paths.h).

#include <string>
#include <unordered_map>
#include <vector>

#include "book/Book.h"
#include "epub/BookArchive.h"

namespace vellumar::epub {

struct ManifestItem {
    std::string id;
    std::string path;
    std::string mediaType;   // lower case
    std::string properties;  // EPUB 3, space-separated ("nav", "cover-image", ...)
};

struct SpineItem {
    std::string idref;
    bool linear = true;
};

struct Package {
    std::string path;         // of the OPF file
    book::Metadata metadata;  // coverImageId names a manifest item
    std::vector<ManifestItem> manifest;
    std::vector<SpineItem> spine;
    std::string ncxId;  // the NCX's manifest id, "" when there is none
    std::string navId;  // the EPUB 3 navigation document's id, "" when there is none
    std::vector<book::GuideReference> guide;  // EPUB 2 guide; hrefs from the root

    const ManifestItem* ItemById(const std::string& id) const;
    const ManifestItem* ItemByPath(const std::string& path) const;

    std::unordered_map<std::string, std::size_t> byId;
    std::unordered_map<std::string, std::size_t> byPath;
};

// Throws Protected for a protected book (META-INF/encryption.xml naming more
// than obfuscated fonts), NotAnEpub for an archive that is no EPUB; Broken when the
// container or package document is missing or not XML.
Package ReadPackage(BookArchive& archive);

}  // namespace vellumar::epub
