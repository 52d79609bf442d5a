#pragma once

#include <string>

namespace vellumar {

enum class MessageIcon { None, Warning };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No, Action };

struct MessageRequest {
    std::string text;
    // Empty means "no title of its own": the box shows the application title.
    std::string title = {};
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    // A list that may be long (one line per failed file), shown below the
    // text in an area that scrolls and can be selected and copied; the box
    // never grows past the screen for it.
    std::string details = {};
    // The caption of one more button beside OK ("Open output folder"); the
    // box answers Action when it is pressed.
    std::string action = {};
};

// Every modal message box of the program goes through this interface: the
// window shows a real box, tests script the answers and read the texts.
class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    // Shows the box and returns the button the user pressed.
    virtual MessageResult Show(const MessageRequest& request) = 0;
};

// A plain OK box without icon that uses the application title.
inline MessageResult ShowMessage(IMessageBox& box, std::string text) {
    return box.Show(MessageRequest{std::move(text), {}, MessageButtons::Ok, MessageIcon::None});
}

}  // namespace vellumar
