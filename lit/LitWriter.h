#pragma once
// Book -> LIT file. The file has the entries, sections, transforms and
// sealing readers of LIT expect: pages in token form LZX-compressed in
// section 1, everything else in section 0, /meta sealed with the zero book key.
// Output depends only on the book, apart from the book guid in /meta and the
// header's timestamp, which WriteOptions can fix.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "book/Book.h"
#include "book/ManifestIds.h"
#include "lit/Bytes.h"
#include "lit/Sections.h"
#include "lit/markup/PageEncoder.h"

namespace vellumar::lit {

struct WriteOptions {
    unsigned threads = 0;  // 1 keeps LZX on the caller's thread; otherwise it runs beside it
    std::optional<std::uint32_t> timestamp;  // seconds since 1970; now when unset
    std::optional<std::string> bookGuid;     // "{...}"; a fresh one when unset
};

// A LIT file made while its book is still being read: each page handed over
// is put into token form at once and, when it is read in order, compressed
// into the file, so that the caller can free its tree before reading the
// next; memory holds one page's tree and the compressed pages, not the book.
// Pages read out of order (notes, answers) wait in token form for Finish,
// as the file keeps them after the others.
class LitWriter final {
  public:
    explicit LitWriter(const WriteOptions& options = {});

    // `ids`: the manifest ids the page's links are written with, known
    // before the rest of the book is (see Finish).
    void AddPage(const book::Page& page, const book::ManifestIds& ids);

    // The file, with the rest of the book: its pages in spine order, where a
    // page given to AddPage (found by id) only needs its id, href and whether
    // it is read in order; the others are encoded here. The book is taken by
    // value, as the writer adds its contents page to it. Links of pages
    // given to AddPage to an item that is missing here point at nothing.
    Result<Bytes> Finish(book::Book book);

    // The file as it is written out: its frame (headers and directory), then
    // section 0 in pieces that stay valid as long as the writer. Most of a
    // file is its compressed pages, which this leaves where they are rather
    // than copying them into one buffer as Finish does.
    struct Pieces {
        Bytes frame;
        std::vector<std::span<const std::uint8_t>> section0;
    };
    Result<Pieces> FinishInPieces(book::Book book);

  private:
    struct WrittenPage {
        std::string id;
        std::string href;
        bool linear = true;
        std::uint64_t size = 0;
        std::vector<PageBreak> pageBreaks;
    };

    struct WaitingPage {
        std::string id;
        std::string href;
        EncodedPage encoded;
    };

    // Stores the page's entries, its content in section 1 after the pages
    // placed before it.
    void Place(std::string id, std::string href, bool linear, const EncodedPage& encoded);

    WriteOptions m_options;
    SectionsBuilder m_sections;
    std::vector<WrittenPage> m_written;  // in the order of their content in section 1
    std::vector<WaitingPage> m_waiting;  // not read in order, in spine order
    std::set<std::string> m_added;       // ids of the pages handed over
};

// The book is taken by value, as the writer adds its contents page to it: a
// caller done with its book moves it in rather than have it copied.
Result<Bytes> WriteLit(book::Book book, const WriteOptions& options = {});

// Writes to a temporary name beside `path` and renames it into place, so
// `path` never holds a partial file. A failure to write says why (the
// system's reason) without repeating `path`, which the caller names.
Result<void> SaveLitFile(book::Book book, const std::string& path,
                         const WriteOptions& options = {});
// The same, finishing a writer that took the pages as they were read.
Result<void> SaveLitFile(LitWriter& writer, book::Book book, const std::string& path);

// Writes into the existing file `path` itself: for a caller that made it as a
// private temporary name and puts it in place on its own. On failure the file
// is left empty; the reason does not repeat `path` either.
Result<void> SaveLitFileInPlace(book::Book book, const std::string& path,
                                const WriteOptions& options = {});
Result<void> SaveLitFileInPlace(LitWriter& writer, book::Book book, const std::string& path);

}  // namespace vellumar::lit
