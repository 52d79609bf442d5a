#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Which converter converts a book, as ebook-convert takes it (--engine or the
// environment) and vellumar-cli passes it on. The converter's help and the
// command line's help are written from this one list, so they cannot drift.
namespace vellumar::converter {

struct EngineChoice {
    std::string_view name;
    std::string_view meaning;  // one line of help text
};

inline constexpr std::array<EngineChoice, 3> kEngines{{
    {"auto", "ours; calibre's for the books ours declines"},
    {"native", "ours only; a declined book fails with the reason"},
    {"calibre", "calibre's for every book"},
}};

inline constexpr std::string_view kDefaultEngine = "auto";

// The variable the engine is read from when no --engine is given.
inline constexpr const char* kEngineVariable = "VELLUMAR_ENGINE";

// What our converter declines and, with the auto engine, hands to calibre.
inline constexpr std::string_view kDeclinedBooks =
    "image formats other than PNG, JPEG, GIF, WebP and SVG, reading orders that "
    "hold more than XHTML pages, output other than LIT, calibre's own options; and "
    "damaged or copy-protected books and files that are not EPUB, which calibre "
    "tries and says why not. Hostile books go to no one";

// `text` broken at spaces into lines of at most `width` characters, each
// starting with `indent`.
inline std::string WrapWords(std::string_view text, std::string_view indent, std::size_t width) {
    std::string lines;
    std::string line(indent);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view word = text.substr(start, end - start);
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            lines += line + "\n";
            line = indent;
        }
        line += std::string(line.size() > indent.size() ? " " : "") + std::string(word);
        start = end + 1;
    }
    return lines + line + "\n";
}

inline bool IsEngineName(std::string_view text) {
    for (const EngineChoice& engine : kEngines) {
        if (engine.name == text) {
            return true;
        }
    }
    return false;
}

// "auto, native or calibre".
inline std::string EngineNames() {
    std::string names;
    for (std::size_t i = 0; i < kEngines.size(); ++i) {
        names += std::string(i == 0                     ? ""
                             : i + 1 == kEngines.size() ? " or "
                                                        : ", ") +
                 std::string(kEngines[i].name);
    }
    return names;
}

// One line per engine: the name in a column of `width`, then its meaning.
inline std::string EngineLines(std::string_view indent, std::size_t width) {
    std::string lines;
    for (const EngineChoice& engine : kEngines) {
        std::string name(engine.name);
        name.resize(std::max(width, name.size() + 1), ' ');
        lines += std::string(indent) + name + std::string(engine.meaning) + "\n";
    }
    return lines;
}

}  // namespace vellumar::converter
