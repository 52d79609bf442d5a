#pragma once

#include <QLocalServer>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace vellumar {

// One window per user and display. The first start listens on a local socket
// in a folder only its user can enter; a later start of the same user on the
// same display hands its paths over that socket and ends, and the first
// window adds them as if dropped. Another user's window is never reached:
// the socket stands in a private folder of the user's and is the user's alone.
class SingleInstance final : public QObject {
  public:
    // `socketPath` names the socket (InstanceSocketPath()).
    explicit SingleInstance(std::string socketPath);

    // Hands `paths` (any bytes but NUL) to the window that listens; true when
    // it took them.
    bool HandOff(const std::vector<std::string>& paths);

    // Listens for later starts; `onPaths` gets each one's paths (maybe none:
    // the window is then only brought to the front). A socket left by a
    // window that is gone is replaced. False when it cannot listen.
    bool Listen(std::function<void(const std::vector<std::string>&)> onPaths);

  private:
    void Accept();

    std::string m_socketPath;
    QLocalServer m_server;
    std::function<void(const std::vector<std::string>&)> m_onPaths;
};

// Where the window of this user and display listens: "vellumar-DISPLAY.socket"
// in $XDG_RUNTIME_DIR when that is a folder of the user's that nobody else may
// enter, else in a private "vellumar-instance" folder in the user's cache
// folder. "" when neither can be had.
std::string InstanceSocketPath();

}  // namespace vellumar
