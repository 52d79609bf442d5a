/*
 * Cuts text for messages at most bytes, backing off UTF-8 continuation bytes: "héllo" with most 2
 * gives "h…".
 */
#include "epub/Problem.h"

namespace vellumar::epub {

std::string Excerpt(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return std::string(text);
    }
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return std::string(text.substr(0, cut)) + "…";
}

}  // namespace vellumar::epub
