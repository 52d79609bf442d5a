#pragma once

#include <cstddef>
#include <span>

namespace vellumar {

// The converter archive that is part of the program file (resource 101): a ZIP
// archive with an executable "ebook-convert" at its top level. The bytes live
// in the program's read-only data; the span points at them, nothing is copied.
std::span<const std::byte> LoadResource101();

}  // namespace vellumar
