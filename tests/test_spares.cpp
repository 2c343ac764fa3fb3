// Whole programs with their spare offices against the real office: every way the
// program ends leaves no office running (or none past the next start), stopped
// spares do not hold up its end nor a press, a spare that died while idle costs
// the user nothing, and two copies at once each keep spares of their own.
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace vennamor {

namespace {

const QStringList kFirst = {QStringLiteral("Ada Quill"), QStringLiteral("9 Lantern Row"),
                            QStringLiteral("Fenwick"), QStringLiteral("VT"), QStringLiteral("05401")};
const QStringList kSecond = {QStringLiteral("Bram Stoke"), QStringLiteral("14 Cinder Lane"),
                             QStringLiteral("Oxbury"), QStringLiteral("ME"), QStringLiteral("04011")};

// A copy of the program; what it printed so far is kept, and what it wrote on its
// error output when `keepErrors` is set (else that is passed on).
struct Copy {
    QProcess process;
    QByteArray said;
    bool keepErrors = false;
    QByteArray errors;

    void start(const QStringList& args)
    {
        process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VENNAMOR_SPARE_PROGRAM), args);
    }
    void read()
    {
        said += process.readAllStandardOutput();
        if (keepErrors)
            errors += process.readAllStandardError();
    }
    bool says(const QByteArray& line, int ms = 240000)
    {
        return QTest::qWaitFor(
                   [&] {
                       read();
                       return said.split('\n').contains(line) || process.state() == QProcess::NotRunning;
                   },
                   ms) &&
               said.split('\n').contains(line);
    }
    bool ends(int ms = 240000)
    {
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(ms);
        read();
        return ended;
    }
};

// Profiles the program set aside as broken, anywhere in the test's folders.
QStringList ProfilesSetAside(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QLatin1String(".broken-")))
            found << path;
    }
    return found;
}

// Offices under the test's root that outlive a failed check (the fault under test)
// are killed by pid when the case ends, so no later test finds them.
struct EndWhatIsLeft {
    QString root;
    ~EndWhatIsLeft()
    {
        for (const OfficeProcessInfo& o : OfficesUnder(root))
            ::kill(o.pid, SIGKILL);
    }
};

const QByteArray kLeftOfficeEnded =
    "Vennamor: An office left running by a copy of the program that was killed "
    "still used the profile ";

void CheckSheet(const QString& document, const QStringList& values, const QStringList& others)
{
    const QString text = AntiwordText(document);
    QCOMPARE(text.count(values[0]), 30);
    QCOMPARE(text.count(values[1]), 30);
    QCOMPARE(text.count(QStringLiteral("%1, %2 %3").arg(values[2], values[3], values[4])), 30);
    QCOMPARE(text.count(others[0]), 0);
}

}  // namespace

class TestSpares : public QObject {
    Q_OBJECT

private slots:
    // Two spares, more than the program keeps by default: every end and every fault
    // here has to deal with more than one office at a time.
    void init() { qputenv("VENNAMOR_SPARE_OFFICES", "2"); }

    void everyEndEndsTheSpares_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");  // 0: the program ends itself
        QTest::newRow("main window closed") << QStringLiteral("close-main") << 0;
        QTest::newRow("preview closed while spares start") << QStringLiteral("close-preview") << 0;
        QTest::newRow("SIGTERM") << QStringLiteral("wait") << int(SIGTERM);
        QTest::newRow("killed") << QStringLiteral("wait") << int(SIGKILL);
    }

    void everyEndEndsTheSpares()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        TestEnvironment env;
        Copy copy;
        copy.start({mode});
        QVERIFY2(copy.says("ready"), copy.said.constData());
        // The spares run: the end below has something to end.
        QVERIFY(OfficesUnder(env.root()).size() >= 2);
        if (signal)
            ::kill(pid_t(copy.process.processId()), signal);
        else
            copy.process.write("go\n");
        QVERIFY(copy.ends());
        if (!signal) {
            QCOMPARE(copy.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(copy.process.exitCode(), 0);
            QVERIFY2(!copy.said.contains("did not end"), copy.said.constData());
        }
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // The program ended the way `killall` or `pkill` of its name ends it, with
    // SIGTERM or SIGKILL: every process of the test's tree that carries the
    // program's name is signalled, and in some rows the guards over the offices
    // too. No office outlives that: each office is its guard's own child and dies
    // with it, also when the guards are killed along with the program. The next
    // start then works as ever, ends nothing left over, and sets no healthy
    // profile aside.
    void killedByName_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("guardsToo");
        QTest::newRow("killall -TERM") << int(SIGTERM) << false;
        QTest::newRow("killall -KILL") << int(SIGKILL) << false;
        QTest::newRow("SIGTERM to the program and its guards") << int(SIGTERM) << true;
        QTest::newRow("SIGKILL to the program and its guards") << int(SIGKILL) << true;
    }

    void killedByName()
    {
        QFETCH(int, signal);
        QFETCH(bool, guardsToo);
        TestEnvironment env;
        const EndWhatIsLeft cleanUp{env.root()};
        Copy copy;
        copy.start({QStringLiteral("wait")});
        QVERIFY2(copy.says("ready"), copy.said.constData());
        QVERIFY(OfficesUnder(env.root()).size() >= 2);
        const pid_t program = pid_t(copy.process.processId());
        QList<pid_t> victims = NamedLike(program);
        QVERIFY(victims.contains(program));
        if (guardsToo) {
            const QList<pid_t> guards = GuardsOf(program, env.root());
            QVERIFY(guards.size() >= 2);
            for (pid_t guard : guards)
                if (!victims.contains(guard))
                    victims.append(guard);
        }
        for (pid_t pid : victims)
            ::kill(pid, signal);
        QVERIFY(copy.ends());
        QVERIFY(OfficeCountBecomes(env.root(), 0));

        const QString out = env.root() + QStringLiteral("/labels.doc");
        Copy next;
        next.keepErrors = true;
        next.start(QStringList{QStringLiteral("run"), out} + kFirst);
        QVERIFY2(next.says("ready"), next.said + next.errors);
        next.process.write("go\n");
        QVERIFY(next.ends());
        QVERIFY2(next.said.split('\n').contains("sheet made"), next.said + next.errors);
        CheckSheet(out, kFirst, kSecond);
        QVERIFY2(!next.errors.contains(kLeftOfficeEnded), next.errors.constData());
        QCOMPARE(ProfilesSetAside(env.root()), QStringList());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // Both spares stopped (SIGSTOP) when the main window is closed: the program ends
    // at once, far within one call deadline (an hour here), and takes the stopped
    // offices with it.
    void stoppedSparesAtExit()
    {
        TestEnvironment env;
        env.setEnv("VENNAMOR_OFFICE_TIMEOUT", "3600");
        const EndWhatIsLeft cleanUp{env.root()};
        Copy copy;
        copy.start({QStringLiteral("close-main")});
        QVERIFY2(copy.says("ready"), copy.said.constData());
        const QList<OfficeProcessInfo> offices = OfficesUnder(env.root());
        QVERIFY(offices.size() >= 2);
        for (const OfficeProcessInfo& o : offices)
            QCOMPARE(::kill(o.pid, SIGSTOP), 0);
        copy.process.write("go\n");
        // A generous bound that is still a small part of one deadline.
        const bool ended = copy.ends(240000);
        if (!ended) {
            for (const OfficeProcessInfo& o : offices)
                ::kill(o.pid, SIGCONT);
        }
        QVERIFY2(ended, "the program waited for its stopped spares");
        QCOMPARE(copy.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.process.exitCode(), 0);
        QVERIFY2(!copy.said.contains("did not end"), copy.said.constData());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // Every office stopped (SIGSTOP) while the program waits, as a frozen desktop
    // leaves them: the press does not meet a stopped spare and wait out its call
    // deadline. Each is found not to answer and replaced before it is handed out,
    // and the sheet is made by live offices, with no box but the save dialog and
    // "Done." (a stopped office would have given the deadline's box).
    void stoppedSparesReplacedAtThePress()
    {
        TestEnvironment env;
        const EndWhatIsLeft cleanUp{env.root()};
        const QString out = env.root() + QStringLiteral("/labels.doc");
        Copy copy;
        copy.keepErrors = true;
        copy.start(QStringList{QStringLiteral("run"), out} + kFirst);
        QVERIFY2(copy.says("ready"), copy.said + copy.errors);
        const QList<OfficeProcessInfo> stopped = OfficesUnder(env.root());
        QVERIFY(stopped.size() >= 2);
        for (const OfficeProcessInfo& o : stopped)
            QCOMPARE(::kill(o.pid, SIGSTOP), 0);
        copy.process.write("go\n");
        QVERIFY(copy.ends());
        QVERIFY2(copy.said.split('\n').contains("sheet made"), copy.said + copy.errors);
        QVERIFY2(!copy.said.contains("did not finish"), copy.said.constData());
        CheckSheet(out, kFirst, kSecond);
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // No office can be started: the advice, and the end, leave nothing running.
    void endAfterTheAdvice()
    {
        TestEnvironment env;
        env.setEnv("VENNAMOR_SOFFICE", QFile::encodeName(env.root() + QStringLiteral("/no-such-soffice")));
        Copy copy;
        copy.start({QStringLiteral("advice")});
        QVERIFY(copy.ends());
        QCOMPARE(copy.process.exitCode(), 0);
        QVERIFY2(!copy.said.contains("went on"), copy.said.constData());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // A spare killed while it waits: the run still makes the whole sheet, with no
    // box but the save dialog and "Done.".
    void spareKilledWhileIdle()
    {
        TestEnvironment env;
        const QString out = env.root() + QStringLiteral("/labels.doc");
        Copy copy;
        copy.start(QStringList{QStringLiteral("kill-spare-run"), out} + kFirst);
        QVERIFY(copy.ends());
        QVERIFY2(copy.said.split('\n').contains("sheet made"), copy.said.constData());
        CheckSheet(out, kFirst, kSecond);
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // Ten runs in a row, each pressed again right after the one before: every
    // sheet whole with its own values (none of the run before), the offices that
    // served kept for the next runs, and none left once the program ends.
    void tenRunsInARow()
    {
        TestEnvironment env;
        const EndWhatIsLeft cleanUp{env.root()};
        const QString out = env.root() + QStringLiteral("/labels.doc");
        Copy copy;
        copy.start(QStringList{QStringLiteral("runs"), out} + kFirst);
        QVERIFY(copy.ends());
        QVERIFY2(copy.said.split('\n').contains("sheets made"), copy.said.constData());
        for (int n = 1; n <= 10; ++n) {
            QStringList values = kFirst;
            values[0] += QStringLiteral(" %1").arg(n);
            QStringList before = kSecond;
            if (n > 1)
                before[0] = kFirst[0] + QStringLiteral(" %1").arg(n - 1);
            CheckSheet(QStringLiteral("%1-%2").arg(out).arg(n), values, before);
        }
        // The offices that served the last run are kept as spares for the next:
        // which of them (those of the first run or later ones) depends on timing.
        const QByteArray mark = "offices kept: ";
        const qsizetype at = copy.said.indexOf(mark);
        QVERIFY2(at >= 0, copy.said.constData());
        const QByteArray kept = copy.said.mid(at + mark.size()).split('\n').value(0);
        QVERIFY2(kept.toInt() >= 1, copy.said.constData());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // Two copies of the program at once, each with its spares up (four offices, no
    // profile shared), each make their own sheet.
    void twoCopiesAtOnce()
    {
        TestEnvironment env;
        const QString out[2] = {env.root() + QStringLiteral("/first.doc"),
                                env.root() + QStringLiteral("/second.doc")};
        const QStringList values[2] = {kFirst, kSecond};
        Copy copies[2];
        for (int i = 0; i < 2; ++i)
            copies[i].start(QStringList{QStringLiteral("run"), out[i]} + values[i]);
        for (Copy& copy : copies)
            QVERIFY2(copy.says("ready"), copy.said.constData());
        const QList<OfficeProcessInfo> offices = OfficesUnder(env.root());
        QCOMPARE(offices.size(), 4);
        QSet<QString> profiles;
        for (const OfficeProcessInfo& o : offices)
            profiles.insert(o.profile);
        QCOMPARE(profiles.size(), 4);
        for (Copy& copy : copies)
            copy.process.write("go\n");
        for (int i = 0; i < 2; ++i) {
            QVERIFY(copies[i].ends());
            QVERIFY2(copies[i].said.split('\n').contains("sheet made"), copies[i].said.constData());
        }
        for (int i = 0; i < 2; ++i)
            CheckSheet(out[i], values[i], values[1 - i]);
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }

    // Another user's socket at profile-1's single-instance pipe (which they could
    // only have found by reading an office's command line): the program passes that
    // profile over, says so once, and its offices start with the next ones, with
    // and without spares.
    void anotherUsersPipeAtTheFirstProfile_data()
    {
        QTest::addColumn<int>("spares");
        QTest::newRow("no spares") << 0;
        QTest::newRow("two spares") << 2;
    }

    void anotherUsersPipeAtTheFirstProfile()
    {
        QFETCH(int, spares);
        if (::geteuid() != 0)
            QSKIP("a socket of another user's needs root to make (the user nobody's, through setuid)");
        TestEnvironment env;
        const EndWhatIsLeft cleanUp{env.root()};
        qputenv("VENNAMOR_SPARE_OFFICES", QByteArray::number(spares));
        const QString first = MakeProfileIn(env.root(), 1);
        QVERIFY(!first.isEmpty());
        const QString pipe = SingleInstancePipeOf(first);
        QProcess squatter;
        squatter.start(QStringLiteral(VENNAMOR_FAKE_OFFICE),
                       {QStringLiteral("listen-as-nobody"), pipe, QStringLiteral("0777")});
        QVERIFY(squatter.waitForReadyRead(30000));
        QCOMPARE(squatter.readLine().trimmed(), QByteArray("ready"));
        const auto endSquatter = qScopeGuard([&] {
            squatter.kill();
            squatter.waitForFinished(30000);
            ::unlink(QFile::encodeName(pipe).constData());
        });

        const QString out = env.root() + QStringLiteral("/labels.doc");
        Copy copy;
        copy.keepErrors = true;
        copy.start(QStringList{QStringLiteral("run"), out} + kFirst);
        QVERIFY2(copy.says("ready"), copy.said.constData());
        const QList<OfficeProcessInfo> ready = OfficesUnder(env.root());
        QCOMPARE(ready.size(), spares);
        for (const OfficeProcessInfo& office : ready)
            QVERIFY2(!office.profile.contains(QLatin1String("/profile-1-")), qPrintable(office.profile));
        copy.process.write("go\n");
        QVERIFY(copy.ends());
        QVERIFY2(copy.said.split('\n').contains("sheet made"), copy.said.constData());
        CheckSheet(out, kFirst, kSecond);
        const QByteArray passedOver =
            "; the office profile " + QFile::encodeName(first) + " was passed over for the next.";
        QCOMPARE(copy.errors.count(passedOver), 1);
        QVERIFY2(copy.errors.contains(
                     "Vennamor: The office's single-instance pipe " + QFile::encodeName(pipe) +
                     " belongs to the user nobody (uid 65534), not to the user root (uid 0)" + passedOver),
                 copy.errors.constData());
        // The socket is not ours to remove; the profile stays as it was.
        QVERIFY(QFileInfo::exists(pipe));
        QVERIFY(ProfilesSetAside(env.root()).isEmpty());
        QVERIFY(OfficeCountBecomes(env.root(), 0));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestSpares)
#include "test_spares.moc"
