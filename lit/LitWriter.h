#pragma once
// Book -> LIT file. The file has the entries, sections, transforms and
// sealing readers of LIT expect: pages in token form LZX-compressed in
// section 1, everything else in section 0, /meta sealed with the zero book key.
// Output depends only on the book, apart from the book guid in /meta and the
// header's timestamp, which WriteOptions can fix.

#include <cstdint>
#include <optional>
#include <string>

#include "book/Book.h"
#include "lit/Bytes.h"

namespace vellumar::lit {

struct WriteOptions {
    unsigned threads = 0;                    // LZX workers; 0 uses every core
    std::optional<std::uint32_t> timestamp;  // seconds since 1970; now when unset
    std::optional<std::string> bookGuid;     // "{...}"; a fresh one when unset
};

// The book is taken by value, as the writer adds its contents page to it: a
// caller done with its book moves it in rather than have it copied.
Result<Bytes> WriteLit(book::Book book, const WriteOptions& options = {});

// Writes to a temporary name beside `path` and renames it into place, so
// `path` never holds a partial file. A failure to write says why (the
// system's reason) without repeating `path`, which the caller names.
Result<void> SaveLitFile(book::Book book, const std::string& path,
                         const WriteOptions& options = {});

// Writes into the existing file `path` itself: for a caller that made it as a
// private temporary name and puts it in place on its own. On failure the file
// is left empty; the reason does not repeat `path` either.
Result<void> SaveLitFileInPlace(book::Book book, const std::string& path,
                                const WriteOptions& options = {});

}  // namespace vellumar::lit
