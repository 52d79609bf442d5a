#pragma once

#include <functional>
#include <string>

#include "base/MessageBox.h"

namespace vellumar {

// The guarded-handler mechanism. A guarded handler numbers its statements
// (100, 102, ...) and runs each through its Guard. When a statement raises an
// unexpected error, the error report names the handler and the statement's
// number, and the handler goes on with the next statement. A failing test goes
// on with the first statement of the branch it guards, so Test() answers true
// after an error.
//
//   Guard g(box, Form1Location("PushButton6_Click"));
//   g.Step(100, [&] { list.Clear(); });
//   if (g.Test(104, [&] { return list.Count() == 0; })) { ... }
class Guard {
  public:
    Guard(IMessageBox& box, std::string location);

    // Runs statement `line`; returns false when it raised (after the report).
    bool Step(int line, const std::function<void()>& statement);

    // Evaluates the test of statement `line`; an error counts as true.
    bool Test(int line, const std::function<bool()>& test);

    // Line of the latest statement that raised, 0 when none did.
    int LastFailedLine() const { return m_lastFailedLine; }

  private:
    void Report(int line);

    IMessageBox& m_box;
    std::string m_location;
    int m_lastFailedLine = 0;
};

}  // namespace vellumar
