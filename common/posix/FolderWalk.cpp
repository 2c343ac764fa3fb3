#include "common/posix/FolderWalk.h"

#include "common/posix/Users.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vennamor::posix {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMostLinks = 40;

bool Trusted(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

WalkStop Stopped(WalkStop::Kind kind, const QString& path, int error = 0, const struct stat* st = nullptr)
{
    WalkStop stop;
    stop.kind = kind;
    stop.path = path;
    stop.error = error;
    if (st)
        stop.st = *st;
    return stop;
}

bool OthersMayWrite(const struct stat& st, GroupWrite groupWrite)
{
    if (st.st_mode & S_ISVTX)
        return false;
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && (groupWrite == GroupWrite::IsOthers || !IsOwnPrivateGroup(st.st_gid));
}

// What one name of the path leads to: the folder, open and checked; the target of a
// link; or why the walk stops there.
struct Step {
    std::variant<WalkedFolder, QString, WalkStop> result;
};

class Walk {
public:
    Walk(GroupWrite groupWrite, Reach reach) : mGroupWrite(groupWrite), mReach(reach) {}

    Step top() const
    {
        UniqueFd fd(::open("/", OpenFlags() & ~O_NOFOLLOW));
        struct stat st;
        if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0)
            return {Stopped(WalkStop::Kind::Unreachable, QStringLiteral("/"), errno)};
        return checked(std::move(fd), QStringLiteral("/"), st);
    }

    Step enter(const WalkedFolder& at, const QString& name) const
    {
        const QString path =
            at.path == QLatin1String("/") ? at.path + name : at.path + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        bool made = false;
        if (::fstatat(at.fd.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || mReach != Reach::UseMakingMissing)
                return {Stopped(WalkStop::Kind::Unreachable, path, errno)};
            // Made by another start of ours meanwhile (EEXIST) is as good: the checks
            // below judge whatever is there.
            if (::mkdirat(at.fd.get(), native.constData(), 0700) != 0 && errno != EEXIST)
                return {Stopped(WalkStop::Kind::NotMade, path, errno)};
            made = true;
            if (::fstatat(at.fd.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return {Stopped(WalkStop::Kind::Unreachable, path, errno)};
        }
        if (S_ISLNK(st.st_mode))
            return linkAt(at, native, path, st);
        if (!S_ISDIR(st.st_mode))
            return {Stopped(WalkStop::Kind::NotAFolder, path, 0, &st)};
        UniqueFd fd(::openat(at.fd.get(), native.constData(), OpenFlags()));
        if (!fd.isOpen())
            return {Stopped(WalkStop::Kind::Unreachable, path, errno)};
        if (made && ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid())
            ::fchmod(fd.get(), 0700);  // the umask may have taken more
        // What is checked is the folder now open, whatever stood at the name before.
        if (::fstat(fd.get(), &st) != 0)
            return {Stopped(WalkStop::Kind::Unreachable, path, errno)};
        return checked(std::move(fd), path, st);
    }

private:
    // Only looking needs no read permission: O_PATH is enough for every *at call.
    int OpenFlags() const
    {
        return (mReach == Reach::Look ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    }

    Step checked(UniqueFd fd, const QString& path, const struct stat& st) const
    {
        WalkStop stop = Stopped(WalkStop::Kind::OpenToOthers, path, 0, &st);
        stop.othersOwn = !Trusted(st.st_uid);
        stop.othersWrite = OthersMayWrite(st, mGroupWrite);
        if (stop.othersOwn || stop.othersWrite)
            return {stop};
        return {WalkedFolder{std::move(fd), path, st.st_uid == ::geteuid() && !(st.st_mode & 022)}};
    }

    static Step linkAt(const WalkedFolder& at, const QByteArray& native, const QString& path,
                       const struct stat& st)
    {
        if (!Trusted(st.st_uid))
            return {Stopped(WalkStop::Kind::OthersLink, path, 0, &st)};
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(at.fd.get(), native.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return {Stopped(WalkStop::Kind::UnreadableLink, path, n < 0 ? errno : 0)};
        target.truncate(int(n));
        return {QFile::decodeName(target)};
    }

    GroupWrite mGroupWrite;
    Reach mReach;
};

}  // namespace

std::variant<WalkedFolder, WalkStop> WalkToFolder(const QString& path, GroupWrite groupWrite, Reach reach)
{
    if (!path.startsWith(QLatin1Char('/')))
        return Stopped(WalkStop::Kind::NotAbsolute, path);
    const Walk walk(groupWrite, reach);
    // The folders from "/" down, each open, so that ".." goes back to the folder
    // above the one reached, never through a link's own folder.
    std::vector<WalkedFolder> chain;
    QStringList todo = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    for (Step step = walk.top();; step = walk.enter(chain.back(), todo.takeFirst())) {
        if (auto* stop = std::get_if<WalkStop>(&step.result))
            return std::move(*stop);
        if (auto* folder = std::get_if<WalkedFolder>(&step.result)) {
            chain.push_back(std::move(*folder));
        } else {
            const QString& link = std::get<QString>(step.result);
            if (++links > kMostLinks)
                return Stopped(WalkStop::Kind::TooManyLinks, path);
            if (link.startsWith(QLatin1Char('/')))
                chain.erase(chain.begin() + 1, chain.end());
            todo = link.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
        }
        while (!todo.isEmpty() &&
               (todo.first() == QLatin1String(".") || todo.first() == QLatin1String(".."))) {
            if (todo.takeFirst() == QLatin1String("..") && chain.size() > 1)
                chain.pop_back();
        }
        if (todo.isEmpty())
            return std::move(chain.back());
    }
}

}  // namespace vennamor::posix
