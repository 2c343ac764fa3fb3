// Office profiles that stop the office, and caches that cannot hold a profile,
// against the real office. The start-up check runs in a process of its own, as at
// the program's start, twice: the first start mends what can be mended and says on
// standard error what it did and why; the second finds nothing left to mend. Where
// nothing can work, each start gives the advice and says why.
#include "labels/IsInstalled.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

struct Start {
    QByteArray out;
    QByteArray err;  // only the program's own lines, "Vennamor: ..."
};

// One start of the program's check, in a process of its own.
Start RunCheck()
{
    QProcess check;
    check.start(QStringLiteral(VENNAMOR_START_CHECK), QStringList());
    Start start;
    if (!check.waitForFinished(300000)) {
        check.kill();
        check.waitForFinished();
    }
    start.out = check.readAllStandardOutput();
    for (const QByteArray& line : check.readAllStandardError().split('\n')) {
        if (line.startsWith("Vennamor: "))
            start.err += line + '\n';
    }
    return start;
}

QByteArray Advice()
{
    return "box: " + QByteArray(kWordAdvice).replace('\r', "\\r").replace('\n', "\\n") + "\nended\n";
}

// The entries of `folder` whose whole name matches `pattern`.
QStringList Matching(const QString& folder, const QString& pattern)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QStringList found;
    for (const QString& name : FilesIn(folder)) {
        if (re.match(name).hasMatch())
            found << name;
    }
    return found;
}

// Fills the file system under `folder` up to its last byte.
bool Fill(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(64 * 1024, 'x');
    while (filler.write(chunk) == chunk.size() && filler.flush()) {
    }
    filler.close();
    struct stat st;
    return ::stat(QFile::encodeName(filler.fileName()).constData(), &st) == 0 && st.st_size > 0;
}

const char kStamp[] = "\\d{8}-\\d{6}";

}  // namespace

class TestProfileOffice : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The check's office comes from the pool, as at the program's start; one spare
        // keeps the offices few.
        qputenv("VENNAMOR_SPARE_OFFICES", "1");
    }

    void brokenProfiles_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("works");          // the starts work (else: the advice, both times)
        QTest::addColumn<QString>("firstSays");   // on standard error; a pattern, %1 the test's root
        QTest::addColumn<QString>("secondSays");  // the same for the next start; empty: nothing
        QTest::addColumn<QString>("keptIn");      // where the damaged thing is kept, below the root
        QTest::addColumn<QString>("keptAs");      // its name there, a pattern
        const QString stamp = QString::fromLatin1(kStamp);
        const QString profiles = QStringLiteral("cache/Karvento/Vennamor");
        const QString setAside = QStringLiteral(
            "Vennamor: The office /\\S+ exited before answering \\(exit status 77\\)\\. It said: .*User "
            "installation could not be completed\\. The office's profile was set aside as %1/%2/%3, and the "
            "office started with a new one\\.\n");
        QTest::newRow("profile-1/user a file")
            << QStringLiteral("user file") << true
            << setAside.arg(QStringLiteral("%1"), profiles, QStringLiteral("profile-1\\.broken-") + stamp)
            << QString() << profiles << QStringLiteral("profile-1\\.broken-") + stamp;
        QTest::newRow("profile-2/user a file, profile-1 in use")
            << QStringLiteral("user file beside a live office") << true
            << setAside.arg(QStringLiteral("%1"), profiles, QStringLiteral("profile-2\\.broken-") + stamp)
            << QString() << profiles << QStringLiteral("profile-2\\.broken-") + stamp;
        const QString moved = QStringLiteral(
            "Vennamor: %1/%2 was a file where the office profiles' folder belongs; it was moved aside as "
            "%1/%2\\.not-a-folder-%3 and a folder made in its place\\.\n");
        QTest::newRow("a file where Karvento/Vennamor belongs")
            << QStringLiteral("Vennamor file") << true << moved.arg(QStringLiteral("%1"), profiles, stamp)
            << QString() << QStringLiteral("cache/Karvento")
            << QStringLiteral("Vennamor\\.not-a-folder-") + stamp;
        QTest::newRow("a file where Karvento belongs")
            << QStringLiteral("Karvento file") << true
            << moved.arg(QStringLiteral("%1"), QStringLiteral("cache/Karvento"), stamp) << QString()
            << QStringLiteral("cache") << QStringLiteral("Karvento\\.not-a-folder-") + stamp;
        const QString elsewhere = QStringLiteral(
            "Vennamor: The office profiles cannot be kept in the cache folder: %2\\. This run keeps them in "
            "%1/run/Karvento/Vennamor instead\\.\n");
        const QString readOnly = elsewhere.arg(
            QStringLiteral("%1"),
            QStringLiteral("Could not create the office profile folder %1/cache/Karvento: (Read-only file "
                           "system|Permission denied)"));
        QTest::newRow("read-only cache")
            << QStringLiteral("read-only") << true << readOnly << readOnly << QString() << QString();
        const QString full =
            elsewhere.arg(QStringLiteral("%1"),
                          QStringLiteral("%1/cache/Karvento/Vennamor has only \\d+ kB free, and an office "
                                         "needs 16 MB"));
        QTest::newRow("full cache") << QStringLiteral("full") << true << full << full << QString()
                                    << QString();
        // A folder above the cache that anyone may write: another user could swap the
        // folders below it while the office makes its profile there.
        const QString open = elsewhere.arg(
            QStringLiteral("%1"),
            QStringLiteral(
                "%1/shared is open to other users \\(mode 0777, owner [^)]+\\)\\): they could put a "
                "folder of their own in place of ours"));
        QTest::newRow("cache in a folder open to all")
            << QStringLiteral("open") << true << open << open << QString() << QString();
        const QString nowhere = QStringLiteral(
            "Vennamor: the word processor could not be started: The office profiles cannot be kept in the "
            "cache folder: Could not create the office profile folder %1/ro/cache/Karvento: (Read-only file "
            "system|Permission denied)\\. Nor elsewhere: Could not create the office profile folder "
            "%1/full/vennamor-\\d+-profiles: No space left on device\n");
        QTest::newRow("read-only cache, no other place") << QStringLiteral("read-only everywhere") << false
                                                         << nowhere << nowhere << QString() << QString();
        // The office fails whatever its profile: a used profile is tried once more
        // with a new one in its place, and as that fails too, it is not what failed
        // and stays as it was.
        const QString fails = QStringLiteral(
            "Vennamor: the word processor could not be started: The office %1/office exited before "
            "answering \\(exit status 3\\)\\. It said: Cannot go on: the office's own words\\.\n");
        QTest::newRow("an office that cannot start")
            << QStringLiteral("failing office") << false << fails << fails << QString() << QString();
        // A start that only takes too long is not tried again with a new profile.
        const QString silent = QStringLiteral(
            "Vennamor: the word processor could not be started: The office %1/office did not answer within 2 "
            "seconds\n");
        QTest::newRow("an office that never answers")
            << QStringLiteral("silent office") << false << silent << silent << QString() << QString();
    }

    void brokenProfiles()
    {
        QFETCH(QString, damage);
        QFETCH(bool, works);
        QFETCH(QString, firstSays);
        QFETCH(QString, secondSays);
        QFETCH(QString, keptIn);
        QFETCH(QString, keptAs);
        const bool root = ::geteuid() == 0;
        if ((damage == QLatin1String("full") || damage == QLatin1String("read-only everywhere")) && !root)
            QSKIP("a full cache or temporary folder is a tmpfs of its own, and only root may mount one");

        TestEnvironment env;
        const QString at = env.root();
        const QString cache = at + QStringLiteral("/cache");
        const QString profiles = cache + QStringLiteral("/Karvento/Vennamor");
        // The session's runtime folder: the place the profiles go when the cache fails.
        QVERIFY(QDir().mkpath(at + QStringLiteral("/run")));
        QCOMPARE(::chmod(QFile::encodeName(at + QStringLiteral("/run")).constData(), 0700), 0);
        env.setEnv("XDG_RUNTIME_DIR", QFile::encodeName(at + QStringLiteral("/run")));
        env.setEnv("TMPDIR", QFile::encodeName(env.tempFolder()));
        const QByteArray damaged = "what was there before\n";
        TmpfsMount mount;
        TmpfsMount fullTemp;
        QStringList lockedByHand;  // folders made read-only by their mode, opened again at the end
        std::unique_ptr<WordApplication> live;
        QByteArray marker;

        // Read-only folders: for root, whom no mode stops, a read-only tmpfs over
        // `top` holding them; for others, their mode.
        const auto readOnly = [&](const QString& top, const QStringList& folders) {
            QVERIFY(QDir().mkpath(top));
            if (root)
                QVERIFY2(mount.mount(top, QStringLiteral("1m")), qPrintable(mount.error()));
            for (const QString& folder : folders) {
                QVERIFY(QDir().mkpath(folder));
                if (!root) {
                    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
                    lockedByHand << folder;
                }
            }
            if (root)
                QVERIFY2(mount.setReadOnly(true), qPrintable(mount.error()));
        };
        // The profile a working office runs with afterwards, in place of the damaged one.
        QString fresh = profiles + QStringLiteral("/profile-1");
        if (damage.startsWith(QLatin1String("user file"))) {
            if (damage.endsWith(QLatin1String("live office"))) {
                // Another copy's office, on profile-1 (no pool: nothing else starts here).
                live = std::make_unique<WordApplication>(CreateWordBackend());
                fresh = profiles + QStringLiteral("/profile-2");
            }
            QVERIFY(QDir().mkpath(fresh));
            WriteBytes(fresh + QStringLiteral("/user"), damaged);
        } else if (damage == QLatin1String("Vennamor file")) {
            QVERIFY(QDir().mkpath(cache + QStringLiteral("/Karvento")));
            WriteBytes(profiles, damaged);
        } else if (damage == QLatin1String("Karvento file")) {
            WriteBytes(cache + QStringLiteral("/Karvento"), damaged);
        } else if (damage == QLatin1String("read-only")) {
            readOnly(cache, {cache});
        } else if (damage == QLatin1String("open")) {
            const QString shared = at + QStringLiteral("/shared");
            QVERIFY(QDir().mkpath(shared + QStringLiteral("/cache")));
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
            env.setEnv("XDG_CACHE_HOME", QFile::encodeName(shared + QStringLiteral("/cache")));
        } else if (damage == QLatin1String("full")) {
            QVERIFY2(mount.mount(cache, QStringLiteral("24m")), qPrintable(mount.error()));
            // A cache that held a working profile before it filled up.
            const Start before = RunCheck();
            QCOMPARE(before.out, QByteArray("started\n"));
            QCOMPARE(before.err, QByteArray());
            QVERIFY(Fill(cache));
        } else if (damage == QLatin1String("read-only everywhere")) {
            // The system's temporary folder is full: one that cannot be written at
            // all would give way to /tmp.
            env.setEnv("XDG_CACHE_HOME", QFile::encodeName(at + QStringLiteral("/ro/cache")));
            env.setEnv("TMPDIR", QFile::encodeName(at + QStringLiteral("/full")));
            env.unsetEnv("XDG_RUNTIME_DIR");
            readOnly(at + QStringLiteral("/ro"), {at + QStringLiteral("/ro/cache")});
            QVERIFY(QDir().mkpath(at + QStringLiteral("/full")));
            QVERIFY2(fullTemp.mountFull(at + QStringLiteral("/full")), qPrintable(fullTemp.error()));
        } else if (damage.endsWith(QLatin1String(" office"))) {
            // Each start of the office leaves a line in `starts`.
            const QString office = at + QStringLiteral("/office");
            WriteBytes(office,
                       "#!/bin/sh\necho started >> \"$0.starts\"\n" +
                           QByteArray(damage == QLatin1String("failing office")
                                          ? "echo \"Cannot go on: the office's own words.\" >&2\nexit 3\n"
                                          : "exec sleep 60\n"));
            QCOMPARE(::chmod(QFile::encodeName(office).constData(), 0700), 0);
            env.setEnv("VENNAMOR_SOFFICE", QFile::encodeName(office));
            env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "2");
            // A profile an office has used: it is tried again, and kept as it is.
            QVERIFY(QDir().mkpath(profiles + QStringLiteral("/profile-1/user")));
            marker = "an earlier office's settings\n";
            WriteBytes(profiles + QStringLiteral("/profile-1/user/registrymodifications.xcu"), marker);
        }

        const Start first = RunCheck();
        const Start second = RunCheck();
        for (const QString& folder : lockedByHand)
            ::chmod(QFile::encodeName(folder).constData(), 0700);

        const QByteArray started("started\n");
        QCOMPARE(first.out, works ? started : Advice());
        QCOMPARE(second.out, works ? started : Advice());
        const auto says = [&](const QByteArray& err, const QString& pattern) {
            return QRegularExpression(
                       QRegularExpression::anchoredPattern(pattern.arg(QRegularExpression::escape(at))),
                       QRegularExpression::DotMatchesEverythingOption)
                .match(QString::fromUtf8(err))
                .hasMatch();
        };
        QVERIFY2(says(first.err, firstSays), first.err.constData());
        if (secondSays.isEmpty())
            QCOMPARE(second.err, QByteArray());
        else
            QVERIFY2(says(second.err, secondSays), second.err.constData());

        if (!keptIn.isEmpty()) {
            // Kept, not deleted, with what it held; a working profile in its place.
            const QStringList kept = Matching(at + QLatin1Char('/') + keptIn, keptAs);
            QCOMPARE(kept.size(), 1);
            const QString path = at + QLatin1Char('/') + keptIn + QLatin1Char('/') + kept[0];
            QCOMPARE(ReadBytes(damage.startsWith(QLatin1String("user file")) ? path + QStringLiteral("/user")
                                                                             : path),
                     damaged);
            QVERIFY(QFileInfo(fresh + QStringLiteral("/user")).isDir());
        }
        if (works && (damage.startsWith(QLatin1String("read-only")) || damage == QLatin1String("open")))
            QVERIFY(QFileInfo(at + QStringLiteral("/run/Karvento/Vennamor/profile-1/user")).isDir());
        if (damage == QLatin1String("open"))
            QCOMPARE(FilesIn(at + QStringLiteral("/shared/cache")), QStringList());
        if (!marker.isEmpty()) {
            QCOMPARE(ReadBytes(profiles + QStringLiteral("/profile-1/user/registrymodifications.xcu")),
                     marker);
            QCOMPARE(Matching(profiles, QStringLiteral(".*broken.*")), QStringList());
            // Two starts each time, the second with a new profile; one when it timed out.
            QCOMPARE(ReadBytes(at + QStringLiteral("/office.starts")).count("started"),
                     damage == QLatin1String("failing office") ? 4 : 2);
        }
        if (live) {
            // The office beside, whose profile was never touched, still works.
            QVERIFY(QFileInfo(profiles + QStringLiteral("/profile-1/user")).isDir());
            QCOMPARE(ErrorOf([&] { live->quit(); }), QString());
            live.reset();
        }
        QVERIFY(OfficeCountBecomes(at, 0));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestProfileOffice)
#include "test_profile_office.moc"
