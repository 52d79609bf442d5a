/*
 * Implements the scripted message box: Show records each request before answering, and Texts turns
 * the records into comparable strings.
 */
#include "tests/support/FakeMessageBox.h"

#include <regex>

namespace vellumar::test {

MessageResult FakeMessageBox::Show(const MessageRequest& request) {
    m_shown.push_back(request);
    if (!m_answers.empty()) {
        const MessageResult answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return request.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

std::vector<std::string> FakeMessageBox::Texts() const {
    std::vector<std::string> texts;
    // Matches a time such as " in 0:03." or " in 1:02:03.", which differs from run to run.
    static const std::regex time(R"( in \d+(:\d\d)+\.)");
    for (const auto& request : m_shown) {
        std::string text = std::regex_replace(request.text, time, " in T.");
        texts.push_back(request.details.empty() ? text : text + "\n" + request.details);
    }
    return texts;
}

}  // namespace vellumar::test
