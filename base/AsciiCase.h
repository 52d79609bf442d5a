#pragma once
// Letter case of ASCII only, for names the formats define in ASCII (tags,
// media types, file extensions, URI schemes): the same whatever the locale,
// and other bytes left as they are.

#include <string>
#include <string_view>

namespace vellumar::ascii {

std::string Lowered(std::string_view text);

// Whether `text` starts or ends with `affix`, ASCII case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view affix);
bool EndsWithNoCase(std::string_view text, std::string_view affix);

// Less than, equal to or greater than 0 as `a` sorts before, with or after
// `b`, ASCII case ignored; bytes compare unsigned, as std::string's do.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace vellumar::ascii
