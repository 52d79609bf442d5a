#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vellumar {

// Where one book of a batch stands. Every front end shows the same: the
// window's rows and closing report, the command line's lines and its JSON.
enum class BookStatus { Waiting, Converting, Converted, Failed, Stopped };

// The converter that worked on a book: ours, or calibre's, to which ours
// hands the books it declines. None until a converter has run for it.
enum class BookConverter { None, Ours, Calibre };

struct BookResult {
    std::string source;
    // The result's path; "" when none could be named.
    std::string output = {};
    BookStatus status = BookStatus::Waiting;
    BookConverter converter = BookConverter::None;
    // Why it failed or was stopped (the run's reason, the converter's last
    // line); "" otherwise.
    std::string reason = {};
    // From its converter's start to its end.
    std::chrono::steady_clock::duration time = {};
};

// The short word for a result: "waiting", "converting", "converted",
// "converted by calibre", "failed" or "stopped".
std::string_view StatusWord(const BookResult& result);

// What our converter prints on handing a book to calibre.
inline constexpr std::string_view kHandOffText = "handing the book to calibre";

// The converter that worked on a book, judged by what was printed: ours names
// the hand-off to calibre before calibre starts.
BookConverter ConverterOf(std::string_view converterOutput);

}  // namespace vellumar
