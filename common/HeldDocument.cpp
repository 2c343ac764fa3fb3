#include "common/HeldDocument.h"

#include "common/RunFiles.h"
#include "common/posix/SameFile.h"
#include "common/posix/SystemReason.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vennamor {

struct HeldDocument::State {
    QString path;
    posix::UniqueFd fd;  // not open while nothing is held
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

// The documents of this process, for LetGoOfGoneDocuments. Nothing outside this file
// looks them up: each has one owner.
QMutex gHeldMutex;
std::vector<HeldDocument::State*> gHolds;

// Lets go of the holds whose path no longer names the held file (the preview deletes
// the document at "< Back" and when it closes, and an office may replace it). Caller
// holds the mutex.
void DropGone()
{
    for (HeldDocument::State* held : gHolds) {
        if (held->fd.isOpen() && !posix::IsAt(QFile::encodeName(held->path), held->dev, held->ino))
            held->fd.reset();
    }
}

}  // namespace

void LetGoOfGoneDocuments()
{
    QMutexLocker lock(&gHeldMutex);
    DropGone();
}

HeldDocument::HeldDocument() = default;

HeldDocument::HeldDocument(const QString& path) : mState(std::make_unique<State>())
{
    mState->path = path;
    QMutexLocker lock(&gHeldMutex);
    gHolds.push_back(mState.get());
}

HeldDocument::~HeldDocument()
{
    if (!mState)
        return;
    QMutexLocker lock(&gHeldMutex);
    gHolds.erase(std::find(gHolds.begin(), gHolds.end(), mState.get()));
    mState->fd.reset();  // under the lock, as every change of a hold
}

HeldDocument::HeldDocument(HeldDocument&& other) noexcept = default;

HeldDocument& HeldDocument::operator=(HeldDocument&& other) noexcept
{
    if (this != &other) {
        HeldDocument gone(std::move(*this));  // lets go of what this one held
        mState = std::move(other.mState);
    }
    return *this;
}

QString HeldDocument::path() const
{
    return mState ? mState->path : QString();
}

WhyNot HeldDocument::hold()
{
    if (!mState)
        return QStringLiteral("No document was named to hold.");
    QMutexLocker lock(&gHeldMutex);
    DropGone();
    if (mState->fd.isOpen())
        return std::nullopt;  // still the same file: DropGone kept it
    const QString& path = mState->path;
    OwnFile file = OpenOwnFile(path);
    if (!file.fd.isOpen())
        return QStringLiteral("The document %1 is not used: %2.").arg(path, *file.whyNot);
    // Shared: a second hold (the same document in two windows) does not conflict;
    // only a clean-up's exclusive attempt does.
    struct stat st;
    if (::fstat(file.fd.get(), &st) != 0 || ::flock(file.fd.get(), LOCK_SH | LOCK_NB) != 0)
        return QStringLiteral("The document %1 cannot be held: %2.").arg(path, posix::SystemReason(errno));
    mState->fd = std::move(file.fd);
    mState->dev = st.st_dev;
    mState->ino = st.st_ino;
    return std::nullopt;
}

void HeldDocument::release()
{
    if (!mState)
        return;
    QMutexLocker lock(&gHeldMutex);
    mState->fd.reset();
}

bool HeldDocument::holdsAt() const
{
    struct stat st;
    if (!mState || ::lstat(QFile::encodeName(mState->path).constData(), &st) != 0)
        return false;
    QMutexLocker lock(&gHeldMutex);
    return mState->fd.isOpen() && posix::SameFile(st, mState->dev, mState->ino);
}

posix::UniqueFd HeldDocument::duplicate() const
{
    if (!mState)
        return posix::UniqueFd();
    QMutexLocker lock(&gHeldMutex);
    return posix::UniqueFd(mState->fd.isOpen() ? ::fcntl(mState->fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
}

}  // namespace vennamor
