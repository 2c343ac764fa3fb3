/*
 * Mounts and unmounts a tmpfs by running the system's mount and umount commands. mFolder is both
 * the mount point and the sign that something is mounted, so setReadOnly and unmount need a
 * successful mount first. Failures leave their text in mError, which a later success does not
 * clear.
 */
#include "support/TmpfsMount.h"

#include <QProcess>

#include <unistd.h>

namespace vennamor {

TmpfsMount::~TmpfsMount()
{
    // Lazily: an office or a file the test still holds open must not keep it.
    if (mounted())
        run(QStringLiteral("umount"), {QStringLiteral("-l"), mFolder});
}

bool TmpfsMount::mountFull(const QString& folder)
{
    return mountWith(folder, QStringLiteral("size=64k,nr_inodes=1,mode=0700"));
}

bool TmpfsMount::mount(const QString& folder, const QString& size)
{
    return mountWith(folder, QStringLiteral("size=") + size);
}

bool TmpfsMount::mountWith(const QString& folder, const QString& options)
{
    if (::geteuid() != 0) {
        mError =
            QStringLiteral("a tmpfs can only be mounted by root (the test runs as uid %1)").arg(::geteuid());
        return false;
    }
    if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       options, QStringLiteral("tmpfs"), folder}))
        return false;
    // Set only once the mount has succeeded, so that the destructor never unmounts a folder this
    // object did not mount over.
    mFolder = folder;
    return true;
}

bool TmpfsMount::setReadOnly(bool readOnly)
{
    return run(QStringLiteral("mount"),
               {QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                mFolder});
}

bool TmpfsMount::unmount()
{
    // Not lazy, unlike the destructor: a folder in use makes this fail. mFolder then stays set,
    // and the destructor tries again.
    if (!run(QStringLiteral("umount"), {mFolder}))
        return false;
    mFolder.clear();
    return true;
}

bool TmpfsMount::run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // A program that did not start has no output, so Qt's error text stands in; otherwise the
    // merged channels hold what the command printed.
    mError = QStringLiteral("%1 %2 failed: %3")
                 .arg(program, args.join(QLatin1Char(' ')),
                      p.error() == QProcess::FailedToStart ? p.errorString()
                                                           : QString::fromLocal8Bit(p.readAll()).trimmed());
    return false;
}

}  // namespace vennamor
