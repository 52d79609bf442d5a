#pragma once

#include <string>

namespace vellumar {

// The application title: the title of every message box and input box that
// names no title of its own. Form_Load sets it; the boxes read it when shown.
class ApplicationTitle final {
  public:
    explicit ApplicationTitle(std::string text) : m_text(std::move(text)) {}
    const std::string& Text() const { return m_text; }
    void Set(std::string text) { m_text = std::move(text); }
    // `title`, or the application title when `title` is empty.
    std::string Or(const std::string& title) const { return title.empty() ? m_text : title; }

  private:
    std::string m_text;
};

}  // namespace vellumar
