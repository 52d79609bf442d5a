#pragma once
// How a link in a page is written in the token form: a link to an item of
// the book (book/Links.h decides where a link points) becomes that item's id
// (with its fragment), anything else is kept as written.

#include <string>
#include <string_view>

#include "book/ManifestIds.h"

namespace vellumar::lit {

// The value of an href or src attribute as the token form stores it: "\x02"
// followed by "id" or "id#fragment" when the link points into the book, "\x03"
// followed by the normalized link otherwise. baseHref is the href of the
// item the link stands in, empty for links already relative to the root.
std::string EncodeLink(std::string_view link, std::string_view baseHref,
                       const book::ManifestIds& ids);

// Decodes %XX escapes; bytes that do not form UTF-8 become U+FFFD.
std::string PercentDecode(std::string_view text);

}  // namespace vellumar::lit
