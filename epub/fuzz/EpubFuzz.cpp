// Fuzz target for the EPUB side. The first byte, modulo 3, chooses what the
// rest is:
//   0: a whole book (the ZIP container and everything in it);
//   1: a stylesheet and a page separated by a zero byte, read as one page
//      of a book (XML parser, HTML fallback, cascade); the page finds the
//      stylesheet as "style.css";
//   2: the files of a book, each "NAME\n" then its bytes, separated by
//      kSeparator, packed here into a valid ZIP (stored, CRCs computed) with
//      a mimetype and a container.xml naming OEBPS/content.opf unless the input
//      brings its own. Mutations then reach the package document, the
//      contents, stylesheets, drawings and pictures instead of dying in the
//      ZIP layer. The same book is then checked as the hand-off to calibre
//      checks it.
// Every page read is then encoded in LIT's token form. LZX compression is left
// out: it has its own fuzz target and would slow every run tenfold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <libdeflate.h>

#include <string_view>
#include <vector>

#include "epub/EpubReader.h"
#include "epub/OutsideReferences.h"
#include "epub/PageReader.h"
#include "epub/Problem.h"
#include "epub/Styles.h"
#include "epub/css/LitStylesheet.h"
#include "lit/markup/ManifestIds.h"
#include "lit/markup/PageEncoder.h"

namespace {

using namespace vellumar;

void WriteBook(const book::Book& book) {
    const lit::ManifestIds ids = lit::ManifestIds::FromBook(book);
    for (const book::Page& page : book.pages) {
        (void)lit::EncodePage(page, ids);
    }
}

void WholeBook(const std::uint8_t* data, std::size_t size, bool checkHandOff = false) {
    const int fd = ::memfd_create("book", 0);
    if (fd < 0) {
        return;
    }
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        auto read = epub::ReadEpub(path);
        if (auto* book = std::get_if<book::Book>(&read)) {
            WriteBook(*book);
        }
        if (checkHandOff) {
            (void)epub::CheckReferencesStayInside(path);
        }
    }
    ::close(fd);
}

constexpr std::string_view kSeparator = "\n=====\n";

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A stored ZIP of the members, as a writer of books would make it.
std::string StoredZip(const std::vector<std::pair<std::string, std::string_view>>& members) {
    std::string zip;
    std::string directory;
    for (const auto& [name, data] : members) {
        const std::uint32_t crc = libdeflate_crc32(0, data.data(), data.size());
        const auto offset = static_cast<std::uint32_t>(zip.size());
        std::string common;
        PutLe(common, 20, 2);  // version needed
        PutLe(common, 0, 2);   // flags
        PutLe(common, 0, 2);   // stored
        PutLe(common, 0, 4);   // time and date
        PutLe(common, crc, 4);
        PutLe(common, static_cast<std::uint32_t>(data.size()), 4);
        PutLe(common, static_cast<std::uint32_t>(data.size()), 4);
        PutLe(common, static_cast<std::uint32_t>(name.size()), 2);
        PutLe(common, 0, 2);  // extra
        PutLe(zip, 0x04034b50, 4);
        zip += common + name;
        zip.append(data);
        PutLe(directory, 0x02014b50, 4);
        PutLe(directory, 20, 2);  // made by
        directory += common;
        PutLe(directory, 0, 2);  // comment
        PutLe(directory, 0, 2);  // disk
        PutLe(directory, 0, 2);  // internal attributes
        PutLe(directory, 0, 4);  // external attributes
        PutLe(directory, offset, 4);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 4);
    PutLe(zip, static_cast<std::uint32_t>(members.size()), 2);
    PutLe(zip, static_cast<std::uint32_t>(members.size()), 2);
    PutLe(zip, static_cast<std::uint32_t>(directory.size()), 4);
    PutLe(zip, start, 4);
    PutLe(zip, 0, 2);
    return zip;
}

void BookFromMembers(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string_view>> members;
    bool container = false;
    bool mimetype = false;
    std::size_t start = 0;
    while (start <= all.size() && members.size() < 64) {
        const std::size_t end = std::min(all.find(kSeparator, start), all.size());
        const std::string_view member = all.substr(start, end - start);
        const std::size_t newline = member.find('\n');
        if (newline != std::string_view::npos && newline > 0) {
            std::string name(member.substr(0, newline));
            container = container || name == "META-INF/container.xml";
            mimetype = mimetype || name == "mimetype";
            members.emplace_back(std::move(name), member.substr(newline + 1));
        }
        start = end + kSeparator.size();
    }
    static constexpr std::string_view kContainer =
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
    if (!container) {
        members.insert(members.begin(), {"META-INF/container.xml", kContainer});
    }
    if (!mimetype) {
        members.insert(members.begin(), {"mimetype", "application/epub+zip"});
    }
    const std::string zip = StoredZip(members);
    WholeBook(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size(), true);
}

void OnePage(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = all.find('\0');
    const std::string css = zero == std::string::npos ? std::string() : all.substr(0, zero);
    epub::PageInput input{"p1", "text/page.xhtml", true,
                          zero == std::string::npos ? all : all.substr(zero + 1)};
    try {
        // The one stylesheet of this book; a page links it as "style.css".
        epub::BookStyles styles([&css](const std::string& path) {
            return path == "text/style.css" ? std::optional(css) : std::nullopt;
        });
        epub::PageOutput page = epub::ReadPage(input, styles);
        book::Book book;
        book.metadata.title = "t";
        book.pages.push_back(std::move(page.page));
        book.stylesheets.push_back(
            {"css", "text/style.css", epub::StylesheetForLit(css, "text/style.css")});
        WriteBook(book);
    } catch (const epub::ProblemError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    switch (data[0] % 3) {
        case 0:
            WholeBook(data + 1, size - 1);
            break;
        case 1:
            OnePage(data + 1, size - 1);
            break;
        default:
            BookFromMembers(data + 1, size - 1);
            break;
    }
    return 0;
}
