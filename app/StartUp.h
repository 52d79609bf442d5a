#pragma once

#include <string>
#include <string_view>

// The window's start-up rules that need no window: the application title, the
// default output folder, the home-page draw, and a failed start of the display.
namespace vellumar::StartUp {

// The title of every box that names none: the display name cut at its last
// space until it is at most 40 characters long. A name without a space is the
// title itself.
std::string ApplicationTitleFor(std::string_view displayName);

// The default output folder: `desktop` followed by "/", or `home` when the
// desktop has no folder of its own (empty, or no existing folder).
std::string DefaultOutputFolder(const std::string& desktop, const std::string& home);

// The draw of the home page: a number from 1 to 100 made from a value in
// [0, 1); the page opens on kHomePageDraw.
int HomePageDraw(double random);
inline constexpr int kHomePageDraw = 7;

// While it lives, Qt's complaints about the display are held back, and a
// failure that would abort the program (no display reachable, no platform
// plugin) becomes one line on stderr, "PROGRAM: cannot open the window: WHY",
// and exit status 1 instead of a core dump. Made around QApplication's start.
class QuietDisplayStart final {
  public:
    explicit QuietDisplayStart(std::string program);
    ~QuietDisplayStart();
    QuietDisplayStart(const QuietDisplayStart&) = delete;
    QuietDisplayStart& operator=(const QuietDisplayStart&) = delete;
};

}  // namespace vellumar::StartUp
