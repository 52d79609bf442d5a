/*
 * Puts into practice the window's start-up rules that need no window. It trims the display name to
 * a title, picks the default output folder and maps a random value to a home-page number. While a
 * QuietDisplayStart lives, every Qt message goes through OnStartMessage: platform-plugin
 * ("qt.qpa") messages are held back, and a fatal one becomes one stderr line and exit status 1.
 * The handler reads file globals that the constructor fills and the destructor resets, so one
 * start-up at a time.
 */
#include "app/StartUp.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar::StartUp {

std::string ApplicationTitleFor(std::string_view displayName) {
    std::string title(displayName);
    // A do-while cuts at the last space at least once, even when the name is already short:
    // "Vellumar Book" becomes "Vellumar", while "Vellumar" has no space and stays whole.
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
    // The desktop is used only when it is non-empty and Main::IsFolder accepts it; either choice
    // gets a trailing separator.
    return paths::WithTrailingSeparator(!desktop.empty() && Main::IsFolder(desktop) ? desktop
                                                                                    : home);
}

int HomePageDraw(double random) {
    // The clamp keeps the result in 1..100: 0.5 gives 51, 1.0 or more gives 100 rather than 101,
    // and a negative value gives 1.
    const double clamped = std::clamp(random, 0.0, 0.999999);
    return static_cast<int>(std::floor(clamped * 100.0)) + 1;
}

namespace {

// The handler's state: one start-up at a time.
std::string g_program;
std::string g_displayComplaint;
QtMessageHandler g_previous = nullptr;

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt may pass a null category, which counts as none here.
    const std::string category = context.category != nullptr ? context.category : "";
    const std::string text = message.toStdString();
    if (type == QtFatalMsg) {
        // Qt's own text runs over several lines and names plug-ins; the line
        // it warned first (the display it could not reach) says more.
        const std::string why =
            !g_displayComplaint.empty() ? g_displayComplaint : text.substr(0, text.find('\n'));
        std::fprintf(stderr, "%s: cannot open the window: %s (vellumar-cli converts without one)\n",
                     g_program.c_str(), why.c_str());
        // _Exit ends the process here, so control never returns to Qt's fatal path and its abort.
        std::_Exit(1);
    }
    if (category.starts_with("qt.qpa")) {
        // Only the first platform message is kept, since the fatal text quotes it as the reason.
        if (g_displayComplaint.empty()) {
            g_displayComplaint = text;
        }
        return;
    }
    // Other messages go to the handler that was installed before, or straight to stderr when there
    // was none.
    if (g_previous != nullptr) {
        g_previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

}  // namespace

QuietDisplayStart::QuietDisplayStart(std::string program) {
    g_program = std::move(program);
    // Clearing drops a complaint left from an earlier start-up.
    g_displayComplaint.clear();
    g_previous = qInstallMessageHandler(OnStartMessage);
}

QuietDisplayStart::~QuietDisplayStart() {
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

}  // namespace vellumar::StartUp
