/*
 * Three statement runners share one interface. Guard reports a raised statement and goes on,
 * FirstFailure passes each statement to another runner and remembers the first line that raised,
 * and QuietStatements drops errors silently. Every catch takes any exception type.
 */
#include "base/Guard.h"

#include <utility>

#include "base/ErrorReport.h"
#include "base/RuntimeError.h"

namespace vellumar {

Guard::Guard(IMessageBox& box, std::string location)
    : m_box(box), m_location(std::move(location)) {}

bool Guard::Step(int line, const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (...) {
        Report(line);
        return false;
    }
}

bool Guard::Test(int line, const std::function<bool()>& test) {
    try {
        return test();
    } catch (...) {
        Report(line);
        // An error answers true so the guarded branch runs, as the handlers expect.
        return true;
    }
}

bool FirstFailure::Step(int line, const std::function<void()>& statement) {
    const bool ran = m_inner.Step(line, statement);
    // Zero means nothing has been recorded, so only the first failure is kept.
    if (!ran && m_line == 0) {
        m_line = line;
    }
    return ran;
}

bool FirstFailure::Test(int line, const std::function<bool()>& test) {
    bool evaluated = false;
    // The inner runner's answer cannot tell a raised test apart (Guard answers true,
    // QuietStatements false); the flag is set only when test() returns normally.
    const bool result = m_inner.Test(line, [&] {
        const bool value = test();
        evaluated = true;
        return value;
    });
    if (!evaluated && m_line == 0) {
        m_line = line;
    }
    return result;
}

bool QuietStatements::Step(int, const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (...) {
        return false;
    }
}

bool QuietStatements::Test(int, const std::function<bool()>& test) {
    try {
        return test();
    } catch (...) {
        return false;
    }
}

void Guard::Report(int line) {
    // The line is recorded before the box, so LastFailedLine holds even when showing fails.
    m_lastFailedLine = line;
    // Report is called only from inside a catch block, where the current exception is still active
    // to be converted.
    const RuntimeError error = CurrentExceptionAsRuntimeError();
    // The report itself must not end the handler: a box that fails to show is
    // as good as a box the user closed.
    try {
        ShowErrorReport(m_box, error, m_location, line);
    } catch (...) {
    }
}

}  // namespace vellumar
