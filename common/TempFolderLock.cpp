#include "common/TempFolderLock.h"

#include "common/AppError.h"
#include "common/AwayFromUi.h"
#include "common/ErrorReport.h"
#include "common/TempFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vennamor {

namespace {

constexpr std::chrono::milliseconds kRetryInterval{50};

QString CannotLock(const QString& folder, int err)
{
    return QStringLiteral("The temporary folder %1 cannot be locked: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(err)));
}

// Waits between two tries; on the UI thread timers and repaints run meanwhile, but
// no input, so the run stays modal.
void WaitBeforeTrying()
{
    RunAwayFromUi([] { std::this_thread::sleep_for(kRetryInterval); });
}

}  // namespace

TempFolderLock::TempFolderLock(const QString& procedurePath, int line, std::chrono::milliseconds patience)
{
    QString folder;
    try {
        folder = TempFolder();
    } catch (const AppError& e) {
        mProblem = e.description();  // the run's own steps report it
        return;
    }
    mFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFd < 0) {
        const int err = errno;
        mProblem = CannotLock(folder, err);
        // A missing folder is reported by the run's first step that uses it.
        if (err != ENOENT && err != ENOTDIR)
            ShowErrorReport(procedurePath, line, mProblem);
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            mProblem = CannotLock(folder, errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            mProblem = QStringLiteral("The temporary folder %1 is still in use by another copy of the "
                                      "program after %2 seconds; this run goes on without waiting "
                                      "for it.")
                           .arg(folder, QString::number(patience.count() / 1000.0));
            break;
        }
        WaitBeforeTrying();
    }
    ::close(mFd);
    mFd = -1;
    ShowErrorReport(procedurePath, line, mProblem);
}

TempFolderLock::~TempFolderLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

}  // namespace vennamor
