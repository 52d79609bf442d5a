#pragma once

#include <QApplication>

namespace vellumar::test {

// The one QApplication of a test program, made on first use.
inline QApplication& EnsureApplication() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace vellumar::test
