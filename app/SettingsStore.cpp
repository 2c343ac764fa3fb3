#include "app/SettingsStore.h"
#include "app/TestSeams.h"

#include "common/AppError.h"
#include "common/posix/FileKind.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <sys/stat.h>

namespace vennamor {

namespace {

struct FileMarks {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileMarks& other) const { return size == other.size && modified == other.modified; }
};

FileMarks MarksOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? FileMarks{info.size(), info.lastModified()} : FileMarks{};
}

// QSettings parses a file again only when its size or time changed, and tells of
// damage only on the read that parsed it. A damaged file is remembered by the same
// marks, so every read of it fails, not just the first.
QHash<QString, FileMarks>& DamagedFiles()
{
    static QHash<QString, FileMarks> damaged;
    return damaged;
}

}  // namespace

void SettingsStore::CheckFile(const QString& application)
{
    const QString path = FilePath(application);
    struct stat st;
    // Missing (or a dangling link) is a first start, not a fault.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw AppError(QStringLiteral("The settings file %1 is %2, not a regular file: the address is not "
                                  "read from it nor kept in it until it is removed.")
                       .arg(path, posix::FileKind(st.st_mode)));
}

QString SettingsStore::FilePath(const QString& application)
{
    // The user-scope folder as QSettings knows it (XDG_CONFIG_HOME, or whatever
    // QSettings::setPath put in place), with the ".conf" name of the native form:
    // IniFormat on its own would call the file ".ini".
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, application);
    return QFileInfo(probe.fileName()).absolutePath() + QLatin1Char('/') + application +
           QStringLiteral(".conf");
}

QString SettingsStore::Read(const QString& application, const QString& section, const QString& key,
                            const QString& defaultValue)
{
    const QString path = FilePath(application);
    CheckFile(application);

    // QSettings keeps files it has read in a cache and only looks again when size
    // or time change, so it would not notice a file that became unreadable: ask the
    // file itself.
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(
                QStringLiteral("The settings file %1 cannot be read: %2").arg(path, file.errorString()));
    }

    QHash<QString, FileMarks>& damaged = DamagedFiles();
    const FileMarks marks = MarksOf(path);
    const QString damagedText =
        QStringLiteral("The settings file %1 is damaged and cannot be read.").arg(path);
    if (damaged.contains(path) && damaged.value(path) == marks)
        throw AppError(damagedText);

    QSettings settings(path, QSettings::IniFormat);
    switch (settings.status()) {
    case QSettings::NoError:
        damaged.remove(path);
        break;
    case QSettings::AccessError:
        throw AppError(QStringLiteral("The settings file %1 cannot be read.").arg(path));
    case QSettings::FormatError:
        damaged.insert(path, marks);
        throw AppError(damagedText);
    }

    settings.beginGroup(section);
    if (!settings.contains(key))
        return defaultValue;
    const QVariant value = settings.value(key);
    // A hand-edited value with bare commas is read back as a list; keep its text
    // rather than lose it.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void SettingsStore::Write(const QString& application, const QString& section, const QString& key,
                          const QString& value)
{
    const QString path = FilePath(application);
    // QSettings would read the file before writing it, and then replace it.
    CheckFile(application);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    // A damaged file (FormatError) is still written over with what could be read
    // plus this value; only a failed write is an error.
    if (settings.status() == QSettings::AccessError) {
        // QSettings gives no reason; try the file (never creating or truncating it)
        // to find the system's own words for what is wrong.
        QString reason;
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                reason = QStringLiteral(": ") + file.errorString();
        } else if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
            reason = QStringLiteral(": its folder cannot be made");
        }
        throw AppError(QStringLiteral("The settings file %1 cannot be written%2").arg(path, reason));
    }
}

struct SettingsCacheScope::Saved {
    QHash<QString, FileMarks> damaged;
};

SettingsCacheScope::SettingsCacheScope() : mSaved(std::make_unique<Saved>())
{
    mSaved->damaged = DamagedFiles();
}

SettingsCacheScope::~SettingsCacheScope()
{
    DamagedFiles() = mSaved->damaged;
}

}  // namespace vennamor
