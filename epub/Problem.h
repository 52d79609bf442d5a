#pragma once
// Why a book could not be read, and whether another converter may try it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumar::epub {

struct Problem {
    enum class Kind {
        Declined,     // a book with a feature we leave out, which another converter covers
        NotAnEpub,    // a file that is no EPUB at all
        Protected,    // copy protection (encryption beyond font obfuscation)
        Broken,       // damaged or inconsistent: missing files, bad XML, truncated archive
        Unsafe,       // built to harm whoever unpacks it: a zip bomb, names leaving the book
        OutOfMemory,  // needed more memory than this process may have
    };
    Kind kind = Kind::Broken;
    std::string message;  // one line, in words
};

// A piece of the book (a name, a path, an id) short enough to quote in a
// message: longer ones are cut, at a character's start, with an ellipsis.
std::string Excerpt(std::string_view text, std::size_t most = 120);

// Thrown inside the reader and turned into a Problem at its entry point.
class ProblemError final : public std::runtime_error {
  public:
    ProblemError(Problem::Kind kind, const std::string& message)
        : std::runtime_error(message), m_kind(kind) {}
    Problem problem() const { return {m_kind, what()}; }

  private:
    Problem::Kind m_kind;
};

[[noreturn]] inline void Decline(const std::string& message) {
    throw ProblemError(Problem::Kind::Declined, message);
}
[[noreturn]] inline void NotAnEpub(const std::string& message) {
    throw ProblemError(Problem::Kind::NotAnEpub, message);
}
[[noreturn]] inline void Protected(const std::string& message) {
    throw ProblemError(Problem::Kind::Protected, message);
}
[[noreturn]] inline void Broken(const std::string& message) {
    throw ProblemError(Problem::Kind::Broken, message);
}
[[noreturn]] inline void Unsafe(const std::string& message) {
    throw ProblemError(Problem::Kind::Unsafe, message);
}

}  // namespace vellumar::epub
