#include "app/StartUp.h"

#include <algorithm>
#include <cmath>

#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar::StartUp {

std::string ApplicationTitleFor(std::string_view displayName) {
    std::string title(displayName);
    do {
        const std::size_t space = title.rfind(' ');
        if (space == std::string::npos) {
            break;
        }
        title.resize(space);
    } while (title.size() > 40);
    return title;
}

std::string DefaultOutputFolder(const std::string& desktop, const std::string& home) {
    return paths::WithTrailingSeparator(!desktop.empty() && Main::IsFolder(desktop) ? desktop
                                                                                    : home);
}

int HomePageDraw(double random) {
    const double clamped = std::clamp(random, 0.0, 0.999999);
    return static_cast<int>(std::floor(clamped * 100.0)) + 1;
}

}  // namespace vellumar::StartUp
