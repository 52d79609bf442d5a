#pragma once
// EPUB file -> the in-memory book the LIT writer takes.

#include <string>
#include <variant>

#include "epub/BookArchive.h"
#include "epub/Problem.h"
#include "lit/Book.h"

namespace vellumar::epub {

std::variant<lit::Book, Problem> ReadEpub(const std::string& path,
                                          const ArchiveLimits& limits = {});

}  // namespace vellumar::epub
