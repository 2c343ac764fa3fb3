/*
 * Gives tests a view of files, locks, errors and images from outside the code under test. The file
 * helpers keep no state between calls and open what they need afresh. WaitingChild adds a second
 * process: its constructor forks, runs the work there and returns once the child's line has
 * arrived, and kill() ends that child.
 */
#include "support/Checks.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTest>

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vennamor {

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QStringLiteral("not an AppError: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // On failure these macros record it and return from this function only; the caller runs on.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

bool CanLockExclusively(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock locks belong to the open file, so this fresh descriptor conflicts even with a lock
    // this same process holds elsewhere. Closing it drops the lock just won.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

bool HasOpenDescriptorOf(const QString& path)
{
    // The kernel names a descriptor's file by its real path: the folder's, made real
    // here too, since the file itself may be gone.
    const QFileInfo info(path);
    const QByteArray real =
        QFile::encodeName(info.dir().canonicalPath() + QLatin1Char('/') + info.fileName());
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        // readlink adds no terminator, so the length comes from n; a failed call gives an empty
        // name, which matches nothing.
        const QByteArray name(target, n > 0 ? int(n) : 0);
        if (name == real || name == real + " (deleted)")
            return true;
    }
    return false;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int InkPixels(const QImage& image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230)
                ++ink;
    return ink;
}

WaitingChild::WaitingChild(const std::function<QByteArray()>& work)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t parent = ::getpid();
    mPid = ::fork();
    if (mPid == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // checks and leaves by itself.
        if (::getppid() != parent)
            ::_exit(1);
        const QByteArray line = work() + '\n';
        (void)::write(ready[1], line.constData(), size_t(line.size()));
        // Staying alive keeps whatever the work left open or locked held until kill().
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char buffer[4096];
    ssize_t got = 0;
    // A read may bring part of the line, so it goes on until the newline, or end of file if the
    // child died.
    while (mPid > 0 && !mSaid.endsWith('\n') && (got = ::read(ready[0], buffer, sizeof buffer)) > 0)
        mSaid.append(buffer, int(got));
    ::close(ready[0]);
    mSaid.chop(mSaid.endsWith('\n') ? 1 : 0);
}

void WaitingChild::kill()
{
    if (mPid > 0) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
    // A second call then does nothing.
    mPid = -1;
}

}  // namespace vennamor
