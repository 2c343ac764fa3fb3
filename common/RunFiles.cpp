#include "common/RunFiles.h"

#include "common/AppError.h"
#include "common/HeldDocument.h"
#include "common/RunFileNames.h"
#include "common/TempFolder.h"
#include "common/posix/OpenFolder.h"
#include "common/posix/SameFile.h"
#include "common/posix/SystemReason.h"
#include "common/posix/WriteAll.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vennamor {

namespace {

// The user's own regular file at `native`, opened for reading and described by `st`.
OwnFile OpenOwn(const QByteArray& native, struct stat& st)
{
    const auto fail = [](const QString& text, bool notOwn) {
        return OwnFile{posix::UniqueFd(), text, notOwn};
    };
    posix::UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen())
        return errno == ELOOP ? fail(QStringLiteral("it is a symbolic link"), true)
                              : fail(posix::SystemReason(errno), false);
    if (::fstat(fd.get(), &st) != 0)
        return fail(posix::SystemReason(errno), false);
    if (const WhyNot notOwn = WhyNotOwnFile(st))
        return fail(*notOwn, true);
    return OwnFile{std::move(fd), std::nullopt, false};
}

// Removes the file at `native` when it is still the one described by `st`; true
// when it went.
bool RemoveIfSame(const QByteArray& native, const struct stat& st)
{
    return posix::IsAt(native, st.st_dev, st.st_ino) && ::unlink(native.constData()) == 0;
}

// The note for the file at `path`: a file in the private folder named after the
// device and inode of the file's folder and the file's name. Empty when there is no
// private folder or the folder cannot be looked at.
QByteArray NotePath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QByteArray();
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return QByteArray();
    try {
        return QFile::encodeName(PrivateTempFolder() + QLatin1Char('/') + RunFileNames::kMadeNotePrefix +
                                 QStringLiteral("%1-%2-").arg(quint64(st.st_dev)).arg(quint64(st.st_ino)) +
                                 path.mid(slash + 1));
    } catch (const AppError&) {
        return QByteArray();
    }
}

QByteArray NoteText(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
           ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n';
}

bool IsNoted(const QByteArray& note, const struct stat& st)
{
    if (note.isEmpty())
        return false;
    const posix::UniqueFd fd(::open(note.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        return false;
    char buffer[128];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    return got > 0 && QByteArray(buffer, int(got)) == NoteText(st);
}

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Whether a run of ours made the user's own file at `path` described by `st`. In the
// private folder nobody but the program puts files: there, every one at our names is
// a run's.
bool IsRunsFile(const QString& path, const struct stat& st)
{
    return IsPrivateTempFolder(FolderOf(path)) || IsNoted(NotePath(path), st);
}

// Removes the notes of files in `folder` that are gone (the preview deletes its
// document by itself), so that notes do not pile up run after run.
void ForgetGoneFiles(const QString& folder)
{
    const QByteArray probe = NotePath(folder + QStringLiteral("/x"));
    if (probe.isEmpty())
        return;
    const qsizetype slash = probe.lastIndexOf('/');
    const QByteArray privateFolder = probe.left(slash);
    const QByteArray prefix = probe.mid(slash + 1).chopped(1);  // kMadeNotePrefix, "<dev>-<ino>-"
    const posix::UniqueListing dir = posix::OpenListing(privateFolder);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        struct stat st;
        const QByteArray file = QFile::encodeName(folder) + '/' + name.mid(prefix.size());
        if (::lstat(file.constData(), &st) != 0 && errno == ENOENT)
            ::unlinkat(::dirfd(dir.get()), name.constData(), 0);
    }
}

// The user's own files at our names that this process has already told of.
QMutex gToldMutex;
// Keyed by name and file, so that a new file with an old one's inode is told too.
QSet<QByteArray> gTold;

}  // namespace

void RecordMadeFile(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || WhyNotOwnFile(st))
        return;
    if (IsPrivateTempFolder(FolderOf(path)))
        return;  // needs no note
    const QByteArray note = NotePath(path);
    if (note.isEmpty())
        return;
    posix::UniqueFd fd(::open(note.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isOpen())
        return;
    const QByteArray text = NoteText(st);
    // A note cut short would match nothing and only keep the file; one that could not
    // be written whole is taken away again, so that no empty note is left behind.
    const bool written = posix::WriteAll(fd.get(), text.constData(), text.size()) == 0;
    fd.reset();
    if (!written)
        ::unlink(note.constData());
}

bool IsMadeFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !WhyNotOwnFile(st) &&
           IsRunsFile(path, st);
}

namespace {

// Adds the user's own file at `path`, at one of our names but made by no run of ours,
// to `notOurs` the first time this process meets it.
void TellOnce(const QString& path, QStringList& notOurs)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || WhyNotOwnFile(st))
        return;
    QMutexLocker lock(&gToldMutex);
    const QByteArray key = QFile::encodeName(path) + '\0' + NoteText(st);
    if (!gTold.contains(key)) {
        gTold.insert(key);
        notOurs << path;
    }
}

// Removes the documents in `folder` that a run of ours made and no live holder keeps,
// and tells of the user's own at their names. Returns the office lock files there, by
// name and sorted, or nothing when the folder cannot be read; `ourDocuments` gets the
// names of our documents, gone now or not.
std::optional<QStringList> RemoveLeftoverDocuments(const QString& folder, QSet<QString>& ourDocuments,
                                                   QStringList& notOurs)
{
    const QByteArray base = QFile::encodeName(folder) + '/';
    QStringList locks;
    const posix::UniqueListing dir = posix::OpenListing(QFile::encodeName(folder));
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (RunFileNames::OfficeLockPattern().match(name).hasMatch()) {
            locks << name;
            continue;
        }
        if (!RunFileNames::DocumentPattern().match(name).hasMatch())
            continue;
        const QByteArray native = base + entry->d_name;
        struct stat st;
        posix::UniqueFd fd = OpenOwn(native, st).fd;
        if (!fd.isOpen())
            continue;
        if (!IsRunsFile(QFile::decodeName(native), st)) {
            fd.reset();
            TellOnce(QFile::decodeName(native), notOurs);
            continue;
        }
        ourDocuments << name;
        // A live holder, in this process or another, keeps a shared lock on it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && RemoveIfSame(native, st))
            ::unlink(NotePath(QFile::decodeName(native)).constData());
    }
    locks.sort();
    return locks;
}

// The office's lock file of a document that is gone: its office is gone too.
void RemoveLeftoverLocks(const QString& folder, const QStringList& locks, const QSet<QString>& ourDocuments,
                         QStringList& notOurs)
{
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (const QString& name : locks) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString documentName = RunFileNames::OfficeLockPattern().match(name).captured(1);
        if (ourDocuments.contains(documentName))
            RecordMadeFile(path);
        if (!IsMadeFile(path)) {
            TellOnce(path, notOurs);
            continue;
        }
        struct stat st;
        if (::lstat((base + QFile::encodeName(documentName)).constData(), &st) == 0)
            continue;
        DeleteOwnFile(path);
    }
}

}  // namespace

QStringList RemoveLeftovers(const QString& folder)
{
    LetGoOfGoneDocuments();  // their descriptors would hold a lock on nothing
    QStringList notOurs;

    // No run is under way while the folder's lock is held: these two are leftovers.
    for (const QString& name : {RunFileNames::kTemplateCopy, RunFileNames::kSnapshot})
        DeleteOwnFile(folder + QLatin1Char('/') + name);

    // Our documents' names: the run drew each one while no lock file was at its name,
    // so a lock file there now is the office's of our document.
    QSet<QString> ourDocuments;
    const std::optional<QStringList> locks = RemoveLeftoverDocuments(folder, ourDocuments, notOurs);
    if (!locks)
        return notOurs;
    RemoveLeftoverLocks(folder, *locks, ourDocuments, notOurs);
    ForgetGoneFiles(folder);
    notOurs.sort();
    return notOurs;
}

OwnFile OpenOwnFile(const QString& path)
{
    struct stat st;
    return OpenOwn(QFile::encodeName(path), st);
}

void DeleteOwnFile(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return;
    const QByteArray native = QFile::encodeName(path);
    const QByteArray note = NotePath(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT && !note.isEmpty())
            ::unlink(note.constData());  // gone already: the note is of nothing
        return;
    }
    // A file that cannot go now (a read-only folder) keeps its note: the next run
    // still knows it for its own.
    if (!WhyNotOwnFile(st) && IsRunsFile(path, st) && ::unlink(native.constData()) == 0 && !note.isEmpty())
        ::unlink(note.constData());
}

}  // namespace vennamor
