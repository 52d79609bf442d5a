/*
 * Turns a book's result into the short word the front ends show, and tells from a converter's
 * printed output which converter worked on the book.
 */
#include "convert/BookResult.h"

namespace vellumar {

std::string_view StatusWord(const BookResult& result) {
    switch (result.status) {
        case BookStatus::Waiting:
            return "waiting";
        case BookStatus::Converting:
            return "converting";
        case BookStatus::Converted:
            return result.converter == BookConverter::Calibre ? "converted by calibre"
                                                              : "converted";
        case BookStatus::Failed:
            return "failed";
        case BookStatus::Stopped:
            return "stopped";
    }
    // Reached only for a status outside the enum's values; the word is then empty.
    return {};
}

BookConverter ConverterOf(std::string_view converterOutput) {
    // The hand-off text anywhere in the output means calibre; output without it, empty output
    // included, counts as ours.
    return converterOutput.find(kHandOffText) == std::string_view::npos ? BookConverter::Ours
                                                                        : BookConverter::Calibre;
}

}  // namespace vellumar
