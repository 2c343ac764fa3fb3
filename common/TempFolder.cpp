#include "common/TempFolder.h"

#include "common/FileHelpers.h"
#include "common/ProgramEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vennamor {

namespace {

QString SystemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Empty when the entry at `native` is a private folder of this user: ours, a real
// folder (not a link to one), no access for anyone else. Otherwise why not.
QString WhyNotPrivate(const QByteArray& native)
{
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return SystemText(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is %1, not a folder").arg(FileKindOf(st.st_mode));
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("others may use it (mode %1)").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

// Makes `folder` with mode 0700 when it is missing and checks what is there.
QString MakePrivate(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return SystemText(errno);
    return WhyNotPrivate(native);
}

// The folder that mkdtemp made for this process when no other private folder could
// be had. Nobody else can have taken its name, since nobody knew it; it goes at the
// end of the process if nothing is left in it (the program's quick end skips static
// destructors, hence the shutdown hook as well).
class OwnFolder {
public:
    ~OwnFolder() { remove(); }

    void remove()
    {
        QMutexLocker lock(&mMutex);
        if (!mFolder.isEmpty())
            ::rmdir(QFile::encodeName(mFolder).constData());
        mFolder.clear();
    }

    // The folder under `base`, made on first use. Empty (with `why`) when none can
    // be made there.
    QString in(const QString& base, QString& why)
    {
        QMutexLocker lock(&mMutex);
        // Still ours and private, and under the same base (a changed TMPDIR asks for
        // a folder there).
        if (!mFolder.isEmpty() &&
            (QFileInfo(mFolder).path() != base || !WhyNotPrivate(QFile::encodeName(mFolder)).isEmpty())) {
            ::rmdir(QFile::encodeName(mFolder).constData());
            mFolder.clear();
        }
        if (mFolder.isEmpty()) {
            QByteArray name = QFile::encodeName(base + QStringLiteral("/vennamor-%1-XXXXXX").arg(::getuid()));
            if (!::mkdtemp(name.data())) {
                why = SystemText(errno);
                return QString();
            }
            mFolder = QFile::decodeName(name);
            if (!mHooked) {
                mHooked = true;
                AddShutdownHook([this] { remove(); });
            }
        }
        return mFolder;
    }

private:
    QMutex mMutex;
    QString mFolder;
    bool mHooked = false;
};

OwnFolder& ProcessFolder()
{
    static OwnFolder folder;
    return folder;
}

QString PrivateFolder()
{
    const QString base = SystemTempFolder();

    const QString usual = base + QStringLiteral("/vennamor-") + QString::number(::getuid());
    const QString usualWhy = MakePrivate(usual);
    if (usualWhy.isEmpty())
        return usual;

    // Someone else may have taken the usual name first: the session's own runtime
    // folder (per user, 0700) cannot be taken that way.
    QString runtimeWhy;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        runtimeWhy = QStringLiteral("XDG_RUNTIME_DIR is not set");
    } else {
        const QString folder = runtime + QStringLiteral("/vennamor");
        struct stat parent;
        if (::lstat(QFile::encodeName(runtime).constData(), &parent) != 0)
            runtimeWhy = QStringLiteral("%1: %2").arg(runtime, SystemText(errno));
        else if (!S_ISDIR(parent.st_mode) || parent.st_uid != ::getuid() || (parent.st_mode & 022) != 0)
            runtimeWhy = QStringLiteral("%1 is not a folder of this user's own").arg(runtime);
        else if (const QString why = MakePrivate(folder); !why.isEmpty())
            runtimeWhy = QStringLiteral("%1: %2").arg(folder, why);
        else
            return folder;
    }

    QString ownWhy;
    const QString own = ProcessFolder().in(base, ownWhy);
    if (!own.isEmpty())
        return own;

    throw NoPrivateFolderError(
        QStringLiteral("There is no private folder for the temporary files. %1 cannot be used: %2. %3. "
                       "No new folder can be made in %4: %5. Set TEMP to a folder of your own.")
            .arg(usual, usualWhy, runtimeWhy, base, ownWhy));
}

// The working folder the program started in, which a relative TEMP is taken from,
// with why it could not be had when `path` is empty.
struct StartFolder {
    QString path;
    QString why;
};

StartFolder TakeStartFolder()
{
    StartFolder start;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        start.path = QFile::decodeName(cwd);
        std::free(cwd);
    } else {
        start.why = SystemText(errno);
    }
    return start;
}

const StartFolder& StartingFolder()
{
    static const StartFolder start = TakeStartFolder();
    return start;
}

// Taken as the program is loaded, before anything it does can change the working
// folder: the temporary folder stays where TEMP named it at the start.
[[maybe_unused]] const StartFolder& kTakenAtLoad = StartingFolder();

}  // namespace

QString TempFolder()
{
    QString temp = qEnvironmentVariable("TEMP");
    if (temp.isEmpty())
        return PrivateFolder();
    if (!temp.startsWith(QLatin1Char('/'))) {
        const StartFolder& start = StartingFolder();
        if (start.path.isEmpty())
            throw AppError(
                QStringLiteral("TEMP names %1, a folder relative to the working folder the program "
                               "started in, which cannot be found: %2.")
                    .arg(temp, start.why));
        temp = start.path + QLatin1Char('/') + temp;
    }

    // The folder the user chose. Anything else there is the user's own data: it is
    // never written into or replaced by a folder.
    struct stat st;
    if (::stat(QFile::encodeName(temp).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        throw AppError(QStringLiteral("TEMP names %1, which is %2, not a folder: the temporary files "
                                      "cannot be made there, and it is left as it is.")
                           .arg(temp, FileKindOf(st.st_mode)));
    return temp;
}

QString SystemTempFolder(QString* why)
{
    const QString fallback = QStringLiteral("/tmp");
    const QString named = qEnvironmentVariable("TMPDIR");
    if (named.isEmpty())
        return fallback;
    QString reason;
    struct stat st;
    const QByteArray native = QFile::encodeName(named);
    if (!named.startsWith(QLatin1Char('/')))
        reason = QStringLiteral("it is no absolute path");
    else if (::stat(native.constData(), &st) != 0)
        reason = SystemText(errno);
    else if (!S_ISDIR(st.st_mode))
        reason = QStringLiteral("it is %1, not a folder").arg(FileKindOf(st.st_mode));
    else if (::access(native.constData(), W_OK | X_OK) != 0)
        reason = QStringLiteral("no file can be made in it: %1").arg(SystemText(errno));
    else
        return QDir::cleanPath(named);
    if (why)
        *why = reason;
    return fallback;
}

void SettleTmpDir()
{
    QString why;
    const QString folder = SystemTempFolder(&why);
    if (why.isEmpty())
        return;
    std::fprintf(stderr,
                 "Vennamor: TMPDIR names %s, which cannot be used (%s): the temporary files go to %s.\n",
                 qPrintable(qEnvironmentVariable("TMPDIR")), qPrintable(why), qPrintable(folder));
    std::fflush(stderr);
    qputenv("TMPDIR", QFile::encodeName(folder));
}

QString TempFilePath(const QString& name)
{
    // TEMP=/ (or any value ending in a slash) must not give "//name".
    const QString folder = TempFolder();
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString WhyNotOwnFile(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is %1").arg(FileKindOf(st.st_mode));
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if (st.st_nlink != 1)
        return QStringLiteral("it has other names (%1 links)").arg(st.st_nlink);
    return QString();
}

QString WhyNotToUse(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return WhyNotOwnFile(st);
}

}  // namespace vennamor
