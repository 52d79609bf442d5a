#include "settings/QtSettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "base/RuntimeError.h"
#include "base/UniqueFd.h"

namespace vellumar {

namespace {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void CheckStatus(const QSettings& settings) {
    if (settings.status() == QSettings::AccessError) {
        Raise(err::kPathFileAccess, "QtSettingsStore");
    }
}

// Qt notices that another process changed the file by its size and its
// modification time to the millisecond. Two versions of equal size written
// within one millisecond would look alike, and the later writer would save
// over the other's value from its stale copy. So writers of this program take
// turns (a lock on the file's folder) and never write within the millisecond
// of the version they replace.
class WriterTurn {
  public:
    explicit WriterTurn(const std::string& file) {
        const auto slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : file.substr(0, slash);
        m_folder.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (m_folder.Valid()) {
            while (::flock(m_folder.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        WaitPastModification(file);
    }

  private:
    static std::int64_t Milliseconds(const timespec& t) {
        return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    static void WaitPastModification(const std::string& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            return;
        }
        const std::int64_t modified = Milliseconds(st.st_mtim);
        for (int i = 0; i < 20; ++i) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            if (Milliseconds(now) > modified) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    UniqueFd m_folder;  // closing it releases the lock
};

}  // namespace

QtSettingsStore::QtSettingsStore() : QtSettingsStore(DefaultFile()) {}

QtSettingsStore::QtSettingsStore(std::string iniFile) : m_file(std::move(iniFile)) {}

std::string QtSettingsStore::DefaultFile() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, ToQt(kApplicationName));
    return settings.fileName().toStdString();
}

// Each call opens the file afresh: QSettings re-reads it when it changed on
// disk since this process last saw it, and saves under its lock file.
std::string QtSettingsStore::Read(std::string_view key, std::string_view defaultText) {
    const QString file = QString::fromStdString(m_file);
    // QSettings reads an unreadable file as an empty one; that must not pass
    // for "never written". Only a file that does not exist is.
    if (const UniqueFd probe(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
        !probe.Valid() && errno != ENOENT) {
        Raise(err::kPathFileAccess, "QtSettingsStore");
    }
    QSettings settings(file, QSettings::IniFormat);
    CheckStatus(settings);
    settings.beginGroup(ToQt(kSection));
    const QVariant value = settings.value(ToQt(key));
    if (!value.isValid()) {
        return std::string(defaultText);
    }
    // A hand-edited value with an unquoted comma reads back as a list; the
    // stored text is what the user typed.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    }
    return value.toString().toStdString();
}

void QtSettingsStore::Write(std::string_view key, std::string_view text) {
    const WriterTurn turn(m_file);
    QSettings settings(QString::fromStdString(m_file), QSettings::IniFormat);
    settings.beginGroup(ToQt(kSection));
    settings.setValue(ToQt(key), ToQt(text));
    settings.endGroup();
    settings.sync();
    CheckStatus(settings);
}

}  // namespace vellumar
