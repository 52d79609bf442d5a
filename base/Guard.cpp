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
        return true;
    }
}

void Guard::Report(int line) {
    m_lastFailedLine = line;
    const RuntimeError error = CurrentExceptionAsRuntimeError();
    // The report itself must not end the handler: a box that fails to show is
    // as good as a box the user closed.
    try {
        ShowErrorReport(m_box, error, m_location, line);
    } catch (...) {
    }
}

}  // namespace vellumar
