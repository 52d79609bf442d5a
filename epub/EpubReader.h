#pragma once
// EPUB file -> the in-memory book the LIT writer takes.

#include <string>
#include <variant>

#include "book/Book.h"
#include "epub/BookArchive.h"
#include "epub/Problem.h"

namespace vellumar::epub {

std::variant<book::Book, Problem> ReadEpub(const std::string& path,
                                           const ArchiveLimits& limits = {});

}  // namespace vellumar::epub
