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
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vennamor {

namespace {

struct Start {
    QByteArray out;
    QByteArray err;  // only the program's own lines, "Vennamor: ..."
};

// One start of the program's check, in a process of its own; `asUser` is run in
// the child before the check starts (to play another user).
Start RunCheck(const std::function<void()>& asUser = {})
{
    QProcess check;
    if (asUser)
        check.setChildProcessModifier(asUser);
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
// A profile folder's name with its key, as a pattern.
const char kKeyed[] = "-[0-9a-f]{16}";

// The folder of profile `profile` ("profile-1") in `profiles`, under whatever key it
// was given; empty when there is none.
QString Keyed(const QString& profiles, const QString& profile)
{
    const QStringList found = QDir(profiles).entryList({profile + QStringLiteral("-????????????????")},
                                                       QDir::Dirs | QDir::NoSymLinks);
    return found.size() == 1 ? profiles + QLatin1Char('/') + found[0] : QString();
}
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
    // The profile a working office runs with afterwards: a folder, or the name of
    // one without its key ("./profile-1"); empty: not looked at.
    QString fresh;
    // profile-1's folder, when the row made it.
    QString first;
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

// A file where the office's settings folder `user` belongs, in profile `n`.
void UserFileIn(Scene& s, int n)
{
    s.fresh = MakeProfileIn(s.at, n);
    QVERIFY(!s.fresh.isEmpty());
    s.damagedInside = QStringLiteral("/user");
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
        s.first = MakeProfileIn(s.at, 1);
        QVERIFY(QDir().mkpath(s.first + QStringLiteral("/user")));
        s.marker = "an earlier office's settings\n";
        s.officeStarts = starts;
        WriteBytes(s.first + QStringLiteral("/user/registrymodifications.xcu"), s.marker);
    };
}

void UserFileInTheFirstProfile(Scene& s)
{
    UserFileIn(s, 1);
}

// Another copy's office runs on profile-1 (no pool: nothing else starts here), and
// profile-2 has a file for its `user` folder.
void UserFileBesideALiveOffice(Scene& s)
{
    s.live = std::make_unique<WordApplication>(CreateWordBackend());
    UserFileIn(s, 2);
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

// Where an office would put files for the whole machine: its installation (the
// folder above the program's folder) and Debian's spool folder for it.
QStringList MachineWidePlaces()
{
    QStringList places;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString program = QFileInfo(QFileInfo(office).canonicalFilePath()).path();
    if (!office.isEmpty())
        places << QFileInfo(program).path();
    if (QFileInfo::exists(QStringLiteral("/var/spool/libreoffice")))
        places << QStringLiteral("/var/spool/libreoffice");
    return places;
}

// Every name under `places`, links not followed.
QStringList NamesUnder(const QStringList& places)
{
    QStringList names;
    for (const QString& place : places) {
        QDirIterator it(place, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
    }
    return names;
}

// Gives `folder` and all below it to the user nobody, except `keep` (root's).
bool GiveToNobody(const QString& folder, const QString& keep)
{
    QStringList all{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    for (const QString& path : all) {
        if (path != keep && ::lchown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            return false;
    }
    return true;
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
            << setAside.arg(QStringLiteral("%1"), profiles,
                            QStringLiteral("profile-1") + kKeyed + "\\.broken-" + stamp)
            << QString() << profiles << QStringLiteral("profile-1") + kKeyed + "\\.broken-" + stamp;
        QTest::newRow("profile-2/user a file, profile-1 in use")
            << Damage(UserFileBesideALiveOffice) << false << true
            << setAside.arg(QStringLiteral("%1"), profiles,
                            QStringLiteral("profile-2") + kKeyed + "\\.broken-" + stamp)
            << QString() << profiles << QStringLiteral("profile-2") + kKeyed + "\\.broken-" + stamp;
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
        // An office killed while it starts (the OOM killer, a logout, a user's kill)
        // says nothing about its profile: it is not set aside, nor tried again.
        const QString killed = QStringLiteral(
            "Vennamor: the word processor could not be started: The office %1/office exited before "
            "answering \\(killed by signal %2\\)\n");
        QTest::newRow("an office killed while it starts")
            << StandInOffice("kill -KILL $$\n", 2) << false << false
            << killed.arg(QStringLiteral("%1"), QString::number(SIGKILL))
            << killed.arg(QStringLiteral("%1"), QString::number(SIGKILL)) << QString() << QString();
        QTest::newRow("an office ended while it starts")
            << StandInOffice("kill -TERM $$\n", 2) << false << false
            << killed.arg(QStringLiteral("%1"), QString::number(SIGTERM))
            << killed.arg(QStringLiteral("%1"), QString::number(SIGTERM)) << QString() << QString();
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
        if (!scene.fresh.isEmpty()) {
            const QString fresh = QFileInfo(scene.fresh).isDir() ? scene.fresh
                                                                 : Keyed(QFileInfo(scene.fresh).path(),
                                                                         QFileInfo(scene.fresh).fileName());
            QVERIFY2(QFileInfo(fresh + QStringLiteral("/user")).isDir(), qPrintable(scene.fresh));
        }
        if (!scene.untouched.isEmpty())
            QCOMPARE(FilesIn(scene.untouched), QStringList());
        if (!scene.marker.isEmpty()) {
            QCOMPARE(ReadBytes(scene.first + QStringLiteral("/user/registrymodifications.xcu")),
                     scene.marker);
            QCOMPARE(Matching(scene.profiles, QStringLiteral(".*broken.*")), QStringList());
            QCOMPARE(ReadBytes(at + QStringLiteral("/office.starts")).count("started"), scene.officeStarts);
        }
        if (scene.live) {
            // The office beside, whose profile was never touched, still works.
            QVERIFY(QFileInfo(Keyed(scene.profiles, QStringLiteral("profile-1")) + QStringLiteral("/user"))
                        .isDir());
            QCOMPARE(ErrorOf([&] { scene.live->quit(); }), QString());
            scene.live.reset();
        }
        QVERIFY(OfficeCountBecomes(at, 0));
    }

    // Of the profiles set aside, the newest few are kept (this one and two before
    // it), older ones go, older versions' among them; one that an office still
    // holds stays, and so does everything else in the folder.
    void setAsideProfilesAreBounded()
    {
        TestEnvironment env;
        const QString profiles = env.root() + QStringLiteral("/cache/Karvento/Vennamor");
        const QString first = MakeProfileIn(env.root(), 1);
        QVERIFY(!first.isEmpty());
        WriteBytes(first + QStringLiteral("/user"), kDamaged);
        const QStringList kept = {QStringLiteral("profile-2-00000000000000aa.broken-20260103-000000-2"),
                                  QStringLiteral("profile-1-0123456789abcdef.broken-20260103-000000")};
        const QStringList removed = {QStringLiteral("profile-1-0123456789abcdef.broken-20260102-000000"),
                                     QStringLiteral("profile-1.broken-20250101-000000")};
        const QString held = QStringLiteral("profile-3-00000000000000bb.broken-20240101-000000");
        const QString other = QStringLiteral("profile-1-notes");
        for (const QString& name : kept + removed + QStringList{held, other}) {
            QVERIFY(QDir().mkpath(profiles + QLatin1Char('/') + name + QStringLiteral("/user")));
            WriteBytes(profiles + QLatin1Char('/') + name + QStringLiteral("/user/registrymodifications.xcu"),
                       "settings\n");
        }
        const int holdFd = ::open(QFile::encodeName(profiles + QLatin1Char('/') + held).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(holdFd >= 0);
        QCOMPARE(::flock(holdFd, LOCK_EX | LOCK_NB), 0);

        const Start start = RunCheck();
        ::close(holdFd);

        QCOMPARE(start.out, QByteArray("started\n"));
        // The one set aside now, beside those made above.
        QStringList setAside = Matching(profiles, QStringLiteral("profile-1-0123456789abcdef\\.broken-") +
                                                      QString::fromLatin1(kStamp));
        for (const QString& name : kept + removed)
            setAside.removeAll(name);
        QCOMPARE(setAside.size(), 1);
        QStringList now = Matching(profiles, QStringLiteral(".*broken.*|profile-1-notes"));
        for (const QString& name : kept + setAside + QStringList{held, other})
            QVERIFY2(now.removeAll(name) == 1, qPrintable(name));
        QCOMPARE(now, QStringList());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // The office's cache of the machine's shared extensions lies in its profile: a
    // run (as root too) makes nothing under the office's installation nor
    // /var/spool/libreoffice, where a folder made by root alone would stop every
    // other user's office.
    void nothingIsMadeMachineWide()
    {
        TestEnvironment env;
        const QStringList places = MachineWidePlaces();
        QVERIFY(!places.isEmpty());
        const QStringList before = NamesUnder(places);

        const Start start = RunCheck();

        QCOMPARE(start.out, QByteArray("started\n"));
        QCOMPARE(start.err, QByteArray());
        QStringList made = NamesUnder(places);
        for (const QString& name : before)
            made.removeOne(name);
        QCOMPARE(made, QStringList());
        // The office used the cache it was given.
        const QString first =
            Keyed(env.root() + QStringLiteral("/cache/Karvento/Vennamor"), QStringLiteral("profile-1"));
        QVERIFY2(QFileInfo(first + QStringLiteral("/shared-extensions/uno_packages")).isDir(),
                 qPrintable(first));
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // An extension cache that the office may not read (as one made by an office run
    // as root is for everybody else) stops the office: standard error names the
    // folder and what to do, without the crash's stack, and the profile is set
    // aside for a new one, with which the office starts.
    void anUnreadableExtensionCacheIsNamed()
    {
        TestEnvironment env;
        const bool root = ::geteuid() == 0;
        // Root reads every folder: the check runs as the user nobody, in folders of theirs.
        const QString home = env.root() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/temp")));
        env.setEnv("HOME", QFile::encodeName(home));
        for (const char* name : {"TMPDIR", "TEMP", "TMP"})
            env.setEnv(name, QFile::encodeName(home + QStringLiteral("/temp")));
        env.setEnv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
        env.setEnv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        env.setEnv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/run")));
        const QString first = MakeProfileIn(home, 1);
        QVERIFY(!first.isEmpty());
        QVERIFY(QDir().mkpath(first + QStringLiteral("/user")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
        QCOMPARE(::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700), 0);
        QVERIFY(QDir().mkpath(home + QStringLiteral("/config")));
        const QString cache = first + QStringLiteral("/shared-extensions/uno_packages");
        QVERIFY(QDir().mkpath(cache));
        if (root) {
            QCOMPARE(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
            QVERIFY(GiveToNobody(home, cache));
            QCOMPARE(::chmod(QFile::encodeName(cache).constData(), 0700), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(cache).constData(), 0), 0);
        }
        const auto asNobody = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        };

        const Start start = RunCheck(root ? std::function<void()>(asNobody) : std::function<void()>());
        ::chmod(QFile::encodeName(cache).constData(), 0700);

        QCOMPARE(start.out, QByteArray("started\n"));
        const QString err = QString::fromUtf8(start.err);
        const QString owner = root ? QStringLiteral("the user root \\(uid 0\\)") : QStringLiteral("[^)]+\\)");
        const QRegularExpression says(QRegularExpression::anchoredPattern(
            QStringLiteral(
                "Vennamor: The office \\S+ exited before answering \\(killed by signal 6\\): the office "
                "could "
                "not set up its extensions: it cannot read its extension cache %1 \\(a folder of %2, "
                "mode %3\\), which an office run as that user may have made\\. Ask an administrator to "
                "remove that folder or to make it yours \\(chown -R \\d+ %1\\), and start again\\. The "
                "office's profile was set aside as \\S+, and the office started with a new one\\.\n")
                .arg(QRegularExpression::escape(cache), owner,
                     root ? QStringLiteral("0700") : QStringLiteral("0000"))));
        QVERIFY2(says.match(err).hasMatch(), start.err.constData());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestProfileOffice)
#include "test_profile_office.moc"
