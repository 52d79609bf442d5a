#pragma once
// Finding calibre's ebook-convert for the books our converter hands on. Our
// own program has the same name and usually stands on PATH too, so it is
// skipped by identity (same file), whatever the folder is called.

#include <optional>
#include <string>
#include <string_view>

namespace vellumar::converter {

// The first executable "ebook-convert" in the ':'-separated `searchPath`,
// then /opt/calibre, that is not the file `self`.
std::optional<std::string> FindCalibreConverter(std::string_view searchPath,
                                                const std::string& self);

}  // namespace vellumar::converter
