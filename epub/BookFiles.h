#pragma once
// How the parts of the reader that follow references (stylesheets, drawings)
// get at the book's files without knowing where they come from.

#include <functional>
#include <optional>
#include <string>

namespace vellumar::epub {

// The bytes of a file of the book by its path from the root; nullopt when
// the book does not hold it.
using BookFileSource = std::function<std::optional<std::string>(const std::string& path)>;

}  // namespace vellumar::epub
