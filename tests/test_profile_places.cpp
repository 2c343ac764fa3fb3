// Where the office profiles land when the folders above them could be changed by
// another user: each case lays out folders (modes, owners, links), points the cache
// there and takes one profile in a process of its own, without an office. A cache
// that others could swap is given up for the session's runtime folder, as a full
// one is, and standard error names the folder, its mode and its owner.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vennamor {

namespace {

constexpr uid_t kNobody = 65534;

struct Taken {
    QString out;
    QString err;  // only the module's own lines, "Vennamor: ..."
};

Taken TakeProfile(const QProcessEnvironment& environment)
{
    QProcess take;
    take.setProcessEnvironment(environment);
    take.start(QStringLiteral(VENNAMOR_TAKE_PROFILE), QStringList());
    if (!take.waitForFinished(120000)) {
        take.kill();
        take.waitForFinished();
    }
    Taken taken;
    taken.out = QString::fromUtf8(take.readAllStandardOutput());
    for (const QByteArray& line : take.readAllStandardError().split('\n')) {
        if (line.startsWith("Vennamor: "))
            taken.err += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    return taken;
}

QString NameOf(uid_t uid)
{
    const struct passwd* pw = ::getpwuid(uid);
    return pw ? QStringLiteral("the user %1 (uid %2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid)
              : QStringLiteral("uid %1").arg(uid);
}

// Lays out one thing under `root` from "path mode owner" ("shared 1777 me",
// "shared/x 0755 nobody"), "path file owner" for an empty file, or "path -> target
// owner" for a link; a target that starts with "/" lies under `root` too.
bool Lay(const QString& root, const QString& entry, QString* error)
{
    const QStringList parts = entry.split(QLatin1Char(' '));
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + parts[0]);
    const bool nobody = parts.last() == QLatin1String("nobody");
    bool ok;
    if (parts[1] == QLatin1String("->")) {
        const QString target = parts[2].startsWith(QLatin1Char('/')) ? root + parts[2] : parts[2];
        ok = ::symlink(QFile::encodeName(target).constData(), path.constData()) == 0 &&
             (!nobody || ::lchown(path.constData(), kNobody, kNobody) == 0);
    } else if (parts[1] == QLatin1String("file")) {
        QFile file(QFile::decodeName(path));
        ok = file.open(QIODevice::WriteOnly) && (!nobody || ::chown(path.constData(), kNobody, kNobody) == 0);
    } else {
        ok = ::mkdir(path.constData(), 0700) == 0 &&
             ::chmod(path.constData(), mode_t(parts[1].toUInt(nullptr, 8))) == 0 &&
             (!nobody || ::chown(path.constData(), kNobody, kNobody) == 0);
    }
    if (!ok)
        *error = entry + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return ok;
}

// Which of `paths` the user nobody can rename, as a process of theirs would try.
QStringList MovableByNobody(const QStringList& paths)
{
    std::vector<QByteArray> from;
    std::vector<QByteArray> to;
    for (const QString& path : paths) {
        from.push_back(QFile::encodeName(path));
        to.push_back(QFile::encodeName(path + QStringLiteral(".moved")));
    }
    int out[2];
    if (::pipe(out) != 0)
        return {QStringLiteral("(no pipe)")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        for (size_t i = 0; i < from.size(); ++i) {
            if (::rename(from[i].constData(), to[i].constData()) == 0) {
                const unsigned char moved = static_cast<unsigned char>(i);
                ::rename(to[i].constData(), from[i].constData());
                if (::write(out[1], &moved, 1) != 1)
                    ::_exit(1);
            }
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QStringList movable;
    unsigned char moved;
    while (::read(out[0], &moved, 1) == 1)
        movable << paths[moved];
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        movable << QStringLiteral("(the child playing nobody failed)");
    return movable;
}

// The folder name of profile `n`, with the random key it is given, as a pattern.
QString ProfileName(int n)
{
    return QStringLiteral("profile-%1-[0-9a-f]{16}").arg(n);
}

// Whether `out` of take_profile says the profile taken is profile `n` in `profiles`
// (which ends in "/"); its folder then in `folder`.
bool TookProfile(const QString& out, const QString& profiles, int n, QString* folder = nullptr)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::anchoredPattern(
                               QStringLiteral("profile: (%1%2)\n")
                                   .arg(QRegularExpression::escape(profiles), ProfileName(n))))
            .match(out);
    if (m.hasMatch() && folder)
        *folder = m.captured(1);
    return m.hasMatch();
}

// A cache of the test's own in which one profile was taken before (profile-1, free
// again).
struct UsedCache {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString profiles;
    QString first;  // profile-1's folder

    bool make()
    {
        if (!dir.isValid() || ::chmod(QFile::encodeName(dir.path()).constData(), 0700) != 0)
            return false;
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path());
        profiles = dir.path() + QStringLiteral("/Karvento/Vennamor/");
        return TookProfile(TakeProfile(environment).out, profiles, 1, &first);
    }
    // profile-1's folder, open and flocked as an office's guard keeps it; -1 when it
    // cannot be had.
    int lockFirstProfile() const
    {
        const int fd = ::open(QFile::encodeName(first).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

// A process that keeps a profile's folder open at descriptor 4, as an office's guard
// and the office do, in a session of its own when `ownSession` is set (as a guard
// leads one). Killed with its process group at the end.
struct Holder {
    QProcess process;

    void start(int folderFd, const QString& program, const QStringList& args, bool ownSession)
    {
        process.setChildProcessModifier([folderFd, ownSession] {
            if (ownSession)
                ::setsid();
            ::dup2(folderFd, 4);
        });
        process.start(program, args);
    }
    bool running() { return process.state() == QProcess::Running && !process.waitForFinished(0); }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            const pid_t pid = pid_t(process.processId());
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            process.waitForFinished();
        }
    }
};

}  // namespace

class TestProfilePlaces : public QObject {
    Q_OBJECT

private slots:
    void profileLandsOnlyWhereNobodyElseCanSwapIt_data()
    {
        QTest::addColumn<QStringList>("layout");  // made in this order under the test's root
        QTest::addColumn<QString>("cache");       // XDG_CACHE_HOME below the root
        QTest::addColumn<QString>("runtime");     // XDG_RUNTIME_DIR below the root
        QTest::addColumn<QString>("temp");        // TMPDIR below the root
        QTest::addColumn<QString>("profile");     // where the profile lands, below the root; empty: nowhere
        // The reason on standard error, a pattern; empty: nothing. Where no profile can
        // be had, the refusal instead.
        QTest::addColumn<QString>("says");

        const QString run = QStringLiteral("run/Karvento/Vennamor/profile-1");
        const QString inCache = QStringLiteral("Karvento/Vennamor/profile-1");
        // @root@ stands for the test's root, @me@ for the user running the test.
        const QString open = QStringLiteral(
            "@root@/%1 is open to other users \\(mode %2, owner %3\\): they could put a folder of their own "
            "in place of ours");
        const QString belongs = QStringLiteral(
            "@root@/%1 belongs to the user nobody \\(uid 65534\\), who could put a folder of their own in "
            "place of ours");
        const QString me = QStringLiteral("@me@");
        const QString nobody = QStringLiteral("the user nobody \\(uid 65534\\)");

        // A folder that someone else can rename in: the profiles go elsewhere.
        QTest::newRow("sticky folder, nobody's folder below it")
            << QStringList{"shared 1777 me", "shared/theirs 0755 nobody", "shared/theirs/cache 0700 me"}
            << "shared/theirs/cache"
            << "run"
            << "tmp" << run << belongs.arg("shared/theirs");
        QTest::newRow("nobody's folder open to all")
            << QStringList{"shared 0777 nobody", "shared/cache 0700 me"} << "shared/cache"
            << "run"
            << "tmp" << run << open.arg("shared", "0777", nobody);
        QTest::newRow("nobody's sticky folder")
            << QStringList{"shared 1777 nobody", "shared/mine 0700 me"} << "shared/mine"
            << "run"
            << "tmp" << run << belongs.arg("shared");
        QTest::newRow("my own folder open to all")
            << QStringList{"shared 0777 me", "shared/cache 0700 me"} << "shared/cache"
            << "run"
            << "tmp" << run << open.arg("shared", "0777", me);
        QTest::newRow("my own folder open to the group")
            << QStringList{"shared 0770 me", "shared/cache 0700 me"} << "shared/cache"
            << "run"
            << "tmp" << run << open.arg("shared", "0770", me);
        QTest::newRow("the cache itself open to all") << QStringList{"cache 0777 me"} << "cache"
                                                      << "run"
                                                      << "tmp" << run << open.arg("cache", "0777", me);
        QTest::newRow("Karvento of nobody's, open to all")
            << QStringList{"cache 0700 me", "cache/Karvento 0777 nobody"} << "cache"
            << "run"
            << "tmp" << run << open.arg("cache/Karvento", "0777", nobody);
        // Links: followed only where nobody else can point them elsewhere, and the
        // profile then lies at the real path.
        QTest::newRow("a link in a folder open to all")
            << QStringList{"good 0700 me", "good/cache 0700 me", "open 0777 me",
                           "open/cache -> /good/cache me"}
            << "open/cache"
            << "run"
            << "tmp" << run << open.arg("open", "0777", me);
        QTest::newRow("nobody's link in a sticky folder")
            << QStringList{"good 0700 me", "good/cache 0700 me", "shared 1777 me",
                           "shared/cache -> /good/cache nobody"}
            << "shared/cache"
            << "run"
            << "tmp" << run
            << QStringLiteral(
                   "@root@/shared/cache is a link of the user nobody \\(uid 65534\\), who could point it "
                   "elsewhere");
        QTest::newRow("a link to a folder open to all")
            << QStringList{"open 0777 me", "open/cache 0700 me", "private 0700 me",
                           "private/cache -> ../open/cache me"}
            << "private/cache"
            << "run"
            << "tmp" << run << open.arg("open", "0777", me);
        QTest::newRow("my link in a sticky folder, to a private folder")
            << QStringList{"good 0700 me", "good/cache 0700 me", "shared 1777 me",
                           "shared/cache -> /good/cache me"}
            << "shared/cache"
            << "run"
            << "tmp"
            << "good/cache/" + inCache << QString();
        QTest::newRow("my relative link, and .. after it")
            << QStringList{"good 0700 me", "good/cache 0700 me", "private 0700 me",
                           "private/to -> ../good/cache me"}
            << "private/to/../cache"
            << "run"
            << "tmp"
            << "good/cache/" + inCache << QString();
        // Folders that only the user and root may change: the profiles stay in the cache.
        QTest::newRow("a private chain")
            << QStringList{"private 0700 me", "private/cache 0755 me"} << "private/cache"
            << "run"
            << "tmp"
            << "private/cache/" + inCache << QString();
        QTest::newRow("a sticky folder, my own below it")
            << QStringList{"shared 1777 me", "shared/mine 0700 me"} << "shared/mine/cache"
            << "run"
            << "tmp"
            << "shared/mine/cache/" + inCache << QString();
        QTest::newRow("a cache not made yet") << QStringList{"private 0700 me"} << "private/new/cache"
                                              << "run"
                                              << "tmp"
                                              << "private/new/cache/" + inCache << QString();
        // The runtime folder is held to the same checks: the profiles go on to the
        // system's temporary folder.
        QTest::newRow("a cache that cannot be, and the runtime folder in a folder open to all")
            << QStringList{"file file me", "open 0777 me", "open/run 0700 me"} << "file/cache"
            << "open/run"
            << "tmp" << QStringLiteral("tmp/vennamor-%1-profiles/profile-1").arg(::geteuid())
            << QStringLiteral("@root@/file is a regular file, not a folder");
        QTest::newRow("no place that others cannot swap")
            << QStringList{"file file me", "open 0777 me", "open/run 0700 me", "open/tmp 0700 me"}
            << "file/cache"
            << "open/run"
            << "open/tmp" << QString()
            << QStringLiteral("The office profiles cannot be kept in the cache folder: @root@/file is a "
                              "regular file, not a folder\\. Nor elsewhere: %1; %1")
                   .arg(open.arg("open", "0777", me));
    }

    void profileLandsOnlyWhereNobodyElseCanSwapIt()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, cache);
        QFETCH(QString, runtime);
        QFETCH(QString, temp);
        QFETCH(QString, profile);
        QFETCH(QString, says);
        if (layout.join(QLatin1Char(' ')).contains(QLatin1String("nobody")) && ::geteuid() != 0)
            QSKIP("handing a folder or a link to the user nobody needs root");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // Closed to others but open to look into, so that the user nobody below meets
        // the folders' own modes.
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        QString error;
        for (const QString& entry : QStringList{"run 0700 me", "tmp 0700 me"} + layout)
            QVERIFY2(Lay(root, entry, &error), qPrintable(error));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QLatin1Char('/') + cache);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QLatin1Char('/') + runtime);
        environment.insert(QStringLiteral("TMPDIR"), root + QLatin1Char('/') + temp);
        const Taken taken = TakeProfile(environment);
        const auto pattern = [&](const QString& text) {
            return QRegularExpression(QRegularExpression::anchoredPattern(
                QString(text)
                    .replace(QStringLiteral("@root@"), QRegularExpression::escape(root))
                    .replace(QStringLiteral("@me@"), QRegularExpression::escape(NameOf(::geteuid())))));
        };
        if (profile.isEmpty()) {
            QVERIFY2(
                pattern(QStringLiteral("refused: ") + says + QLatin1Char('\n')).match(taken.out).hasMatch(),
                qPrintable(taken.out));
            QCOMPARE(taken.err, QString());
            return;
        }

        // The folder's name ends in its key: the row names the folder without it.
        QString folder;
        QVERIFY2(
            TookProfile(taken.out,
                        root + QLatin1Char('/') + profile.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/'),
                        1, &folder),
            qPrintable(taken.out));
        profile = folder.mid(root.size() + 1);
        QCOMPARE(QFileInfo(root + QLatin1Char('/') + profile).permissions() & 0x0077, 0);
        if (says.isEmpty()) {
            QCOMPARE(taken.err, QString());
            // The claim itself: nobody else can move the cache, its link, or any
            // folder on the profile's real path.
            if (::geteuid() == 0) {
                QStringList chain{root + QLatin1Char('/') + cache};
                for (QString at = root + QLatin1Char('/') + profile; at != root; at = QFileInfo(at).path())
                    chain << at;
                QCOMPARE(MovableByNobody(chain), QStringList());
            }
            return;
        }
        const QString line =
            QStringLiteral("Vennamor: The office profiles cannot be kept in the cache folder: ") + says +
            QStringLiteral("\\. This run keeps them in ") +
            QRegularExpression::escape(QFileInfo(root + QLatin1Char('/') + profile).absolutePath()) +
            QStringLiteral(" instead\\.\n");
        QVERIFY2(pattern(line).match(taken.err).hasMatch(), qPrintable(taken.err));
        // Nothing was made where others could swap it.
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + cache + QStringLiteral("/Karvento/Vennamor")));
    }

    // A copy that has ended leaves its lock file stale at once, while the office it
    // started may still be ending: that office's processes keep the profile's folder
    // locked (flock), and the next copy passes the profile over until they are gone.
    // What holds it here is no office (the test itself), so it is never ended.
    void profileOfAnEndingOfficeIsPassedOver()
    {
        UsedCache cache;
        QVERIFY(cache.make());
        const QString& profiles = cache.profiles;
        const QProcessEnvironment& environment = cache.environment;

        const int held = cache.lockFirstProfile();
        QVERIFY(held >= 0);
        QVERIFY(TookProfile(TakeProfile(environment).out, profiles, 2));
        ::close(held);
        QString again;
        QVERIFY(TookProfile(TakeProfile(environment).out, profiles, 1, &again));
        // The same folder, under the same key: what an office made there is kept.
        QCOMPARE(again, cache.first);
    }

    // An older version's profile folder ("profile-1", a name anybody can work out) is
    // taken under a keyed name when nothing holds it, with what it holds; one that an
    // office of that version still holds is left to it.
    void anOlderProfileFolderIsRenamed_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("free") << false;
        QTest::newRow("held by an office") << true;
    }

    void anOlderProfileFolderIsRenamed()
    {
        QFETCH(bool, held);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path());
        const QString profiles = dir.path() + QStringLiteral("/Karvento/Vennamor/");
        const QString old = profiles + QStringLiteral("profile-1");
        QVERIFY(QDir().mkpath(old + QStringLiteral("/user")));
        QFile settings(old + QStringLiteral("/user/registrymodifications.xcu"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("an earlier office's settings\n");
        settings.close();
        const int fd = ::open(QFile::encodeName(old).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (held)
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

        const Taken taken = TakeProfile(environment);
        ::close(fd);

        QString folder;
        QVERIFY2(TookProfile(taken.out, profiles, 1, &folder), qPrintable(taken.out));
        QCOMPARE(taken.err, QString());
        QCOMPARE(QFileInfo::exists(old), held);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/user/registrymodifications.xcu")), !held);
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, 0);
    }

    // The keys are drawn anew for each folder made: two caches never share one.
    void keysAreNotRepeated()
    {
        QStringList folders;
        for (int i = 0; i < 2; ++i) {
            UsedCache cache;
            QVERIFY(cache.make());
            folders << QFileInfo(cache.first).fileName();
        }
        QVERIFY2(folders[0] != folders[1], qPrintable(folders.join(QLatin1Char(' '))));
    }

    // An office that keeps a profile's folder locked after the copy that started it
    // has gone: one whose guard is gone too is ended and the profile taken, saying so;
    // one whose guard lives is never ended: the profile is taken once the guard has
    // ended it, and passed over while it does not.
    void officesHoldingAProfile_data()
    {
        QTest::addColumn<QString>("guard");  // the guard's script after starting the office; empty: no guard
        // The process that holds the folder: a shell named soffice.bin, or a copy of
        // sleep under that name.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("profile");  // which profile its -env:UserInstallation names
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("saidEnded");
        QTest::addColumn<bool>("officeLives");
        QTest::newRow("office whose guard is gone") << QString() << "sh"
                                                    << "this" << 1 << 1 << false;
        QTest::newRow("office whose guard ends it") << "sleep 1; kill -9 0"
                                                    << "sh"
                                                    << "this" << 1 << 0 << false;
        QTest::newRow("office whose guard lives") << "wait"
                                                  << "sh"
                                                  << "this" << 2 << 0 << true;
        // Processes of the user's own under the office's name that were not started
        // with this profile are none of ours to end.
        QTest::newRow("sleep named soffice.bin") << QString() << "sleep"
                                                 << "none" << 2 << 0 << true;
        QTest::newRow("an office of another profile") << QString() << "sh"
                                                      << "another" << 2 << 0 << true;
    }

    void officesHoldingAProfile()
    {
        QFETCH(QString, guard);
        QFETCH(QString, program);
        QFETCH(QString, profile);
        QFETCH(int, taken);
        QFETCH(int, saidEnded);
        QFETCH(bool, officeLives);
        UsedCache cache;
        QVERIFY(cache.make());
        const QString& profiles = cache.profiles;
        const QProcessEnvironment& environment = cache.environment;
        const QString office = cache.dir.path() + QStringLiteral("/soffice.bin");
        QStringList args;
        if (program == QLatin1String("sleep")) {
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), office));
            args << QStringLiteral("600");
        } else {
            QVERIFY(QFile::link(QStringLiteral("/bin/sh"), office));
            args << QStringLiteral("-c") << QStringLiteral("read x");
        }
        const QString other = cache.dir.path() + QStringLiteral("/other-profile");
        QVERIFY(QDir().mkpath(other));
        if (profile == QLatin1String("this"))
            args << QStringLiteral("-env:UserInstallation=file://%1").arg(cache.first);
        else if (profile == QLatin1String("another"))
            args << QStringLiteral("-env:UserInstallation=file://%1").arg(other);

        const int held = cache.lockFirstProfile();
        QVERIFY(held >= 0);
        Holder holder;
        // The office waits on its input, which stays open while the test runs.
        if (guard.isEmpty()) {
            holder.start(held, office, args, false);
        } else {
            const QString script = QStringLiteral("exec 5<&0; \"$0\" \"$@\" <&5 5<&- & ") + guard;
            holder.start(held, QStringLiteral("/bin/sh"),
                         QStringList{QStringLiteral("-c"), script, office} + args, true);
        }
        ::close(held);
        QVERIFY2(holder.process.waitForStarted(), qPrintable(holder.process.errorString()));

        const Taken result = TakeProfile(environment);
        QVERIFY2(TookProfile(result.out, profiles, taken), qPrintable(result.out));
        QCOMPARE(result.err.count(QStringLiteral("An office left running by a copy of the program that was "
                                                 "killed still used the profile %1; it was ended.")
                                      .arg(cache.first)),
                 saidEnded);
        QCOMPARE(result.err.count(QLatin1Char('\n')), saidEnded);
        // An office that goes is waited for: its end may still be on its way.
        if (officeLives)
            QVERIFY(holder.running());
        else
            QVERIFY(holder.process.waitForFinished(30000));
    }
};

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestProfilePlaces)
#include "test_profile_places.moc"
