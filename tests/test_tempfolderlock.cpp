// The lock on the temporary folder that keeps two copies' runs apart: real flock locks
// held by a second process or a second descriptor.
#include "common/TempFolderLock.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

const QString kPath = QStringLiteral("Form1.PushButton6_Click");

constexpr uid_t kNobody = 65534;

// The lock file of the temporary folder `folder`.
QString LockOf(const QString& folder)
{
    return TempFolderLock::LockFileFor(folder);
}

// Opens a folder or file to lock, making a missing lock file.
int OpenToLock(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    return ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Holds a lock on a folder or file, as another copy of the program (or another user,
// as `uid`) would, until released.
class Holder {
public:
    enum class Kind { Process, Descriptor };

    Holder(Kind kind, const QString& path, uid_t uid = ::getuid()) : mKind(kind)
    {
        const QByteArray native = QFile::encodeName(path);
        if (kind == Kind::Descriptor) {
            // Locks belong to the open file, so a second one of this process competes too.
            mFd = OpenToLock(native);
            if (mFd >= 0 && ::flock(mFd, LOCK_EX) != 0)
                release();
            return;
        }
        mChild = std::make_unique<WaitingChild>([native, uid] {
            const bool becameUser = uid == ::getuid() || (::setgroups(0, nullptr) == 0 &&
                                                          ::setgid(kNobody) == 0 && ::setuid(uid) == 0);
            const int fd = becameUser ? OpenToLock(native) : -1;
            return QByteArray(fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? "1" : "0");
        });
        if (mChild->said() != "1")
            release();
    }
    ~Holder() { release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holds() const { return mKind == Kind::Descriptor ? mFd >= 0 : mChild && mChild->running(); }

    // The other copy ends (killed, as a crash would) or closes its descriptor.
    void release()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        if (mChild)
            mChild->kill();
    }

private:
    Kind mKind;
    int mFd = -1;
    std::unique_ptr<WaitingChild> mChild;
};

// Whether another process could take the lock now: util-linux's flock, not waiting.
bool OtherProcessCanLock(const QString& folder)
{
    return QProcess::execute(QStringLiteral("flock"),
                             {QStringLiteral("-n"), folder, QStringLiteral("true")}) == 0;
}

}  // namespace

}  // namespace vennamor
Q_DECLARE_METATYPE(vennamor::Holder::Kind)
namespace vennamor {

class TestTempFolderLock : public QObject {
    Q_OBJECT

private slots:
    void freeFolderIsLockedUntilTheEnd();
    void heldFolderIsWaitedFor_data();
    void heldFolderIsWaitedFor();
    void givingUpIsReportedAndTheRunGoesOn();
    void unusableFolderIsLeftToTheRun_data();
    void unusableFolderIsLeftToTheRun();
    void onlyOurCopiesCanHoldIt_data();
    void onlyOurCopiesCanHoldIt();
};

void TestTempFolderLock::freeFolderIsLockedUntilTheEnd()
{
    TestEnvironment env;
    FakeDialogs dialogs;
    QVERIFY(OtherProcessCanLock(LockOf(env.tempFolder())));
    {
        const TempFolderLock lock(kPath, 106);
        QVERIFY(lock.held());
        QCOMPARE(lock.problem(), QString());
        QVERIFY(!OtherProcessCanLock(LockOf(env.tempFolder())));
    }
    QVERIFY(OtherProcessCanLock(LockOf(env.tempFolder())));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestTempFolderLock::heldFolderIsWaitedFor_data()
{
    QTest::addColumn<Holder::Kind>("kind");
    QTest::newRow("another process ends") << Holder::Kind::Process;
    QTest::newRow("another descriptor is closed") << Holder::Kind::Descriptor;
}

void TestTempFolderLock::heldFolderIsWaitedFor()
{
    QFETCH(Holder::Kind, kind);
    TestEnvironment env;
    FakeDialogs dialogs;
    Holder other(kind, LockOf(env.tempFolder()));
    QVERIFY(other.holds());
    QVERIFY(!OtherProcessCanLock(LockOf(env.tempFolder())));

    // The release comes from a timer, which fires only while the waiting lock lets
    // events run.
    bool released = false;
    QTimer::singleShot(300, [&] {
        other.release();
        released = true;
    });
    const TempFolderLock lock(kPath, 106);
    QVERIFY(released);
    QVERIFY(lock.held());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(!OtherProcessCanLock(LockOf(env.tempFolder())));
}

void TestTempFolderLock::givingUpIsReportedAndTheRunGoesOn()
{
    TestEnvironment env;
    FakeDialogs dialogs;
    Holder other(Holder::Kind::Process, LockOf(env.tempFolder()));
    QVERIFY(other.holds());

    const TempFolderLock lock(kPath, 106, std::chrono::milliseconds(300));
    QVERIFY(!lock.held());
    QVERIFY2(lock.problem().contains(env.tempFolder()), qPrintable(lock.problem()));
    QVERIFY2(lock.problem().contains(QStringLiteral("after 0.3 seconds")), qPrintable(lock.problem()));
    QCOMPARE(dialogs.reportedLines(), QStringList{kPath + QStringLiteral(":106")});
    QVERIFY(dialogs.shown.first().text.startsWith(lock.problem() + QStringLiteral("\r\n")));

    // Unlocked means unlocked: when the other copy ends, nobody holds the folder.
    other.release();
    QVERIFY(OtherProcessCanLock(LockOf(env.tempFolder())));
}

void TestTempFolderLock::unusableFolderIsLeftToTheRun_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("TEMP names no folder") << "missing";
    QTest::newRow("no private folder can be had") << "none";
}

void TestTempFolderLock::unusableFolderIsLeftToTheRun()
{
    QFETCH(QString, fault);
    TestEnvironment env;
    FakeDialogs dialogs;
    TmpfsMount mount;
    if (fault == QLatin1String("missing")) {
        env.setEnv("TEMP", QFile::encodeName(env.root() + QStringLiteral("/no/such/folder")));
    } else {
        // The system's temporary folder is full and the session has no runtime
        // folder: neither the usual private folder nor a fallback can be made. (An
        // unusable TMPDIR would give way to /tmp.)
        if (::geteuid() != 0)
            QSKIP("a full temporary folder needs root to mount");
        env.unsetEnv("TEMP");
        env.unsetEnv("XDG_RUNTIME_DIR");
        const QString full = env.root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(full));
        QVERIFY2(mount.mountFull(full), qPrintable(mount.error()));
        env.setEnv("TMPDIR", QFile::encodeName(full));
    }
    const TempFolderLock lock(kPath, 106);
    QVERIFY(!lock.held());
    QVERIFY(!lock.problem().isEmpty());
    // The run's own steps report what is wrong with the folder; one box is enough.
    QVERIFY(dialogs.shown.isEmpty());
}

void TestTempFolderLock::onlyOurCopiesCanHoldIt_data()
{
    QTest::addColumn<bool>("asNobody");  // the holder is another user
    QTest::addColumn<QString>("what");   // what it holds
    QTest::addColumn<bool>("held");      // our run gets the lock at once
    QTest::newRow("another user holds the shared folder itself") << true << "folder" << true;
    QTest::newRow("a process holds the shared folder itself") << false << "folder" << true;
    QTest::newRow("our copy holds its lock, named through a link") << false << "lock via link" << false;
    QTest::newRow("our copy holds another folder's lock") << false << "other lock" << true;
}

// A shared TEMP's lock is one only this user's copies can take: whoever locks the
// folder itself (any user can) does not hold up a press, while our copy that locked
// the same folder, by whatever name, does.
void TestTempFolderLock::onlyOurCopiesCanHoldIt()
{
    QFETCH(bool, asNobody);
    QFETCH(QString, what);
    QFETCH(bool, held);
    if (asNobody && ::geteuid() != 0)
        QSKIP("another user's lock needs root to take");
    TestEnvironment env;
    FakeDialogs dialogs;
    // A sticky folder that all may write, which the other user can reach.
    QCOMPARE(::chmod(QFile::encodeName(env.root()).constData(), 0711), 0);
    const QString shared = env.root() + QStringLiteral("/shared");
    QVERIFY(QDir().mkdir(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString link = env.root() + QStringLiteral("/shared-link");
    QVERIFY(QFile::link(shared, link));
    const QString other = env.root() + QStringLiteral("/other");
    QVERIFY(QDir().mkdir(other));
    env.setEnv("TEMP", QFile::encodeName(shared));

    const QString target = what == QLatin1String("folder")          ? shared
                           : what == QLatin1String("lock via link") ? LockOf(link)
                                                                    : LockOf(other);
    Holder lock(Holder::Kind::Process, target, asNobody ? kNobody : ::getuid());
    QVERIFY(lock.holds());

    const TempFolderLock run(kPath, 106, std::chrono::milliseconds(0));
    QCOMPARE(run.held(), held);
    QCOMPARE(dialogs.shown.isEmpty(), held);
}

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestTempFolderLock)
#include "test_tempfolderlock.moc"
