#include "app/QtSettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "base/RuntimeError.h"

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
    if (const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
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
    QSettings settings(QString::fromStdString(m_file), QSettings::IniFormat);
    settings.beginGroup(ToQt(kSection));
    settings.setValue(ToQt(key), ToQt(text));
    settings.endGroup();
    settings.sync();
    CheckStatus(settings);
}

}  // namespace vellumar
