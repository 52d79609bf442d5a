#include "tests/support/FakeMessageBox.h"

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
    for (const auto& request : m_shown) {
        texts.push_back(request.text);
    }
    return texts;
}

}  // namespace vellumar::test
