#include "StagedStore.h"

#include "Fail.h"
#include "UnoStrings.h"

#include "common/posix/WriteAll.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vennamor {

using namespace com::sun::star;
using com::sun::star::uno::Reference;

namespace {

// Writes the bytes of `staged` to exactly `target`, replacing what is there and never
// through a link, and sees every write fail: a disk that fills up on the way is an
// error, and no cut-off document is left behind for a later step to show or save.
void PutInPlace(const QString& staged, const QString& target)
{
    QFile source(staged);
    if (!source.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("The office wrote no document: %1").arg(source.errorString()));
    const QByteArray bytes = source.readAll();
    if (bytes.size() != source.size())
        Fail(QStringLiteral("The document the office wrote could not be read back whole"));
    const QByteArray native = QFile::encodeName(target);
    const QString cannotWrite = QStringLiteral("Cannot write %1").arg(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        FailWithErrno(cannotWrite, errno);
    int error = posix::WriteAll(fd, bytes.constData(), bytes.size());
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && ::close(fd) != 0)
        error = errno;
    else if (error != 0)
        ::close(fd);
    if (error != 0) {
        ::unlink(native.constData());
        FailWithErrno(cannotWrite, error);
    }
}

}  // namespace

void StoreStaged(const Reference<frame::XStorable>& storable, const uno::Sequence<beans::PropertyValue>& args,
                 const QString& officeTemp, const QString& path)
{
    QTemporaryDir staging(officeTemp + QStringLiteral("/save-XXXXXX"));
    if (!staging.isValid())
        Fail(
            QStringLiteral("Could not make a folder to save the document in: %1").arg(staging.errorString()));
    const QString staged = staging.filePath(QStringLiteral("document"));
    storable->storeToURL(FileUrl(staged), args);
    PutInPlace(staged, path);
}

}  // namespace vennamor
