/*
 * Converts booleans to and from the text kept in the settings store. A write always gives "True"
 * or "False", while a read also accepts any letter case, surrounding white space, or a number.
 */
#include "settings/SettingsStore.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "base/RuntimeError.h"

namespace vellumar {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Narrows the view from both ends rather than copying, so the result points into the caller's
// text.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string BooleanToText(bool value) {
    return value ? "True" : "False";
}

bool TextToBoolean(std::string_view text) {
    const std::string_view t = Trimmed(text);
    if (EqualsIgnoringCase(t, "True")) {
        return true;
    }
    if (EqualsIgnoringCase(t, "False")) {
        return false;
    }
    // strtod needs a terminated string, hence the copy, and it must consume all of it. For
    // example, " 2.5 " trims to "2.5" and is true, and "0" is false. "1x" stops at the x and falls
    // through to error 13, as empty text does.
    if (!t.empty()) {
        const std::string copy(t);
        char* end = nullptr;
        const double number = std::strtod(copy.c_str(), &end);
        if (end == copy.c_str() + copy.size()) {
            return number != 0.0;
        }
    }
    Raise(err::kTypeMismatch);
}

}  // namespace vellumar
