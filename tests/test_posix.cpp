// The POSIX helpers that the program and the office module share: the walk over the
// folders above a path, and the write that takes every byte.
#include "common/posix/FolderWalk.h"
#include "common/posix/Users.h"
#include "common/posix/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vennamor::posix;

// Checks WalkToFolder and WriteAll against real folders, links, pipes and devices. For the walk, a
// table row lists the entries that Make builds below a fresh temporary folder, and Outcome turns
// what the walk returns into one line of text to compare with the row's expected words. For the
// write, a patterned megabyte goes to the row's target, and the returned error number is compared,
// then, where success is expected, the bytes that arrived. The two enums are declared as metatypes
// so that they can be table columns and be read back with QFETCH.
Q_DECLARE_METATYPE(GroupWrite)
Q_DECLARE_METATYPE(Reach)

namespace {

constexpr uid_t kNobody = 65534;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
QString KindName(WalkStop::Kind kind)
{
    switch (kind) {
    case WalkStop::Kind::NotAbsolute:
        return QStringLiteral("NotAbsolute");
    case WalkStop::Kind::Unreachable:
        return QStringLiteral("Unreachable");
    case WalkStop::Kind::NotMade:
        return QStringLiteral("NotMade");
    case WalkStop::Kind::NotAFolder:
        return QStringLiteral("NotAFolder");
    case WalkStop::Kind::OthersLink:
        return QStringLiteral("OthersLink");
    case WalkStop::Kind::UnreadableLink:
        return QStringLiteral("UnreadableLink");
    case WalkStop::Kind::TooManyLinks:
        return QStringLiteral("TooManyLinks");
    case WalkStop::Kind::OpenToOthers:
        return QStringLiteral("OpenToOthers");
    }
    return QStringLiteral("?");
}

// One line of a layout, made under `root`: "name mode [nobody]" for a folder,
// "name -> target [nobody]" for a link, "name file" for a regular file.
bool Make(const QString& root, const QString& line)
{
    // Split at single spaces, so names and targets cannot contain one, and a line needs at least
    // two words.
    const QStringList parts = line.split(' ');
    const QByteArray path = QFile::encodeName(root + '/' + parts[0]);
    const bool nobody = parts.last() == QLatin1String("nobody");
    bool made = false;
    if (parts[1] == QLatin1String("->")) {
        // The target is stored as written, not joined to the root: "private/ln -> ../open"
        // resolves from the folder private and so leads to open below the root.
        made = ::symlink(QFile::encodeName(parts[2]).constData(), path.constData()) == 0;
    } else if (parts[1] == QLatin1String("file")) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        made = fd >= 0 && ::close(fd) == 0;
    } else {
        // The umask cuts the mode given to mkdir, so chmod sets the exact one, read as octal.
        // Under a umask of 022, mkdir alone would turn 0777 into 0755, and the folder would no
        // longer be open to others.
        made = ::mkdir(path.constData(), 0700) == 0 &&
               ::chmod(path.constData(), mode_t(parts[1].toUInt(nullptr, 8))) == 0;
    }
    // lchown hands over a link itself; chown would follow it and give away its target.
    return made && (!nobody || ::lchown(path.constData(), kNobody, kNobody) == 0);
}

// What the walk gives, in words: "reached <path below root> [ours alone]", or the
// kind of its stop, the entry below the root it names, and for a folder open to
// others whether it is another user's ("own") and whether others may write it.
QString Outcome(const QString& root, const std::variant<WalkedFolder, WalkStop>& walked)
{
    // Cuts the root and its slash, so root/a/b becomes a/b. A path outside the root, or a relative
    // one, comes back whole.
    const auto below = [&](const QString& path) {
        return path.startsWith(root + '/') ? path.mid(root.size() + 1) : path;
    };
    if (const auto* folder = std::get_if<WalkedFolder>(&walked)) {
        QString text = QStringLiteral("reached ") + below(folder->path);
        if (folder->oursAlone)
            text += QStringLiteral(" ours alone");
        return text;
    }
    const WalkStop& stop = std::get<WalkStop>(walked);
    QString text = KindName(stop.kind) + ' ' + below(stop.path);
    if (stop.othersOwn)
        text += QStringLiteral(" own");
    if (stop.othersWrite)
        text += QStringLiteral(" write");
    // Only these two kinds print their error number, by its symbolic name, such as ENOENT, which
    // does not change with the locale as a message would.
    if (stop.kind == WalkStop::Kind::Unreachable || stop.kind == WalkStop::Kind::NotMade)
        text += ' ' + QString::fromLatin1(strerrorname_np(stop.error));
    return text;
}

}  // namespace

// Qt Test fills the table of a slot from the slot of the same name ending in _data. The umask and
// the SIGPIPE handler belong to the whole process, so a test that changes one puts it back for
// those after it.
class TestPosix : public QObject {
    Q_OBJECT

private slots:
    void walkStopsWhereSomeoneElseCouldSwapAFolder_data()
    {
        QTest::addColumn<QStringList>("layout");  // made in this order under the test's root
        QTest::addColumn<QString>("path");        // walked to, below the root ("/..." as it stands)
        QTest::addColumn<GroupWrite>("groupWrite");
        QTest::addColumn<Reach>("reach");
        QTest::addColumn<QString>("outcome");  // see Outcome

        const GroupWrite any = GroupWrite::IsOthers;
        const GroupWrite ownGroupOk = GroupWrite::ExceptOwnGroup;
        QTest::newRow("a private chain")
            << QStringList{"a 0700", "a/b 0755"} << "a/b" << any << Reach::Use << "reached a/b ours alone";
        // The stop names open, not open/in: the target is private, but whoever can write its
        // parent could put another folder in its place.
        QTest::newRow("a folder open to all, looked at")
            << QStringList{"open 0777", "open/in 0700"} << "open/in" << ownGroupOk << Reach::Look
            << "OpenToOthers open write";
        // In a sticky folder others cannot rename or remove an entry they do not own, so mine
        // stays in place although everyone may write its parent.
        QTest::newRow("a sticky folder, mine below")
            << QStringList{"sticky 1777", "sticky/mine 0700"} << "sticky/mine" << any << Reach::Use
            << "reached sticky/mine ours alone";
        QTest::newRow("the sticky folder itself is not ours alone")
            << QStringList{"sticky 1777"} << "sticky" << any << Reach::Use << "reached sticky";
        // The user's own private group: write for the user alone, or not, as asked.
        QTest::newRow("the group may write, counted as others")
            << QStringList{"group 0770", "group/in 0700"} << "group/in" << any << Reach::Use
            << "OpenToOthers group write";
        // The words "own group" in this tag are what the test looks for when it decides whether to
        // skip; renaming the row would lose that check.
        QTest::newRow("own group may write, the user's own")
            << QStringList{"group 0770", "group/in 0700"} << "group/in" << ownGroupOk << Reach::Look
            << "reached group/in ours alone";
        // Links: followed to the real folder, which is what is checked and named.
        QTest::newRow("my link to a private folder")
            << QStringList{"real 0700", "real/in 0700", "ln -> real/in"} << "ln" << any << Reach::Use
            << "reached real/in ours alone";
        // The walk stops at the link's target before it comes to x, which the layout does not
        // make.
        QTest::newRow("my link to a folder open to all")
            << QStringList{"open 0777", "private 0700", "private/ln -> ../open"} << "private/ln/x"
            << ownGroupOk << Reach::Look << "OpenToOthers open write";
        // Step by step: x/ln is a/b/c, the first .. gives a/b, the second a, and then b gives a/b.
        // Shortening the text first would give b directly below the root, which does not exist.
        QTest::newRow(".. after a link leaves the link's target")
            << QStringList{"a 0700", "a/b 0700", "a/b/c 0700", "x 0700", "x/ln -> ../a/b/c"} << "x/ln/../../b"
            << any << Reach::Use << "reached a/b ours alone";
        QTest::newRow("links in a loop")
            << QStringList{"l1 -> l2", "l2 -> l1"} << "l1" << any << Reach::Look << "TooManyLinks l1";
        // What cannot be reached.
        QTest::newRow("a file on the way")
            << QStringList{"f file"} << "f/in" << any << Reach::UseMakingMissing << "NotAFolder f";
        // The first missing folder is named, not the whole path asked for.
        QTest::newRow("missing, looked at") << QStringList{"a 0700"} << "a/new/deeper" << ownGroupOk
                                            << Reach::Look << "Unreachable a/new ENOENT";
        QTest::newRow("missing, made") << QStringList{"a 0700"} << "a/new/deeper" << any
                                       << Reach::UseMakingMissing << "reached a/new/deeper ours alone";
        QTest::newRow("a relative path")
            << QStringList{} << "relative" << any << Reach::Look << "NotAbsolute relative";
        // Another user's folder, sticky or not, and another user's link.
        QTest::newRow("nobody's folder") << QStringList{"theirs 0755 nobody", "theirs/in 0700"} << "theirs/in"
                                         << ownGroupOk << Reach::Look << "OpenToOthers theirs own";
        // The sticky bit does not bind the folder's owner, who can still replace any entry in it.
        // The outcome therefore says "own" but not "write".
        QTest::newRow("nobody's sticky folder open to all")
            << QStringList{"theirs 1777 nobody", "theirs/in 0700"} << "theirs/in" << any << Reach::Use
            << "OpenToOthers theirs own";
        QTest::newRow("nobody's link in a sticky folder")
            << QStringList{"real 0700", "sticky 1777", "sticky/ln -> ../real nobody"} << "sticky/ln"
            << ownGroupOk << Reach::Look << "OthersLink sticky/ln";
    }

    void walkStopsWhereSomeoneElseCouldSwapAFolder()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, path);
        QFETCH(GroupWrite, groupWrite);
        QFETCH(Reach, reach);
        QFETCH(QString, outcome);
        // Without root, lchown to another user fails, and Make would report a broken layout
        // instead of a result of the walk.
        if (layout.join(' ').contains(QLatin1String("nobody")) && ::geteuid() != 0)
            QSKIP("handing a folder or a link to the user nobody needs root");
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("own group")) &&
            !IsOwnPrivateGroup(::getgid()))
            QSKIP("the user's primary group is not a group of the user's own");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The temporary folder may itself lie behind a link. The walk names real folders, so
        // Outcome can cut the root only if the root is a real path too.
        const QString root = QDir(dir.path()).canonicalPath();
        for (const QString& line : std::as_const(layout))
            QVERIFY2(Make(root, line), qPrintable(line));
        const QString walked = path.startsWith(QLatin1String("rel")) ? path : root + '/' + path;
        QCOMPARE(Outcome(root, WalkToFolder(walked, groupWrite, reach)), outcome);
    }

    // A folder the walk makes is the user's alone whatever the umask took from it,
    // and only missing folders are made: nothing at all when it only looks.
    void madeFoldersAreTheUsersAloneWhateverTheUmask()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QDir(dir.path()).canonicalPath();
        // This umask also takes the user's own write bit: 0700 becomes 0500, in which an ordinary
        // user could not make deeper. It is put back before the comparisons, because a failed one
        // returns at once.
        const mode_t old = ::umask(0277);
        const auto walked = WalkToFolder(root + "/new/deeper", GroupWrite::IsOthers, Reach::UseMakingMissing);
        ::umask(old);
        QCOMPARE(Outcome(root, walked), QStringLiteral("reached new/deeper ours alone"));
        for (const QString& made : {root + "/new", root + "/new/deeper"}) {
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(made).constData(), &st), 0);
            // The mask drops the file type but keeps the setuid, setgid and sticky bits, so an
            // extra one of these fails the test too.
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        }
        QCOMPARE(Outcome(root, WalkToFolder(root + "/other/deeper", GroupWrite::IsOthers, Reach::Use)),
                 QStringLiteral("Unreachable other ENOENT"));
        QVERIFY(!QFileInfo::exists(root + "/other"));
    }

    void writeAllWritesEveryByteOrSaysWhy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("error");  // 0: every byte arrives
        QTest::newRow("a full device") << "/dev/full" << ENOSPC;
        QTest::newRow("a pipe whose reader went") << "closed pipe" << EPIPE;
        QTest::newRow("a pipe that holds less than is written, read meanwhile") << "pipe" << 0;
        QTest::newRow("a file, at an offset") << "file at 3" << 0;
    }

    void writeAllWritesEveryByteOrSaysWhy()
    {
        QFETCH(QString, target);
        QFETCH(int, error);
        // More than a pipe holds (64 KiB), so that one write cannot take it all.
        QByteArray bytes(1 << 20, '\0');
        // With i * 7 alone the pattern would repeat every 256 bytes. The second term shifts it:
        // byte 4096 is 16, not 0 like byte 0, so a chunk lost or written twice shows up.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        // By default SIGPIPE would end the process at the write to the closed pipe, before EPIPE
        // could be returned.
        const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
        if (target == "/dev/full") {
            const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(WriteAll(fd, bytes.constData(), bytes.size()), error);
            ::close(fd);
        } else if (target.endsWith("pipe")) {
            int fds[2];
            QCOMPARE(::pipe(fds), 0);
            QByteArray got;
            std::thread reader;
            if (target == "closed pipe") {
                ::close(fds[0]);
            } else {
                // The reader must run during the write: the pipe fills long before the megabyte is
                // through, and WriteAll would then wait forever.
                reader = std::thread([&] {
                    char chunk[4096];
                    ssize_t n;
                    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
                        got.append(chunk, n);
                    ::close(fds[0]);
                });
            }
            // The result is kept and compared only after the join, since a failed comparison
            // returns at once, and destroying a thread that is still joinable ends the program.
            const int result = WriteAll(fds[1], bytes.constData(), bytes.size());
            ::close(fds[1]);
            // The write end has to be closed by now: the reader's loop ends when read returns 0,
            // which needs that close. After the join, got can be read without a lock.
            if (reader.joinable())
                reader.join();
            QCOMPARE(result, error);
            if (error == 0)
                QVERIFY(got == bytes);
        } else {
            QTemporaryDir dir;
            const QString path = dir.filePath("file");
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "abcdef", 6), ssize_t(6));
            // Starting at offset 3, the write covers "def" and goes on past the old end, leaving
            // "abc" and then the whole pattern.
            QCOMPARE(WriteAll(fd, bytes.constData(), bytes.size(), 3), error);
            // By offset: the descriptor's position stays where it was.
            QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(6));
            ::close(fd);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Equality also checks the length: 3 + 1048576 = 1048579 bytes.
            QVERIFY(file.readAll() == "abc" + bytes);
        }
        std::signal(SIGPIPE, oldPipe);
    }
};

QTEST_GUILESS_MAIN(TestPosix)
#include "test_posix.moc"
