// The least a conversion of a book's pages can cost: libxml2 parsing every
// XHTML page of the EPUB (as our reader calls it), and our LZX compressing the
// same bytes joined end to end (every core, as the writer does). Prints the
// processor seconds (user + system, all threads) of each and the page bytes:
//   PARSE_SECONDS LZX_SECONDS BYTES
// Unpacking the ZIP is not counted.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/AsciiCase.h"
#include "epub/BookArchive.h"
#include "epub/Xml.h"
#include "lit/lzx/Lzx.h"

namespace {

double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool IsPage(const std::string& name) {
    using vellumar::ascii::EndsWithNoCase;
    return EndsWithNoCase(name, ".xhtml") || EndsWithNoCase(name, ".html") ||
           EndsWithNoCase(name, ".htm");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BOOK.epub\n", argv[0]);
        return 2;
    }
    try {
        auto archive = vellumar::epub::BookArchive::Open(argv[1]);
        std::vector<std::string> pages;
        for (const std::string& name : archive->Names()) {
            if (IsPage(name)) {
                pages.push_back(archive->Read(name));
            }
        }

        const double parseStart = ProcessorSeconds();
        for (const std::string& page : pages) {
            const vellumar::epub::XmlDoc doc = vellumar::epub::ParseXml(page);
            if (!doc) {
                std::fprintf(stderr, "a page does not parse as XML\n");
                return 1;
            }
        }
        const double parsed = ProcessorSeconds() - parseStart;

        std::vector<std::uint8_t> joined;
        for (const std::string& page : pages) {
            joined.insert(joined.end(), page.begin(), page.end());
        }
        const double lzxStart = ProcessorSeconds();
        const vellumar::lit::LzxStream stream = vellumar::lit::CompressLzx(joined);
        const double compressed = ProcessorSeconds() - lzxStart;
        std::printf("%.3f %.3f %zu\n", parsed, compressed, joined.size());
        return stream.bytes.empty() && !joined.empty() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
}
