#pragma once
// data: URIs, the one kind of address a drawing may use besides its own
// fragments: "data:image/png;base64,iVBOR..." or percent-encoded text.

#include <string>
#include <string_view>

#include "base/Result.h"

namespace vellumar::epub {

struct DataUri {
    std::string mediaType;  // lower case, without parameters; "" when not given
    std::string bytes;
};

// Fails, saying why, when `uri` is not a data: URI or its payload does not
// decode.
Result<DataUri> ParseDataUri(std::string_view uri);

// "data:TYPE;base64,..." for the bytes.
std::string MakeDataUri(std::string_view mediaType, std::string_view bytes);

}  // namespace vellumar::epub
