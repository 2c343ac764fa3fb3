#pragma once

#include <QString>
#include <QStringList>

namespace vennamor {

// A tmpfs of its own over a test's folder, for faults no permission can make for
// root: a full disk, a folder or file that cannot be written. Mounting needs root
// (CAP_SYS_ADMIN: CI runs the tests as root in a machine that allows mounts); when
// it fails, error() says what the mount command said. Unmounted on destruction.
class TmpfsMount {
public:
    TmpfsMount() = default;
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Mounts a tmpfs of `size` ("16k", "8m") over `folder`, which must exist; what
    // the folder held is hidden until the unmount.
    bool mount(const QString& folder, const QString& size);
    // Mounts a tmpfs over `folder` that has no room for a single new entry (its only
    // inode is its root): a private folder of root, in which nothing can be made.
    bool mountFull(const QString& folder);
    bool setReadOnly(bool readOnly);
    bool unmount();
    bool mounted() const { return !mFolder.isEmpty(); }
    QString error() const { return mError; }

private:
    bool mountWith(const QString& folder, const QString& options);
    bool run(const QString& program, const QStringList& args);

    QString mFolder;
    QString mError;
};

}  // namespace vennamor
