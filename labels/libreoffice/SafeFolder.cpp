#include "SafeFolder.h"

#include "Fail.h"
#include "FileFacts.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vennamor {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMostLinks = 40;

bool Trusted(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

// Refuses a folder that someone else could use to swap what lies below it: one of
// another user (who may always rename in it), or one that others may write without
// the sticky bit.
void CheckFolder(const QString& path, const struct stat& st)
{
    if ((st.st_mode & 022) && !(st.st_mode & S_ISVTX)) {
        Fail(QStringLiteral("%1 is open to other users (mode %2, owner %3): they could put a folder of "
                            "their own in place of ours")
                 .arg(path, Octal(st.st_mode), UserName(st.st_uid)));
    }
    if (!Trusted(st.st_uid)) {
        Fail(QStringLiteral("%1 belongs to %2, who could put a folder of their own in place of ours")
                 .arg(path, UserName(st.st_uid)));
    }
}

}  // namespace

struct SafeFolder::Step {
    std::optional<SafeFolder> folder;
    QString link;  // the target, when a link stood at the name
};

SafeFolder::SafeFolder(int fd, const QString& path, bool oursAlone)
    : mFd(fd), mPath(path), mOursAlone(oursAlone)
{}

SafeFolder::SafeFolder(SafeFolder&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mPath(std::move(other.mPath)), mOursAlone(other.mOursAlone)
{}

SafeFolder& SafeFolder::operator=(SafeFolder&& other) noexcept
{
    if (this != &other) {
        if (mFd >= 0)
            ::close(mFd);
        mFd = std::exchange(other.mFd, -1);
        mPath = std::move(other.mPath);
        mOursAlone = other.mOursAlone;
    }
    return *this;
}

SafeFolder::~SafeFolder()
{
    if (mFd >= 0)
        ::close(mFd);
}

QString SafeFolder::pathOf(const QString& name) const
{
    return mPath == QLatin1String("/") ? mPath + name : mPath + QLatin1Char('/') + name;
}

SafeFolder SafeFolder::Top()
{
    SafeFolder top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), QStringLiteral("/"), false);
    struct stat st;
    if (top.mFd < 0 || ::fstat(top.mFd, &st) != 0) {
        Fail(QStringLiteral("The folder / cannot be had: %1").arg(ErrnoText(errno)));
    }
    CheckFolder(top.mPath, st);
    top.mOursAlone = st.st_uid == ::geteuid() && !(st.st_mode & 022);
    return top;
}

SafeFolder::Step SafeFolder::enter(const QString& name, bool makeMissing) const
{
    const QString path = pathOf(name);
    const QByteArray native = QFile::encodeName(name);
    struct stat st;
    bool made = false;
    if (::fstatat(mFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !makeMissing) {
            Fail(QStringLiteral("The folder %1 cannot be had: %2").arg(path, ErrnoText(errno)));
        }
        // Made by another start of ours meanwhile (EEXIST) is as good: the checks
        // below judge whatever is there.
        if (::mkdirat(mFd, native.constData(), 0700) != 0 && errno != EEXIST) {
            Fail(QStringLiteral("Could not create the office profile folder %1: %2")
                     .arg(path, ErrnoText(errno)));
        }
        made = true;
        if (::fstatat(mFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(QStringLiteral("The folder %1 cannot be had: %2").arg(path, ErrnoText(errno)));
        }
    }
    if (S_ISLNK(st.st_mode)) {
        if (!Trusted(st.st_uid)) {
            Fail(QStringLiteral("%1 is a link of %2, who could point it elsewhere")
                     .arg(path, UserName(st.st_uid)));
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n =
            ::readlinkat(mFd, native.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n <= 0 || n >= target.size()) {
            Fail(QStringLiteral("The link %1 cannot be read: %2")
                     .arg(path, n < 0 ? ErrnoText(errno) : QStringLiteral("too long")));
        }
        target.truncate(int(n));
        return Step{std::nullopt, QFile::decodeName(target)};
    }
    if (!S_ISDIR(st.st_mode)) {
        Fail(QStringLiteral("%1 is %2, not a folder").arg(path, KindOf(st.st_mode)));
    }
    const int fd = ::openat(mFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Fail(QStringLiteral("The folder %1 cannot be had: %2").arg(path, ErrnoText(errno)));
    }
    SafeFolder folder(fd, path, false);
    if (made && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        ::fchmod(fd, 0700);  // the umask may have taken more
    }
    // What is checked is the folder now open, whatever stood at the name before.
    if (::fstat(fd, &st) != 0) {
        Fail(QStringLiteral("The folder %1 cannot be had: %2").arg(path, ErrnoText(errno)));
    }
    CheckFolder(path, st);
    folder.mOursAlone = st.st_uid == ::geteuid() && !(st.st_mode & 022);
    return Step{std::move(folder), QString()};
}

SafeFolder SafeFolder::Reach(const QString& path, bool makeMissing)
{
    if (!path.startsWith(QLatin1Char('/'))) {
        Fail(QStringLiteral("%1 is not an absolute path").arg(path));
    }
    // The folders from "/" down, each open, so that ".." goes back to the folder
    // above the one reached, never through a link's own folder.
    std::vector<SafeFolder> chain;
    chain.push_back(Top());
    QStringList todo = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString name = todo.takeFirst();
        if (name == QLatin1String(".")) {
            continue;
        }
        if (name == QLatin1String("..")) {
            if (chain.size() > 1) {
                chain.pop_back();
            }
            continue;
        }
        Step step = chain.back().enter(name, makeMissing);
        if (step.folder) {
            chain.push_back(std::move(*step.folder));
            continue;
        }
        if (++links > kMostLinks) {
            Fail(QStringLiteral("%1 has too many links on its way").arg(path));
        }
        if (step.link.startsWith(QLatin1Char('/'))) {
            chain.erase(chain.begin() + 1, chain.end());
        }
        todo = step.link.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
    }
    return std::move(chain.back());
}

}  // namespace vennamor
