/*
 * Turns a walk from the root down to a folder into either an object that holds the folder's
 * descriptor or an exception that says where the walk stopped and why. Reach gets one variant back
 * from posix::WalkToFolder: a stop is worded by Refusal and thrown through Fail, a walked folder
 * is moved into the private constructor.
 */
#include "SafeFolder.h"

#include "Fail.h"
#include "FileFacts.h"

#include "common/posix/FileKind.h"
#include "common/posix/FolderWalk.h"
#include "common/posix/SystemReason.h"

#include <utility>

namespace vennamor {

namespace {

using posix::WalkStop;

// Why the folder cannot be used, said for the office's profiles.
QString Refusal(const WalkStop& stop)
{
    const QString& path = stop.path;
    // There is no default, so a kind without a case of its own would end up in the ownership
    // messages below the switch.
    switch (stop.kind) {
    case WalkStop::Kind::NotAbsolute:
        return QStringLiteral("%1 is not an absolute path").arg(path);
    case WalkStop::Kind::Unreachable:
        return QStringLiteral("The folder %1 cannot be had: %2").arg(path, posix::SystemReason(stop.error));
    case WalkStop::Kind::NotMade:
        return QStringLiteral("Could not create the office profile folder %1: %2")
            .arg(path, posix::SystemReason(stop.error));
    case WalkStop::Kind::NotAFolder:
        return QStringLiteral("%1 is %2, not a folder").arg(path, posix::FileKind(stop.st.st_mode));
    case WalkStop::Kind::OthersLink:
        return QStringLiteral("%1 is a link of %2, who could point it elsewhere")
            .arg(path, UserName(stop.st.st_uid));
    case WalkStop::Kind::UnreadableLink:
        return QStringLiteral("The link %1 cannot be read: %2")
            .arg(path, stop.error ? posix::SystemReason(stop.error) : QStringLiteral("too long"));
    case WalkStop::Kind::TooManyLinks:
        return QStringLiteral("%1 has too many links on its way").arg(path);
    case WalkStop::Kind::OpenToOthers:
        break;
    }
    // A folder that is both another user's and writable by others gets this message, which gives
    // mode and owner together; the one below is left for a stop where the owner alone is the
    // trouble.
    if (stop.othersWrite)
        return QStringLiteral("%1 is open to other users (mode %2, owner %3): they could put a folder of "
                              "their own in place of ours")
            .arg(path, posix::Octal(stop.st.st_mode), UserName(stop.st.st_uid));
    return QStringLiteral("%1 belongs to %2, who could put a folder of their own in place of ours")
        .arg(path, UserName(stop.st.st_uid));
}

}  // namespace

SafeFolder::SafeFolder(posix::UniqueFd fd, const QString& path, bool oursAlone)
    : mFd(std::move(fd)), mPath(path), mOursAlone(oursAlone)
{}

QString SafeFolder::pathOf(const QString& name) const
{
    // "/" already ends in the separator: "/" and "tmp" give "/tmp", while "/home" and "tmp" give
    // "/home/tmp".
    return mPath == QLatin1String("/") ? mPath + name : mPath + QLatin1Char('/') + name;
}

SafeFolder SafeFolder::Reach(const QString& path, bool makeMissing)
{
    // A profile lasts for many runs, and the group of a folder may get members
    // meanwhile: any group's write is others' write here.
    auto walked = posix::WalkToFolder(path, posix::GroupWrite::IsOthers,
                                      makeMissing ? posix::Reach::UseMakingMissing : posix::Reach::Use);
    // Fail has to throw here, or std::get below would meet a WalkStop and throw
    // std::bad_variant_access instead.
    if (const auto* stop = std::get_if<WalkStop>(&walked))
        Fail(Refusal(*stop));
    auto& folder = std::get<posix::WalkedFolder>(walked);
    return SafeFolder(std::move(folder.fd), folder.path, folder.oursAlone);
}

}  // namespace vennamor
