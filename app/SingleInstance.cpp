/*
 * Passes paths between processes over a local socket. HandOff sends this process's paths to a
 * process already listening, and Listen makes this process the listener. The socket lies in a
 * folder only this user may enter, and its name carries the display. A message is the paths'
 * bytes, each ended by a zero byte. The receiver splits it once the sender closes its side and
 * passes the non-empty paths to Listen's callback.
 */
#include "app/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLocalSocket>
#include <cstdlib>

#include "convert/TempFolder.h"

namespace vellumar {

namespace {

constexpr int kWaitMs = 2000;
// A hand-off is a list of paths, not a book: anything longer is refused.
constexpr qint64 kLargestHandOff = qint64{16} * 1024 * 1024;

// True when `folder` is a folder of this user's that nobody else may enter.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR; 077 masks the
    // group and other permission bits.
    return !folder.empty() && folder.front() == '/' && ::lstat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The display's name as part of a file name.
std::string DisplayName() {
    std::string name = QGuiApplication::platformName().toStdString();
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            name += std::string("-") + value;
            break;
        }
    }
    // Anything other than a letter, digit, dot or hyphen becomes an underscore, so "xcb-:0"
    // becomes "xcb-_0".
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    return name;
}

}  // namespace

std::string InstanceSocketPath() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
        folder = runtime;
    }
    // An unset runtime folder leaves an empty string, which also fails this test.
    if (!IsPrivateFolder(folder)) {
        // Without a runtime folder: a private folder in the user's cache.
        folder = TempFolder::CacheHome() + "/vellumar-instance";
        ::mkdir(TempFolder::CacheHome().c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
    }
    // mkdir failing on an existing folder does no harm, since this test decides. An empty path
    // makes both HandOff and Listen return false.
    if (!IsPrivateFolder(folder)) {
        return {};
    }
    return folder + "/vellumar-" + DisplayName() + ".socket";
}

SingleInstance::SingleInstance(std::string socketPath) : m_socketPath(std::move(socketPath)) {
    // UserAccessOption lets only the same user connect.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] { Accept(); });
}

bool SingleInstance::HandOff(const std::vector<std::string>& paths) {
    if (m_socketPath.empty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath));
    if (!socket.waitForConnected(kWaitMs)) {
        return false;
    }
    QByteArray message;
    for (const std::string& path : paths) {
        // Paths go as raw bytes, so names that are not valid UTF-8 arrive as they were.
        message.append(path.data(), qsizetype(path.size()));
        message.append('\0');
    }
    socket.write(message);
    // A failed wait counts only while bytes remain unwritten.
    if (!socket.waitForBytesWritten(kWaitMs) && socket.bytesToWrite() > 0) {
        return false;
    }
    // Closing the connection tells the receiver that the message is complete.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWaitMs);
    }
    return true;
}

bool SingleInstance::Listen(std::function<void(const std::vector<std::string>&)> onPaths) {
    if (m_socketPath.empty()) {
        return false;
    }
    m_onPaths = std::move(onPaths);
    const QString name = QString::fromStdString(m_socketPath);
    if (m_server.listen(name)) {
        return true;
    }
    // A socket nobody answers on is what a window that was killed left.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kWaitMs)) {
        return false;  // another window listens
    }
    // This is reached only when nobody answered within two seconds; listening is tried once more
    // after the old file goes.
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            // A refused message is dropped whole, without calling the callback.
            if (socket->property("refused").toBool()) {
                return;
            }
            const QByteArray message = socket->readAll();
            std::vector<std::string> paths;
            // Empty pieces, such as the one after the last zero byte, are skipped.
            for (const QByteArray& path : message.split('\0')) {
                if (!path.isEmpty()) {
                    paths.push_back(path.toStdString());
                }
            }
            if (m_onPaths) {
                m_onPaths(paths);
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [socket] {
            // bytesAvailable counts everything buffered so far, so an oversized message is aborted
            // as soon as it passes the limit.
            if (socket->bytesAvailable() > kLargestHandOff) {
                socket->setProperty("refused", true);
                socket->abort();
            }
        });
    }
}

}  // namespace vellumar
