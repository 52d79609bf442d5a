#pragma once

#include <deque>
#include <vector>

#include "base/MessageBox.h"

namespace vellumar::test {

// Records every box the code under test shows and answers from a script;
// with an empty script, OK boxes answer Ok and Yes/No boxes answer No.
class FakeMessageBox final : public IMessageBox {
  public:
    MessageResult Show(const MessageRequest& request) override;

    void QueueAnswer(MessageResult answer) { m_answers.push_back(answer); }
    const std::vector<MessageRequest>& Shown() const { return m_shown; }
    // What each box said: its text and, after a line break, its details; the
    // time a batch took ("in 0:03.") reads "in T.", so texts compare exactly.
    std::vector<std::string> Texts() const;
    void Clear() { m_shown.clear(); }

  private:
    std::deque<MessageResult> m_answers;
    std::vector<MessageRequest> m_shown;
};

}  // namespace vellumar::test
