/*
 * Turns a book into the bytes of a LIT file and writes them out. Every page goes through Place,
 * which adds a folder with its ahc, aht and compressed content entries to the SectionsBuilder and
 * records a WrittenPage. AddPage does this at once for linear pages and holds non-linear ones in
 * m_waiting. FinishInPieces encodes the pages not yet handed over and places the waiting ones
 * after all linear pages. It then derives the manifest, page break tables and metadata from
 * m_written, adds the remaining entries and assembles the frame. Finish joins the pieces into one
 * buffer, while the save functions write them straight to a file descriptor.
 */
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
#include "book/ManifestIds.h"
#include "lit/Format.h"
#include "lit/Header.h"
#include "lit/Manifest.h"
#include "lit/Sections.h"
#include "lit/markup/ContentsPage.h"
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
// Stored as /DRMStorage/ValidationStream, the one entry this writer adds with kSealed.
constexpr std::string_view kValidationText = "MSReader";

// A view of the text's own bytes with no copy, valid only while the text's storage lives.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Orders items by media type compared without case, then by href, then by id. For example
// "image/PNG" and "image/png" compare equal, so href decides. stable_sort keeps items equal on all
// three in their input order.
template <typename Item>
void SortByTypeAndHref(std::vector<const Item*>& items, std::string_view (*type)(const Item&)) {
    std::stable_sort(items.begin(), items.end(), [type](const Item* a, const Item* b) {
        if (const int order = ascii::CompareNoCase(type(*a), type(*b)); order != 0) {
            return order < 0;
        }
        return a->href != b->href ? a->href < b->href : a->id < b->id;
    });
}

// Writes all of `bytes` to `fd`; 0, or the errno of the failure.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write continues from where it stopped, and a write interrupted by a signal
        // (EINTR) is retried.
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

// Writes the frame first, then each section 0 piece in order, and stops at the first failure,
// returning its errno.
int WriteAll(int fd, const LitWriter::Pieces& file) {
    int failure = WriteAll(fd, file.frame);
    for (std::size_t i = 0; failure == 0 && i < file.section0.size(); ++i) {
        failure = WriteAll(fd, file.section0[i]);
    }
    return failure;
}

}  // namespace

LitWriter::LitWriter(const WriteOptions& options)
    : m_options(options), m_sections(options.threads) {
    // The root gets the two fixed values. "/data" is the folder under which each page folder and
    // each stylesheet and image entry is added.
    m_sections.AddFolder("/", kRootOffset, kRootSize);
    m_sections.AddFolder("/data");
}

void LitWriter::Place(std::string id, std::string href, bool linear, const EncodedPage& encoded) {
    const std::string folder = "/data/" + id;
    m_sections.AddFolder(folder);
    m_sections.AddFile(folder + "/ahc", encoded.ahc);
    m_sections.AddFile(folder + "/aht", encoded.aht);
    // Only the content is added with kCompressed. The record keeps the content's uncompressed
    // size, which PageOffsets later sums into each page's offset.
    m_sections.AddFile(folder + "/content", encoded.content, kCompressed);
    m_written.push_back(
        {std::move(id), std::move(href), linear, encoded.content.size(), encoded.pageBreaks});
}

void LitWriter::AddPage(const book::Page& page, const book::ManifestIds& ids) {
    // Recording the id keeps FinishInPieces from encoding this page a second time.
    m_added.insert(page.id);
    EncodedPage encoded = EncodePage(page, ids);
    if (page.linear) {
        Place(page.id, page.href, true, encoded);
    } else {
        m_waiting.push_back({page.id, page.href, std::move(encoded)});
    }
}

Result<Bytes> LitWriter::Finish(book::Book book) {
    auto pieces = FinishInPieces(std::move(book));
    if (!pieces) {
        return pieces.Error();
    }
    Bytes file = std::move(pieces->frame);
    std::size_t size = file.size();
    for (const auto piece : pieces->section0) {
        size += piece.size();
    }
    // Reserving the total size first means the buffer grows once while the pieces are appended.
    file.reserve(size);
    for (const auto piece : pieces->section0) {
        PutBytes(file, piece);
    }
    return file;
}

Result<LitWriter::Pieces> LitWriter::FinishInPieces(book::Book book) {
    // Added before the ids are built, so the contents page gets a manifest id like any other page.
    AddContentsPage(book);
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);

    // Linear pages first, then the others, each in spine order: the order of
    // the manifest, of section 1 and of the page break tables.
    for (const book::Page& page : book.pages) {
        if (page.linear && m_added.count(page.id) == 0) {
            Place(page.id, page.href, true, EncodePage(page, ids));
        }
    }
    for (const book::Page& page : book.pages) {
        if (!page.linear && m_added.count(page.id) == 0) {
            m_waiting.push_back({page.id, page.href, EncodePage(page, ids)});
        }
    }
    // Placed in the order they were pushed: pages handed to AddPage come before those found in the
    // loop above. All of them follow every linear page in m_written.
    for (WaitingPage& page : m_waiting) {
        Place(std::move(page.id), std::move(page.href), false, page.encoded);
        // Releases this page's token form as soon as it is placed, instead of waiting for the
        // clear below.
        page.encoded = {};
    }
    m_waiting.clear();

    std::vector<const book::Stylesheet*> stylesheets;
    for (const book::Stylesheet& sheet : book.stylesheets) {
        stylesheets.push_back(&sheet);
    }
    // All stylesheets share one media type, so their order comes from href, then id.
    SortByTypeAndHref<book::Stylesheet>(
        stylesheets, [](const book::Stylesheet&) { return kStylesheetMediaType; });
    std::vector<const book::Image*> images;
    for (const book::Image& image : book.images) {
        images.push_back(&image);
    }
    SortByTypeAndHref<book::Image>(
        images, [](const book::Image& i) { return std::string_view(i.mediaType); });

    ManifestGroups groups;
    for (const WrittenPage& page : m_written) {
        auto& group = page.linear ? groups.linear : groups.nonlinear;
        group.push_back({page.id, page.href, std::string(kPageMediaType), page.size});
    }
    for (const book::Stylesheet* sheet : stylesheets) {
        groups.stylesheets.push_back(
            {sheet->id, sheet->href, std::string(kStylesheetMediaType), sheet->css.size()});
    }
    for (const book::Image* image : images) {
        groups.images.push_back({image->id, image->href, image->mediaType, image->bytes.size()});
    }
    // offsets[i] belongs to m_written[i] because m_written holds every linear page before any
    // non-linear one, and PageOffsets walks linear, then non-linear, keeping the order of each.
    // For content sizes 100 and 50 (linear) and 30 (non-linear), the offsets are 0, 100 and 150.
    const std::vector<std::uint64_t> offsets = PageOffsets(groups);
    std::vector<PlacedPage> placed;
    for (std::size_t i = 0; i < m_written.size(); ++i) {
        // A start offset must fit the 32 bits the placed pages carry. The check runs before
        // BuildManifest writes the same offsets as u32.
        if (offsets[i] > 0xffffffffULL) {
            return Failure{"the pages of the book are larger than 4 GB"};
        }
        placed.push_back(
            {static_cast<std::uint32_t>(offsets[i]), m_written[i].linear, m_written[i].pageBreaks});
    }
    const PageBreakTables breaks = BuildPageBreakTables(placed);
    const Bytes meta =
        EncodeMetadata(book, ids, m_options.bookGuid ? *m_options.bookGuid : NewBookGuid());

    for (const book::Stylesheet* sheet : stylesheets) {
        m_sections.AddFile("/data/" + sheet->id, AsBytes(sheet->css));
    }
    for (const book::Image* image : images) {
        m_sections.AddFile("/data/" + image->id, image->bytes);
    }
    m_sections.AddFile("/manifest", BuildManifest(groups));
    m_sections.AddFile("/pb1", breaks.pb1);
    m_sections.AddFile("/pb2", breaks.pb2);
    m_sections.AddFile("/pb3", breaks.pb3);
    m_sections.AddFile("/meta", meta);
    // The sealed key is derived from the finished /meta and the DRM source, so both must be
    // complete before this call.
    const Bytes drmSource = DefaultDrmSource();
    m_sections.AddFile("/DRMStorage/DRMSource", drmSource);
    m_sections.AddFile("/DRMStorage/DRMSealed", SealBookKey(meta, drmSource));
    m_sections.AddFile("/DRMStorage/ValidationStream", AsBytes(kValidationText), kSealed);
    Bytes version;
    // Two u16 values, 8 then 1, make up the /Version entry.
    PutU16(version, 8);
    PutU16(version, 1);
    m_sections.AddFile("/Version", version);
    m_sections.AddDataSpace(DesKey{});

    // A failure from BuildDirectory is returned unchanged.
    auto directory = BuildDirectory(m_sections.Entries());
    if (!directory) {
        return directory.Error();
    }
    HeaderFields fields;
    // Without a fixed timestamp, the current time is cut to 32 bits.
    fields.timestamp =
        m_options.timestamp ? *m_options.timestamp : static_cast<std::uint32_t>(std::time(nullptr));
    // The section 0 spans point into data held by m_sections, so they stay valid only as long as
    // this writer.
    return Pieces{AssembleFrame(directory.Value(), m_sections.Entries().size(),
                                m_sections.Section0Size(), fields),
                  m_sections.Section0()};
}

Result<Bytes> WriteLit(book::Book book, const WriteOptions& options) {
    LitWriter writer(options);
    return writer.Finish(std::move(book));
}

Result<void> SaveLitFile(book::Book book, const std::string& path, const WriteOptions& options) {
    LitWriter writer(options);
    return SaveLitFile(writer, std::move(book), path);
}

Result<void> SaveLitFile(LitWriter& writer, book::Book book, const std::string& path) {
    // The book is finished before any file is created, so a failure here leaves nothing on disk.
    auto written = writer.FinishInPieces(std::move(book));
    if (!written) {
        return written.Error();
    }
    const LitWriter::Pieces& bytes = written.Value();
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X's in `temporary` in place and creates the file with mode 0600, so
    // the fchmod below sets 0644.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Failure{std::strerror(errno)};
    }
    int failure = WriteAll(fd, bytes);
    if (failure == 0 && ::fchmod(fd, 0644) != 0) {
        failure = errno;
    }
    // Errors reported by close count as well. An earlier failure is kept in preference to the
    // close's own.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // The rename replaces `path` in one step. Until then `path` keeps its old contents.
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    // Any failure after the temporary file was made removes it, and the reason reported is the
    // first errno recorded.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return Failure{std::strerror(failure)};
    }
    return {};
}

Result<void> SaveLitFileInPlace(book::Book book, const std::string& path,
                                const WriteOptions& options) {
    LitWriter writer(options);
    return SaveLitFileInPlace(writer, std::move(book), path);
}

Result<void> SaveLitFileInPlace(LitWriter& writer, book::Book book, const std::string& path) {
    // Emptied at once: whatever goes wrong below, the file holds no part of a book.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Failure{std::strerror(errno)};
    }
    auto written = writer.FinishInPieces(std::move(book));
    int failure = 0;
    // When the book could not be finished, nothing is written and failure stays 0. The book's own
    // error is returned after the close below.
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
        // A failed close may mean the written bytes did not all land, so the file is emptied by
        // name, since the descriptor is gone.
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
