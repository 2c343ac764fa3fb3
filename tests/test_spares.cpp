// Whole programs with their spare offices against the real office: every way the
// program ends leaves no office running, a spare that died while idle costs the user
// nothing, and two copies at once each keep spares of their own.
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace vennamor {

namespace {

const QStringList kFirst = {QStringLiteral("Ada Quill"), QStringLiteral("9 Lantern Row"),
                            QStringLiteral("Fenwick"), QStringLiteral("VT"), QStringLiteral("05401")};
const QStringList kSecond = {QStringLiteral("Bram Stoke"), QStringLiteral("14 Cinder Lane"),
                             QStringLiteral("Oxbury"), QStringLiteral("ME"), QStringLiteral("04011")};

// A copy of the program; what it printed so far is kept.
struct Copy {
    QProcess process;
    QByteArray said;

    void start(const QStringList& args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VENNAMOR_SPARE_PROGRAM), args);
    }
    bool says(const QByteArray& line, int ms = 240000)
    {
        return QTest::qWaitFor(
                   [&] {
                       said += process.readAllStandardOutput();
                       return said.split('\n').contains(line) || process.state() == QProcess::NotRunning;
                   },
                   ms) &&
               said.split('\n').contains(line);
    }
    bool ends(int ms = 240000)
    {
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(ms);
        said += process.readAllStandardOutput();
        return ended;
    }
};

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
    void init() { qunsetenv("VENNAMOR_SPARE_OFFICES"); }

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
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestSpares)
#include "test_spares.moc"
