#include "lit/LitWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/AsciiCase.h"
#include "lit/Format.h"
#include "lit/Header.h"
#include "lit/Manifest.h"
#include "lit/Sections.h"
#include "lit/markup/ContentsPage.h"
#include "lit/markup/ManifestIds.h"
#include "lit/markup/MetadataEncoder.h"
#include "lit/markup/PageBreakTables.h"
#include "lit/markup/PageEncoder.h"

namespace vellumar::lit {

namespace {

// The root folder's entry carries these two values in every file readers
// know; they are kept as they are.
constexpr std::uint64_t kRootOffset = 1284508585713721976ULL;
constexpr std::uint64_t kRootSize = 4165955342166943123ULL;

constexpr std::string_view kPageMediaType = "application/xhtml+xml";
constexpr std::string_view kStylesheetMediaType = "text/css";
constexpr std::string_view kValidationText = "MSReader";

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename Item>
void SortByTypeAndHref(std::vector<const Item*>& items, std::string_view (*type)(const Item&)) {
    std::stable_sort(items.begin(), items.end(), [type](const Item* a, const Item* b) {
        const std::string ta = ascii::Lowered(type(*a)), tb = ascii::Lowered(type(*b));
        if (ta != tb) {
            return ta < tb;
        }
        return a->href != b->href ? a->href < b->href : a->id < b->id;
    });
}

struct PageInBook {
    const book::Page* page;
    EncodedPage encoded;
};

// Writes all of `bytes` to `fd`; 0, or the errno of the failure.
int WriteAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) {
            return errno;
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}

}  // namespace

Result<Bytes> WriteLit(book::Book book, const WriteOptions& options) {
    AddContentsPage(book);
    const ManifestIds ids = ManifestIds::FromBook(book);

    // Linear pages first, then the others, each in spine order: the order of
    // the manifest, of section 1 and of the page break tables.
    std::vector<PageInBook> pages;
    for (bool linear : {true, false}) {
        for (const book::Page& page : book.pages) {
            if (page.linear == linear) {
                pages.push_back({&page, EncodePage(page, ids)});
            }
        }
    }
    std::vector<const book::Stylesheet*> stylesheets;
    for (const book::Stylesheet& sheet : book.stylesheets) {
        stylesheets.push_back(&sheet);
    }
    SortByTypeAndHref<book::Stylesheet>(
        stylesheets, [](const book::Stylesheet&) { return kStylesheetMediaType; });
    std::vector<const book::Image*> images;
    for (const book::Image& image : book.images) {
        images.push_back(&image);
    }
    SortByTypeAndHref<book::Image>(
        images, [](const book::Image& i) { return std::string_view(i.mediaType); });

    ManifestGroups groups;
    for (const PageInBook& p : pages) {
        auto& group = p.page->linear ? groups.linear : groups.nonlinear;
        group.push_back(
            {p.page->id, p.page->href, std::string(kPageMediaType), p.encoded.content.size()});
    }
    for (const book::Stylesheet* sheet : stylesheets) {
        groups.stylesheets.push_back(
            {sheet->id, sheet->href, std::string(kStylesheetMediaType), sheet->css.size()});
    }
    for (const book::Image* image : images) {
        groups.images.push_back({image->id, image->href, image->mediaType, image->bytes.size()});
    }
    const std::vector<std::uint64_t> offsets = PageOffsets(groups);
    std::vector<PlacedPage> placed;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (offsets[i] > 0xffffffffULL) {
            return Failure{"the pages of the book are larger than 4 GB"};
        }
        placed.push_back({static_cast<std::uint32_t>(offsets[i]), pages[i].page->linear,
                          pages[i].encoded.pageBreaks});
    }
    const PageBreakTables breaks = BuildPageBreakTables(placed);
    const Bytes meta =
        EncodeMetadata(book, ids, options.bookGuid ? *options.bookGuid : NewBookGuid());

    SectionsBuilder sections;
    std::size_t pageBytes = 0;
    for (const PageInBook& p : pages) {
        pageBytes += p.encoded.content.size();
    }
    sections.Reserve(kCompressed, pageBytes);
    sections.AddFolder("/", kRootOffset, kRootSize);
    sections.AddFolder("/data");
    for (const PageInBook& p : pages) {
        const std::string folder = "/data/" + p.page->id;
        sections.AddFolder(folder);
        sections.AddFile(folder + "/ahc", p.encoded.ahc);
        sections.AddFile(folder + "/aht", p.encoded.aht);
        sections.AddFile(folder + "/content", p.encoded.content, kCompressed);
    }
    for (const book::Stylesheet* sheet : stylesheets) {
        sections.AddFile("/data/" + sheet->id, AsBytes(sheet->css));
    }
    for (const book::Image* image : images) {
        sections.AddFile("/data/" + image->id, image->bytes);
    }
    sections.AddFile("/manifest", BuildManifest(groups));
    sections.AddFile("/pb1", breaks.pb1);
    sections.AddFile("/pb2", breaks.pb2);
    sections.AddFile("/pb3", breaks.pb3);
    sections.AddFile("/meta", meta);
    const Bytes drmSource = DefaultDrmSource();
    sections.AddFile("/DRMStorage/DRMSource", drmSource);
    sections.AddFile("/DRMStorage/DRMSealed", SealBookKey(meta, drmSource));
    sections.AddFile("/DRMStorage/ValidationStream", AsBytes(kValidationText), kSealed);
    Bytes version;
    PutU16(version, 8);
    PutU16(version, 1);
    sections.AddFile("/Version", version);
    sections.AddDataSpace(DesKey{}, options.threads);

    auto directory = BuildDirectory(sections.Entries());
    if (!directory) {
        return directory.Error();
    }
    HeaderFields fields;
    fields.timestamp =
        options.timestamp ? *options.timestamp : static_cast<std::uint32_t>(std::time(nullptr));
    return AssembleFile(directory.Value(), sections.Entries().size(), sections.Data(kUncompressed),
                        fields);
}

Result<void> SaveLitFile(book::Book book, const std::string& path, const WriteOptions& options) {
    auto written = WriteLit(std::move(book), options);
    if (!written) {
        return written.Error();
    }
    const Bytes& bytes = written.Value();
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Failure{std::strerror(errno)};
    }
    int failure = WriteAll(fd, bytes);
    if (failure == 0 && ::fchmod(fd, 0644) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return Failure{std::strerror(failure)};
    }
    return {};
}

Result<void> SaveLitFileInPlace(book::Book book, const std::string& path,
                                const WriteOptions& options) {
    // Emptied at once: whatever goes wrong below, the file holds no part of a book.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Failure{std::strerror(errno)};
    }
    auto written = WriteLit(std::move(book), options);
    int failure = 0;
    if (written) {
        failure = WriteAll(fd, *written);
    }
    // Emptying again is the best that can be done after a failed write; the
    // failure to report is the write's, so the emptying's own result is not.
    if (failure != 0) {
        [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
        [[maybe_unused]] const int emptied = ::truncate(path.c_str(), 0);
    }
    if (failure != 0) {
        return Failure{std::strerror(failure)};
    }
    if (!written) {
        return written.Error();
    }
    return {};
}

}  // namespace vellumar::lit
