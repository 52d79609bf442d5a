#pragma once
// EPUB file -> the in-memory book the LIT writer takes.

#include <functional>
#include <string>
#include <variant>

#include "book/Book.h"
#include "book/ManifestIds.h"
#include "epub/BookArchive.h"
#include "epub/Problem.h"

namespace vellumar::epub {

// Takes each page as soon as it is read, with the manifest ids its links are
// to be written with: every page of the reading order, the pictures and
// stylesheets of the pages read so far, the book's other pictures and
// stylesheets that its manifest lists.
using PageSink = std::function<void(const book::Page& page, const book::ManifestIds& ids)>;

// With a sink, every page goes to it as soon as it is read, and the book's
// pages keep only their ids, hrefs and order (a page the guide names as the
// contents keeps its tree, which the writer looks into): no more than one
// page's tree is held at a time, however long the book.
std::variant<book::Book, Problem> ReadEpub(const std::string& path,
                                           const ArchiveLimits& limits = {},
                                           const PageSink& sink = {});

}  // namespace vellumar::epub
