#pragma once

#include <QByteArray>
#include <sys/stat.h>

namespace vennamor::posix {

// True when `a` is the file of device `dev` and inode `ino`, whatever its names.
inline bool SameFile(const struct stat& a, dev_t dev, ino_t ino)
{
    return a.st_dev == dev && a.st_ino == ino;
}

// True when `a` and `b` describe one file.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return SameFile(a, b.st_dev, b.st_ino);
}

// True when the entry at `native`, a link not followed, is the file of device `dev`
// and inode `ino` now: what was opened or held is still what the name gives.
inline bool IsAt(const QByteArray& native, dev_t dev, ino_t ino)
{
    struct stat now;
    return ::lstat(native.constData(), &now) == 0 && SameFile(now, dev, ino);
}

}  // namespace vennamor::posix
