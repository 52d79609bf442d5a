#pragma once

#include <functional>
#include <string>

#include "base/MessageBox.h"

namespace vellumar {

// Runs the numbered statements of a handler. Code that both a guarded and an
// unguarded handler call takes one of these, so the statements are written
// once and each handler decides what a failure means.
class IStatements {
  public:
    virtual ~IStatements() = default;
    // Runs statement `line`; returns false when it raised.
    virtual bool Step(int line, const std::function<void()>& statement) = 0;
    // Evaluates the test of statement `line`.
    virtual bool Test(int line, const std::function<bool()>& test) = 0;
};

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
class Guard final : public IStatements {
  public:
    Guard(IMessageBox& box, std::string location);

    // Runs statement `line`; returns false when it raised (after the report).
    bool Step(int line, const std::function<void()>& statement) override;

    // Evaluates the test of statement `line`; an error counts as true.
    bool Test(int line, const std::function<bool()>& test) override;

    // Line of the latest statement that raised, 0 when none did.
    int LastFailedLine() const { return m_lastFailedLine; }

  private:
    void Report(int line);

    IMessageBox& m_box;
    std::string m_location;
    int m_lastFailedLine = 0;
};

// Runs statements through another runner and remembers the first line whose
// statement or test raised, so a caller can say what stopped its work.
class FirstFailure final : public IStatements {
  public:
    explicit FirstFailure(IStatements& inner) : m_inner(inner) {}
    bool Step(int line, const std::function<void()>& statement) override;
    bool Test(int line, const std::function<bool()>& test) override;

    // 0 while nothing has failed.
    int Line() const { return m_line; }

  private:
    IStatements& m_inner;
    int m_line = 0;
};

// The statements of an unguarded handler: a statement that raises is dropped
// without a word, and a test that raises answers false.
class QuietStatements final : public IStatements {
  public:
    bool Step(int line, const std::function<void()>& statement) override;
    bool Test(int line, const std::function<bool()>& test) override;
};

}  // namespace vellumar
