#include "cli/TerminalText.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>

#include "base/Utf8.h"

namespace vellumar::cli::terminal {

namespace {

constexpr std::size_t kDefaultWidth = 80;

// wcwidth answers from the character tables of the current locale, and a
// program started with LANG=C has none beyond ASCII. Every UTF-8 locale shares
// one table, so the measure always asks the built-in C.UTF-8 one, whatever the
// user's locale: the widths then do not depend on how the program was started.
class Utf8Locale final {
  public:
    Utf8Locale() : m_locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
    ~Utf8Locale() {
        if (m_locale != nullptr) {
            ::freelocale(m_locale);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    // The columns of code point `c`: -1 for a control character.
    int Width(char32_t c) const {
        if (m_locale == nullptr) {
            return c < 0x20 || c == 0x7F ? -1 : 1;
        }
        const locale_t previous = ::uselocale(m_locale);
        const int width = ::wcwidth(wchar_t(c));
        ::uselocale(previous);
        return width;
    }

  private:
    locale_t m_locale;
};

const Utf8Locale& Locale() {
    static const Utf8Locale locale;
    return locale;
}

// One character as shown: its bytes (or "?") and its columns.
struct Shown {
    std::string_view bytes;
    std::size_t columns;
    std::size_t length;
};

Shown ShowAt(std::string_view text, std::size_t at) {
    const utf8::Character character = utf8::DecodeAt(text, at);
    if (!character.valid) {
        return {"?", 1, character.length};
    }
    const int width = Locale().Width(character.code);
    if (width < 0) {
        return {"?", 1, character.length};
    }
    return {text.substr(at, character.length), std::size_t(width), character.length};
}

}  // namespace

std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Shown shown = ShowAt(text, i);
        columns += shown.columns;
        i += shown.length;
    }
    return columns;
}

std::string Fit(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Shown shown = ShowAt(text, i);
        if (columns + shown.columns > width) {
            break;
        }
        out += shown.bytes;
        columns += shown.columns;
        i += shown.length;
    }
    return out;
}

bool CanRedraw(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    return ::isatty(::fileno(stream)) == 1 && term != nullptr && *term != '\0' &&
           std::string_view(term) != "dumb";
}

std::size_t Width(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

}  // namespace vellumar::cli::terminal
