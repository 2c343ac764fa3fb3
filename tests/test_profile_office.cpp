// Office profiles that stop the office, and caches that cannot hold a profile,
// against the real office. The start-up check runs in a process of its own, as at
// the program's start, twice: the first start mends what can be mended and says on
// standard error what it did and why; the second finds nothing left to mend. Where
// nothing can work, each start gives the advice and says why.
#include "labels/IsInstalled.h"
#include "labels/OfficeModule.h"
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

#include <functional>
#include <memory>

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
const QByteArray kDamaged = "what was there before\n";

// What a row's set-up makes of the test's root before the two starts, and what the
// checks after them look for.
struct Scene {
    explicit Scene(TestEnvironment& environment)
        : env(environment), at(env.root()), cache(at + QStringLiteral("/cache")),
          profiles(cache + QStringLiteral("/Karvento/Vennamor")),
          runProfiles(at + QStringLiteral("/run/Karvento/Vennamor"))
    {}
    ~Scene() { openAgain(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Read-only folders: for root, whom no mode stops, a read-only tmpfs over `top`
    // holding them; for others, their mode.
    void readOnly(const QString& top, const QStringList& folders)
    {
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
    }
    void openAgain()
    {
        for (const QString& folder : lockedByHand)
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        lockedByHand.clear();
    }

    TestEnvironment& env;
    const bool root = ::geteuid() == 0;
    const QString at;
    const QString cache;
    const QString profiles;     // in the cache, where they belong
    const QString runProfiles;  // in the session's runtime folder, where they go when the cache fails
    // The profile a working office runs with afterwards; empty: not looked at.
    QString fresh;
    // Where the damage is inside what was kept (a profile folder); empty: what was
    // kept is the damaged file itself.
    QString damagedInside;
    // A folder the starts must leave empty.
    QString untouched;
    // An earlier office's settings that must stay as they were, and the office
    // starts the two starts of the check make.
    QByteArray marker;
    int officeStarts = 0;

    TmpfsMount mount;
    TmpfsMount fullTemp;
    QStringList lockedByHand;  // folders made read-only by their mode
    // Another copy's office, running beside the starts.
    std::unique_ptr<WordApplication> live;
};

using Damage = std::function<void(Scene&)>;

// A file where the office's settings folder `user` belongs, in `profile`.
void UserFileIn(Scene& s, const QString& profile)
{
    s.fresh = s.profiles + QLatin1Char('/') + profile;
    s.damagedInside = QStringLiteral("/user");
    QVERIFY(QDir().mkpath(s.fresh));
    WriteBytes(s.fresh + QStringLiteral("/user"), kDamaged);
}

// A stand-in office that runs `script` after leaving a line in `office.starts` at
// each start, over a profile an office has used: that profile is tried again, and
// kept as it is. The check's two starts make `starts` office starts.
Damage StandInOffice(const QByteArray& script, int starts)
{
    return [script, starts](Scene& s) {
        const QString office = s.at + QStringLiteral("/office");
        WriteBytes(office, "#!/bin/sh\necho started >> \"$0.starts\"\n" + script);
        QCOMPARE(::chmod(QFile::encodeName(office).constData(), 0700), 0);
        s.env.setEnv("VENNAMOR_SOFFICE", QFile::encodeName(office));
        s.env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "2");
        QVERIFY(QDir().mkpath(s.profiles + QStringLiteral("/profile-1/user")));
        s.marker = "an earlier office's settings\n";
        s.officeStarts = starts;
        WriteBytes(s.profiles + QStringLiteral("/profile-1/user/registrymodifications.xcu"), s.marker);
    };
}

void UserFileInTheFirstProfile(Scene& s)
{
    UserFileIn(s, QStringLiteral("profile-1"));
}

// Another copy's office runs on profile-1 (no pool: nothing else starts here), and
// profile-2 has a file for its `user` folder.
void UserFileBesideALiveOffice(Scene& s)
{
    s.live = std::make_unique<WordApplication>(CreateWordBackend());
    UserFileIn(s, QStringLiteral("profile-2"));
}

// A file where the folder of the office profiles belongs.
void FileForTheVennamorFolder(Scene& s)
{
    QVERIFY(QDir().mkpath(s.cache + QStringLiteral("/Karvento")));
    WriteBytes(s.profiles, kDamaged);
    s.fresh = s.profiles + QStringLiteral("/profile-1");
}

// A file where the folder above it belongs.
void FileForTheKarventoFolder(Scene& s)
{
    WriteBytes(s.cache + QStringLiteral("/Karvento"), kDamaged);
    s.fresh = s.profiles + QStringLiteral("/profile-1");
}

void ReadOnlyCache(Scene& s)
{
    s.readOnly(s.cache, {s.cache});
    s.fresh = s.runProfiles + QStringLiteral("/profile-1");
}

// A cache that held a working profile before it filled up.
void FullCache(Scene& s)
{
    QVERIFY2(s.mount.mount(s.cache, QStringLiteral("24m")), qPrintable(s.mount.error()));
    const Start before = RunCheck();
    QCOMPARE(before.out, QByteArray("started\n"));
    QCOMPARE(before.err, QByteArray());
    QVERIFY(Fill(s.cache));
}

// The cache in a folder that anyone may write.
void CacheOpenToAll(Scene& s)
{
    const QString shared = s.at + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared + QStringLiteral("/cache")));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    s.env.setEnv("XDG_CACHE_HOME", QFile::encodeName(shared + QStringLiteral("/cache")));
    s.untouched = shared + QStringLiteral("/cache");
    s.fresh = s.runProfiles + QStringLiteral("/profile-1");
}

// A read-only cache, no runtime folder, and a system temporary folder that is full:
// one that cannot be written at all would give way to /tmp.
void NoPlaceAtAll(Scene& s)
{
    s.env.setEnv("XDG_CACHE_HOME", QFile::encodeName(s.at + QStringLiteral("/ro/cache")));
    s.env.setEnv("TMPDIR", QFile::encodeName(s.at + QStringLiteral("/full")));
    s.env.unsetEnv("XDG_RUNTIME_DIR");
    s.readOnly(s.at + QStringLiteral("/ro"), {s.at + QStringLiteral("/ro/cache")});
    QVERIFY(QDir().mkpath(s.at + QStringLiteral("/full")));
    QVERIFY2(s.fullTemp.mountFull(s.at + QStringLiteral("/full")), qPrintable(s.fullTemp.error()));
}

}  // namespace
}  // namespace vennamor

Q_DECLARE_METATYPE(vennamor::Damage)

namespace vennamor {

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
        QTest::addColumn<Damage>("damage");       // what the row does to the root before the starts
        QTest::addColumn<bool>("rootOnly");       // needs a tmpfs of its own, which only root may mount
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
            << Damage(UserFileInTheFirstProfile) << false << true
            << setAside.arg(QStringLiteral("%1"), profiles, QStringLiteral("profile-1\\.broken-") + stamp)
            << QString() << profiles << QStringLiteral("profile-1\\.broken-") + stamp;
        QTest::newRow("profile-2/user a file, profile-1 in use")
            << Damage(UserFileBesideALiveOffice) << false << true
            << setAside.arg(QStringLiteral("%1"), profiles, QStringLiteral("profile-2\\.broken-") + stamp)
            << QString() << profiles << QStringLiteral("profile-2\\.broken-") + stamp;
        const QString moved = QStringLiteral(
            "Vennamor: %1/%2 was a file where the office profiles' folder belongs; it was moved aside as "
            "%1/%2\\.not-a-folder-%3 and a folder made in its place\\.\n");
        QTest::newRow("a file where Karvento/Vennamor belongs")
            << Damage(FileForTheVennamorFolder) << false << true
            << moved.arg(QStringLiteral("%1"), profiles, stamp) << QString()
            << QStringLiteral("cache/Karvento") << QStringLiteral("Vennamor\\.not-a-folder-") + stamp;
        QTest::newRow("a file where Karvento belongs")
            << Damage(FileForTheKarventoFolder) << false << true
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
            << Damage(ReadOnlyCache) << false << true << readOnly << readOnly << QString() << QString();
        const QString full =
            elsewhere.arg(QStringLiteral("%1"),
                          QStringLiteral("%1/cache/Karvento/Vennamor has only \\d+ kB free, and an office "
                                         "needs 16 MB"));
        QTest::newRow("full cache") << Damage(FullCache) << true << true << full << full << QString()
                                    << QString();
        // A folder above the cache that anyone may write: another user could swap the
        // folders below it while the office makes its profile there.
        const QString open = elsewhere.arg(
            QStringLiteral("%1"),
            QStringLiteral(
                "%1/shared is open to other users \\(mode 0777, owner [^)]+\\)\\): they could put a "
                "folder of their own in place of ours"));
        QTest::newRow("cache in a folder open to all")
            << Damage(CacheOpenToAll) << false << true << open << open << QString() << QString();
        const QString nowhere = QStringLiteral(
            "Vennamor: the word processor could not be started: The office profiles cannot be kept in the "
            "cache folder: Could not create the office profile folder %1/ro/cache/Karvento: (Read-only file "
            "system|Permission denied)\\. Nor elsewhere: Could not create the office profile folder "
            "%1/full/vennamor-\\d+-profiles: No space left on device\n");
        QTest::newRow("read-only cache, no other place")
            << Damage(NoPlaceAtAll) << true << false << nowhere << nowhere << QString() << QString();
        // The office fails whatever its profile: a used profile is tried once more
        // with a new one in its place, and as that fails too, it is not what failed
        // and stays as it was. Two office starts for each start of the check.
        const QString fails = QStringLiteral(
            "Vennamor: the word processor could not be started: The office %1/office exited before "
            "answering \\(exit status 3\\)\\. It said: Cannot go on: the office's own words\\.\n");
        QTest::newRow("an office that cannot start")
            << StandInOffice("echo \"Cannot go on: the office's own words.\" >&2\nexit 3\n", 4) << false
            << false << fails << fails << QString() << QString();
        // A start that only takes too long is not tried again with a new profile.
        const QString silent = QStringLiteral(
            "Vennamor: the word processor could not be started: The office %1/office did not answer within 2 "
            "seconds\n");
        QTest::newRow("an office that never answers") << StandInOffice("exec sleep 60\n", 2) << false << false
                                                      << silent << silent << QString() << QString();
    }

    void brokenProfiles()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, rootOnly);
        QFETCH(bool, works);
        QFETCH(QString, firstSays);
        QFETCH(QString, secondSays);
        QFETCH(QString, keptIn);
        QFETCH(QString, keptAs);
        if (rootOnly && ::geteuid() != 0)
            QSKIP("a full cache or temporary folder is a tmpfs of its own, and only root may mount one");

        TestEnvironment env;
        const QString at = env.root();
        // The session's runtime folder: the place the profiles go when the cache fails.
        QVERIFY(QDir().mkpath(at + QStringLiteral("/run")));
        QCOMPARE(::chmod(QFile::encodeName(at + QStringLiteral("/run")).constData(), 0700), 0);
        env.setEnv("XDG_RUNTIME_DIR", QFile::encodeName(at + QStringLiteral("/run")));
        env.setEnv("TMPDIR", QFile::encodeName(env.tempFolder()));
        Scene scene(env);
        damage(scene);
        if (QTest::currentTestFailed())
            return;

        const Start first = RunCheck();
        const Start second = RunCheck();
        scene.openAgain();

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
            // Kept, not deleted, with what it held.
            const QStringList kept = Matching(at + QLatin1Char('/') + keptIn, keptAs);
            QCOMPARE(kept.size(), 1);
            const QString path = at + QLatin1Char('/') + keptIn + QLatin1Char('/') + kept[0];
            QCOMPARE(ReadBytes(path + scene.damagedInside), kDamaged);
        }
        // A working profile where the office now keeps them.
        if (!scene.fresh.isEmpty())
            QVERIFY(QFileInfo(scene.fresh + QStringLiteral("/user")).isDir());
        if (!scene.untouched.isEmpty())
            QCOMPARE(FilesIn(scene.untouched), QStringList());
        if (!scene.marker.isEmpty()) {
            QCOMPARE(ReadBytes(scene.profiles + QStringLiteral("/profile-1/user/registrymodifications.xcu")),
                     scene.marker);
            QCOMPARE(Matching(scene.profiles, QStringLiteral(".*broken.*")), QStringList());
            QCOMPARE(ReadBytes(at + QStringLiteral("/office.starts")).count("started"), scene.officeStarts);
        }
        if (scene.live) {
            // The office beside, whose profile was never touched, still works.
            QVERIFY(QFileInfo(scene.profiles + QStringLiteral("/profile-1/user")).isDir());
            QCOMPARE(ErrorOf([&] { scene.live->quit(); }), QString());
            scene.live.reset();
        }
        QVERIFY(OfficeCountBecomes(at, 0));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestProfileOffice)
#include "test_profile_office.moc"
