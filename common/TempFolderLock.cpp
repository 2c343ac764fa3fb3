#include "common/TempFolderLock.h"

#include "common/AppError.h"
#include "common/AwayFromUi.h"
#include "common/ErrorReport.h"
#include "common/RunFileNames.h"
#include "common/TempFolder.h"
#include "common/WhyNot.h"
#include "common/posix/SystemReason.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vennamor {

namespace {

constexpr std::chrono::milliseconds kRetryInterval{50};

QString CannotLock(const QString& folder, int err)
{
    return QStringLiteral("The temporary folder %1 cannot be locked: %2")
        .arg(folder, posix::SystemReason(err));
}

// Tries `fd`'s lock until it is had or `patience` has passed; why not, when not.
// It tries once at once, which is all an uncontended lock needs; the retries wait as
// one wait away from the UI thread, where timers and repaints run meanwhile but no
// input, so the run stays modal.
WhyNot TakeLock(int fd, const QString& folder, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto tryOnce = [fd, &folder]() -> std::optional<WhyNot> {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return WhyNot();
        if (errno != EWOULDBLOCK && errno != EINTR)
            return WhyNot(CannotLock(folder, errno));
        return std::nullopt;  // held by another: try again
    };
    if (const std::optional<WhyNot> first = tryOnce())
        return *first;
    return AwayFromUi([&]() -> WhyNot {
        for (;;) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return QStringLiteral("The temporary folder %1 is still in use by another copy of the "
                                      "program after %2 seconds; this run goes on without waiting "
                                      "for it.")
                    .arg(folder, QString::number(std::chrono::duration<double>(patience).count()));
            }
            std::this_thread::sleep_for(kRetryInterval);
            if (const std::optional<WhyNot> next = tryOnce())
                return *next;
        }
    });
}

}  // namespace

QString TempFolderLock::LockFileFor(const QString& folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        throw AppError(CannotLock(folder, errno));
    return PrivateTempFolder() + QLatin1Char('/') + RunFileNames::kFolderLockPrefix +
           QStringLiteral("%1-%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

TempFolderLock::TempFolderLock(const QString& procedurePath, int line, std::chrono::milliseconds patience)
{
    QString folder;
    QString lockFile;
    try {
        folder = TempFolder();
    } catch (const AppError& e) {
        mProblem = e.description();  // the run's own steps report it
        return;
    }
    // This process's own folder: no other copy can know it.
    if (IsProcessFolder(folder)) {
        mFd = posix::UniqueFd(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!mFd.isOpen())
            mProblem = CannotLock(folder, errno);
        return;
    }
    try {
        lockFile = IsPrivateTempFolder(folder) ? folder : LockFileFor(folder);
    } catch (const NoPrivateFolderError& e) {
        mProblem = e.description();
        ShowErrorReport(procedurePath, line, mProblem);
        return;
    } catch (const AppError& e) {
        mProblem = e.description();  // a missing folder: the run's first step that uses it says so
        return;
    }
    // The private folder itself can be opened by nobody else; any other is locked by
    // a file in the private folder.
    mFd = posix::UniqueFd(
        lockFile == folder ? ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : ::open(QFile::encodeName(lockFile).constData(),
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mFd.isOpen()) {
        mProblem = CannotLock(folder, errno);
        ShowErrorReport(procedurePath, line, mProblem);
        return;
    }

    const WhyNot notLocked = TakeLock(mFd.get(), folder, patience);
    if (!notLocked)
        return;
    mProblem = *notLocked;
    mFd.reset();
    ShowErrorReport(procedurePath, line, mProblem);
}

TempFolderLock::~TempFolderLock() = default;

}  // namespace vennamor
