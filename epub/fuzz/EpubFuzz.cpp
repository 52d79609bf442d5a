// Fuzz target for the EPUB side. The first byte chooses what the rest is:
//   even: a whole book (the ZIP container and everything in it);
//   odd:  a stylesheet and a page separated by a zero byte, read as one page
//         of a book (XML parser, HTML fallback, cascade); the page finds the
//         stylesheet as "style.css".
// Every page read is then encoded in LIT's token form. LZX compression is left
// out: it has its own fuzz target and would slow every run tenfold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "epub/EpubReader.h"
#include "epub/PageReader.h"
#include "epub/Problem.h"
#include "epub/Styles.h"
#include "epub/css/LitStylesheet.h"
#include "lit/markup/ManifestIds.h"
#include "lit/markup/PageEncoder.h"

namespace {

using namespace vellumar;

void WriteBook(const lit::Book& book) {
    const lit::ManifestIds ids = lit::ManifestIds::FromBook(book);
    for (const lit::Page& page : book.pages) {
        (void)lit::EncodePage(page, ids);
    }
}

void WholeBook(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("book", 0);
    if (fd < 0) {
        return;
    }
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        auto read = epub::ReadEpub("/proc/self/fd/" + std::to_string(fd));
        if (auto* book = std::get_if<lit::Book>(&read)) {
            WriteBook(*book);
        }
    }
    ::close(fd);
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
        lit::Book book;
        book.metadata.title = "t";
        book.pages.push_back(std::move(page.page));
        book.stylesheets.push_back({"css", "text/style.css", epub::StylesheetForLit(css)});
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
    if ((data[0] & 1) == 0) {
        WholeBook(data + 1, size - 1);
    } else {
        OnePage(data + 1, size - 1);
    }
    return 0;
}
