#include "epub/TextCase.h"

// ICU, which libxml2 loads anyway, rather than Qt: the converter starts once
// per book, and linking Qt Core costs each start several milliseconds.
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vellumar::epub {
namespace {

// Full case mapping in the root locale (so "ß" becomes "SS"); text that is
// not valid UTF-8 is given back unchanged.
std::string MapCase(std::string_view utf8, bool upper) {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &status);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    const auto length = static_cast<std::int32_t>(utf8.size());
    auto mapInto = [&](std::string& out) {
        const auto capacity = static_cast<std::int32_t>(out.size());
        return upper
                   ? ucasemap_utf8ToUpper(map, out.data(), capacity, utf8.data(), length, &status)
                   : ucasemap_utf8ToLower(map, out.data(), capacity, utf8.data(), length, &status);
    };
    // Most text keeps its length; the rare growth is asked for again.
    std::string out(utf8.size() + 16, '\0');
    std::int32_t written = mapInto(out);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(written));
        written = mapInto(out);
    }
    ucasemap_close(map);
    if (U_FAILURE(status)) {
        return std::string(utf8);
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Calls `visit(c, bytes)` for each character of `utf8` in order: the code
// point (negative for a byte that is not part of valid UTF-8) and its bytes.
template <typename Visit>
void ForEachCharacter(std::string_view utf8, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        visit(c, utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

bool IsWordCharacter(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || c == u'\'' || c == 0x2019;
}

// The first letter of each word in title case; `afterLetter` carries whether
// the text before ended inside a word.
std::string Capitalize(std::string_view utf8, bool& afterLetter) {
    std::string out;
    out.reserve(utf8.size() + 4);
    ForEachCharacter(utf8, [&](UChar32 c, std::string_view character) {
        if (c < 0) {
            out.append(character);
            afterLetter = false;
            return;
        }
        const bool letter = IsWordCharacter(c);
        if (letter && !afterLetter && u_islower(c)) {
            c = u_totitle(c);
        }
        afterLetter = letter;
        std::uint8_t encoded[U8_MAX_LENGTH];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(encoded, n, c);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    });
    return out;
}

// Whether the character at `c` is set small under `caps`; white space
// (which stays with the run around it) is neither small nor large.
enum class CharacterSize { Small, Large, Space };
CharacterSize SizeOf(UChar32 c, SmallCaps caps) {
    if (c >= 0 && u_isUWhiteSpace(c)) {
        return CharacterSize::Space;
    }
    if (c < 0) {
        return CharacterSize::Large;
    }
    const bool small =
        caps == SmallCaps::AllLetters ? u_isalpha(c) != 0 : u_toupper(c) != c || u_islower(c);
    return small ? CharacterSize::Small : CharacterSize::Large;
}

}  // namespace

std::vector<CaseRun> SmallCapitalRuns(std::string_view utf8, SmallCaps caps) {
    std::vector<CaseRun> runs;
    std::string pendingSpace;  // white space not yet given to a run
    auto add = [&](bool small, std::string_view text) {
        if (!pendingSpace.empty()) {
            // Space inside a run of one size stays in it; between a small
            // run and what follows it is set large.
            if (!runs.empty() && (runs.back().small == small || !runs.back().small)) {
                runs.back().text += pendingSpace;
            } else {
                runs.push_back({pendingSpace, false});
            }
            pendingSpace.clear();
        }
        if (runs.empty() || runs.back().small != small) {
            runs.push_back({{}, small});
        }
        runs.back().text += text;
    };
    ForEachCharacter(utf8, [&](UChar32 c, std::string_view character) {
        const CharacterSize size = caps == SmallCaps::None ? CharacterSize::Large : SizeOf(c, caps);
        if (size == CharacterSize::Space) {
            pendingSpace += character;
        } else {
            add(size == CharacterSize::Small, character);
        }
    });
    if (!pendingSpace.empty()) {
        add(false, {});
    }
    for (CaseRun& run : runs) {
        if (run.small) {
            run.text = MapCase(run.text, true);
        }
    }
    return runs;
}

std::string Transformed(std::string_view utf8, TextTransform transform, bool& afterLetter) {
    switch (transform) {
        case TextTransform::Uppercase:
            return MapCase(utf8, true);
        case TextTransform::Lowercase:
            return MapCase(utf8, false);
        case TextTransform::Capitalize:
            return Capitalize(utf8, afterLetter);
        case TextTransform::None:
            break;
    }
    return std::string(utf8);
}

}  // namespace vellumar::epub
