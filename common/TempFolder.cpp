#include "common/TempFolder.h"

#include "common/FileHelpers.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/RunFileNames.h"
#include "common/posix/FileKind.h"
#include "common/posix/FolderWalk.h"
#include "common/posix/OpenFolder.h"
#include "common/posix/SameFile.h"
#include "common/posix/SystemReason.h"
#include "common/posix/Users.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace vennamor {

namespace {

// Empty when `st` (links not followed) describes a private folder of this user:
// ours, a real folder (not a link to one), no access for anyone else. Otherwise why
// not.
WhyNot WhyNotPrivate(const struct stat& st)
{
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is %1, not a folder").arg(posix::FileKind(st.st_mode));
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("others may use it (mode %1)").arg(posix::Octal(st.st_mode));
    return std::nullopt;
}

// The same for the entry at `native`.
WhyNot WhyNotPrivate(const QByteArray& native)
{
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return posix::SystemReason(errno);
    return WhyNotPrivate(st);
}

QString UserName(uid_t uid)
{
    return posix::LoginName(uid).value_or(QStringLiteral("uid %1").arg(uid));
}

// Makes `folder` with mode 0700 when it is missing and checks what is there.
WhyNot MakePrivate(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return posix::SystemReason(errno);
    return WhyNotPrivate(native);
}

bool SameFolder(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && posix::SameFile(sa, sb);
}

// Holds a shared lock on the folder open at `fd` for as long as it stays open, and
// checks that it is still the one at `native`: a start-up clean-up of another copy
// that took the folder for a dead one's before the lock was there has removed it.
bool HoldAlive(int fd, const QByteArray& native)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return false;
    struct stat held;
    return ::fstat(fd, &held) == 0 && posix::IsAt(native, held.st_dev, held.st_ino);
}

// A folder made and held alive: its descriptor and path, or why none could be made.
struct HeldFolder {
    posix::UniqueFd fd;
    QString path;
    WhyNot whyNot;
};

// Makes a folder "<pattern without XXXXXX>XXXXXX" of mode 0700 and holds it alive
// (HoldAlive).
HeldFolder MakeHeldFolder(const QString& pattern)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray name = QFile::encodeName(pattern);
        if (!::mkdtemp(name.data()))
            return {posix::UniqueFd(), QString(), posix::SystemReason(errno)};
        posix::UniqueFd fd = posix::OpenFolderNoFollow(name);
        if (fd.isOpen() && HoldAlive(fd.get(), name))
            return {std::move(fd), QFile::decodeName(name), std::nullopt};
    }
    return {posix::UniqueFd(), QString(), QStringLiteral("it was taken away each time it was made")};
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
        drop();
    }

    bool is(const QString& folder)
    {
        QMutexLocker lock(&mMutex);
        return !mFolder.isEmpty() && SameFolder(mFolder, folder);
    }

    // The folder under `base`, made on first use; or why none can be made there. The
    // descriptor stays here.
    HeldFolder in(const QString& base)
    {
        QMutexLocker lock(&mMutex);
        // Still ours and private, and under the same base (a changed TMPDIR asks for
        // a folder there).
        if (!mFolder.isEmpty() &&
            (QFileInfo(mFolder).path() != base || WhyNotPrivate(QFile::encodeName(mFolder))))
            drop();
        if (mFolder.isEmpty()) {
            // Held alive, so that the start-up clean-up of another copy leaves it.
            HeldFolder made = MakeHeldFolder(base + QStringLiteral("/vennamor-%1-XXXXXX").arg(::getuid()));
            if (made.whyNot)
                return made;
            mFd = std::move(made.fd);
            mFolder = made.path;
            if (!mHooked) {
                mHooked = true;
                AddShutdownHook([this] { remove(); });
            }
        }
        return {posix::UniqueFd(), mFolder, std::nullopt};
    }

private:
    void drop()
    {
        if (!mFolder.isEmpty()) {
            // The lock and the notes of a TEMP elsewhere are of this process only.
            QDir folder(mFolder);
            for (const QString& name : folder.entryList({RunFileNames::kFolderLockPrefix + QLatin1Char('*'),
                                                         RunFileNames::kMadeNotePrefix + QLatin1Char('*')},
                                                        QDir::Files | QDir::Hidden))
                folder.remove(name);
            ::rmdir(QFile::encodeName(mFolder).constData());
        }
        mFolder.clear();
        mFd.reset();
    }

    QMutex mMutex;
    QString mFolder;
    posix::UniqueFd mFd;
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
    const WhyNot usualWhy = MakePrivate(usual);
    if (!usualWhy)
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
            runtimeWhy = QStringLiteral("%1: %2").arg(runtime, posix::SystemReason(errno));
        else if (!S_ISDIR(parent.st_mode) || parent.st_uid != ::getuid() || (parent.st_mode & 022) != 0)
            runtimeWhy = QStringLiteral("%1 is not a folder of this user's own").arg(runtime);
        else if (const WhyNot why = MakePrivate(folder))
            runtimeWhy = QStringLiteral("%1: %2").arg(folder, *why);
        else
            return folder;
    }

    const HeldFolder own = ProcessFolder().in(base);
    if (!own.whyNot)
        return own.path;

    throw NoPrivateFolderError(
        QStringLiteral("There is no private folder for the temporary files. %1 cannot be used: %2. %3. "
                       "No new folder can be made in %4: %5. Set TEMP to a folder of your own.")
            .arg(usual, *usualWhy, runtimeWhy, base, *own.whyNot));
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
        start.why = posix::SystemReason(errno);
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
                           .arg(temp, posix::FileKind(st.st_mode)));
    // The office opens the template copy by name after the run has checked it: in
    // a folder where others may replace it, what it opens could be theirs.
    if (const WhyNot why = WhyOthersMayChange(temp))
        throw AppError(QStringLiteral("TEMP names %1, which others may change: %2. Set TEMP to a folder "
                                      "of your own, or to one with the sticky bit such as /tmp.")
                           .arg(temp, *why));
    return temp;
}

WhyNot WhyOthersMayChange(const QString& folder)
{
    // The user's own private group may write: Debian's user-private groups make the
    // user's own folders so, and a TEMP the user chose is checked again at each run.
    const auto walked =
        posix::WalkToFolder(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder),
                            posix::GroupWrite::ExceptOwnGroup, posix::Reach::Look);
    const auto* stop = std::get_if<posix::WalkStop>(&walked);
    if (!stop)
        return std::nullopt;
    const QString owner = UserName(stop->st.st_uid);
    if (stop->kind == posix::WalkStop::Kind::OthersLink)
        return QStringLiteral("the link %1 belongs to %2, who may point it elsewhere").arg(stop->path, owner);
    // A folder missing or out of reach is no reason: nothing can be swapped in what
    // does not exist, and the use itself says why it fails.
    if (stop->kind != posix::WalkStop::Kind::OpenToOthers)
        return std::nullopt;
    const QString facts =
        QStringLiteral("%1 (mode %2, owner %3)").arg(stop->path, posix::Octal(stop->st.st_mode), owner);
    if (stop->othersOwn)
        return QStringLiteral("the folder %1 belongs to another user, who may change it").arg(facts);
    return QStringLiteral("the folder %1 may be written by others and has no sticky bit, so they could "
                          "replace the files in it")
        .arg(facts);
}

QString PrivateTempFolder()
{
    return PrivateFolder();
}

bool IsProcessFolder(const QString& folder)
{
    return ProcessFolder().is(folder);
}

bool IsPrivateTempFolder(const QString& folder)
{
    try {
        return SameFolder(PrivateTempFolder(), folder);
    } catch (const AppError&) {
        return false;
    }
}

RunFolder::RunFolder(const QString& prefix)
{
    QString base;
    try {
        base = PrivateTempFolder();
    } catch (const AppError& e) {
        mError = e.description();
        return;
    }
    HeldFolder made = MakeHeldFolder(base + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    mFd = std::move(made.fd);
    mPath = made.path;
    mError = made.whyNot.value_or(QString());
}

RunFolder::~RunFolder()
{
    // Removed while still locked, so that no clean-up takes it meanwhile; the lock
    // goes with the descriptor after this.
    if (mFd.isOpen())
        QDir(mPath).removeRecursively();
}

namespace {

// Removes the folders in `folder` whose names match `names` when they are this
// user's private ones and no live process holds them.
void RemoveDeadIn(const QString& folder, const QRegularExpression& names)
{
    const posix::UniqueListing dir = posix::OpenListing(QFile::encodeName(folder));
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!names.match(name).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(folder + QLatin1Char('/') + name);
        const posix::UniqueFd fd = posix::OpenFolderNoFollow(native);
        if (!fd.isOpen())
            continue;
        struct stat st;
        // Kept locked while it goes, so that no copy takes it meanwhile.
        if (::fstat(fd.get(), &st) == 0 && !WhyNotPrivate(st) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            QDir(QFile::decodeName(native)).removeRecursively();
    }
}

}  // namespace

void RemoveDeadRunFolders()
{
    // The per-process folders are removed by name in the system's folder: only where
    // nobody else can swap them meanwhile.
    const QString base = SystemTempFolder();
    if (!WhyOthersMayChange(base))
        RemoveDeadIn(base,
                     QRegularExpression(QStringLiteral("^vennamor-%1-[A-Za-z0-9]{6}$").arg(::getuid())));
    try {
        RemoveDeadIn(PrivateTempFolder(),
                     QRegularExpression(QStringLiteral("^vennamor-(pdf|print)-[A-Za-z0-9]{6}$")));
    } catch (const AppError&) {
        // no private folder: nothing of ours can be in it
    }
}

WhyNot WhyNotTmpDir()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    if (named.isEmpty())
        return std::nullopt;
    struct stat st;
    const QByteArray native = QFile::encodeName(named);
    if (!named.startsWith(QLatin1Char('/')))
        return QStringLiteral("it is no absolute path");
    if (::stat(native.constData(), &st) != 0)
        return posix::SystemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is %1, not a folder").arg(posix::FileKind(st.st_mode));
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("no file can be made in it: %1").arg(posix::SystemReason(errno));
    return std::nullopt;
}

QString SystemTempFolder()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    if (named.isEmpty() || WhyNotTmpDir())
        return QStringLiteral("/tmp");
    return QDir::cleanPath(named);
}

void SettleTmpDir()
{
    const WhyNot why = WhyNotTmpDir();
    if (!why)
        return;
    const QString folder = SystemTempFolder();
    qCWarning(CommonLog, "TMPDIR names %s, which cannot be used (%s): the temporary files go to %s.",
              qUtf8Printable(qEnvironmentVariable("TMPDIR")), qUtf8Printable(*why), qUtf8Printable(folder));
    qputenv("TMPDIR", QFile::encodeName(folder));
}

QString TempFilePath(const QString& name)
{
    // TEMP=/ (or any value ending in a slash) must not give "//name".
    const QString folder = TempFolder();
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

WhyNot WhyNotOwnFile(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is %1").arg(posix::FileKind(st.st_mode));
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    if (st.st_nlink != 1)
        return QStringLiteral("it has other names (%1 links)").arg(st.st_nlink);
    return std::nullopt;
}

WhyNot WhyNotToUse(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return WhyNotOwnFile(st);
}

}  // namespace vennamor
