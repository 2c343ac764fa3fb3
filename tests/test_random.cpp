// The timer-seeded random source, the program's end and the program folder.
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/RandomSource.h"

#include <QSet>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

class TestRandom : public QObject {
    Q_OBJECT

private slots:
    void classicSequence();
    void reseedMixesIntoTheState();
    void digitsCoverTheirRange_data();
    void digitsCoverTheirRange();
    void currentRandomIsReplaceable();
    void secondsSinceMidnight();
    void endRunsHooksOnceInOrderThenLeaves();
    void endHandlerReplacesHooksAndExit();
    void programFolder();
};

void TestRandom::classicSequence()
{
    TimerRandom random;
    QCOMPARE(random.state(), 0x50000u);
    unsigned state = 0x50000;
    for (int i = 0; i < 1000; ++i) {
        state = unsigned((quint64(state) * 0x43FD43FDull + 0xC39EC3ull) & 0xFFFFFFull);
        const double r = random.Rnd();
        QCOMPARE(random.state(), state);
        QCOMPARE(r, state / 16777216.0);
        QVERIFY(r >= 0.0 && r < 1.0);
    }
    // The first draw of a fresh generator, the classic Basic's well-known 0.7055475.
    TimerRandom fresh;
    QCOMPARE(float(fresh.Rnd()), 0.7055475f);
}

void TestRandom::reseedMixesIntoTheState()
{
    TimerRandom random;
    random.RandomizeWith(45296.5);  // 12:34:56.5
    // The seed's upper 32 bits 0x40E61E10: 0x1E10 ^ 0x40E6 = 0x5EF6 replaces bits 8..23.
    QCOMPARE(random.state(), 0x5EF600u);
    const double first = random.Rnd();
    const unsigned lowByte = random.state() & 0xFF;
    random.RandomizeWith(45296.5);  // the same timer value again
    QCOMPARE(random.state(), 0x5EF600u | lowByte);
    QVERIFY(lowByte != 0);
    QVERIFY(random.Rnd() != first);
}

void TestRandom::digitsCoverTheirRange_data()
{
    QTest::addColumn<int>("span");
    QTest::newRow("file name digits 1..9") << 9;
    QTest::newRow("home page draw 1..100") << 100;
}

void TestRandom::digitsCoverTheirRange()
{
    QFETCH(int, span);
    TimerRandom random;
    random.RandomizeWith(double(SecondsSinceMidnight()));
    QSet<int> seen;
    for (int i = 0; i < 100000; ++i) {
        const int n = int(std::floor(span * random.Rnd())) + 1;
        QVERIFY(n >= 1 && n <= span);
        seen.insert(n);
    }
    QCOMPARE(seen.size(), span);
}

void TestRandom::currentRandomIsReplaceable()
{
    struct Seven : RandomSource {
        int reseeds = 0;
        void Randomize() override { ++reseeds; }
        double Rnd() override { return 0.06; }  // floor(100 * 0.06) + 1 = 7
    } seven;
    RandomSource& before = CurrentRandom();
    SetRandom(&seven);
    CurrentRandom().Randomize();
    QCOMPARE(int(std::floor(100 * CurrentRandom().Rnd())) + 1, 7);
    QCOMPARE(seven.reseeds, 1);
    SetRandom(nullptr);
    QCOMPARE(&CurrentRandom(), &before);
    QVERIFY(dynamic_cast<TimerRandom*>(&CurrentRandom()));
}

void TestRandom::secondsSinceMidnight()
{
    const float before = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
    const float s = SecondsSinceMidnight();
    QVERIFY(s >= 0.0f && s < 86400.0f);
    if (before < s)  // not across midnight
        QVERIFY(s - before < 1.0f);
}

void TestRandom::endRunsHooksOnceInOrderThenLeaves()
{
    // In a child process, since the real end leaves the process.
    int out[2];
    QCOMPARE(::pipe(out), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::atexit([] { std::printf("atexit "); });
        AddShutdownHook([] { std::printf("first "); });
        AddShutdownHook([] {
            std::printf("second ");
            EndProgramNow();  // ending again from a hook runs nothing twice
        });
        std::printf("buffered ");  // still in stdio's buffer: must reach the pipe
        EndProgramNow();
        std::printf("after ");
        std::fflush(stdout);
        ::_exit(3);
    }
    ::close(out[1]);
    QByteArray output;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, int(n));
    ::close(out[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(output, QByteArray("buffered first second "));
}

void TestRandom::endHandlerReplacesHooksAndExit()
{
    int hookRuns = 0;
    int handlerRuns = 0;
    AddShutdownHook([&] { ++hookRuns; });
    SetProgramEndHandler([&] { ++handlerRuns; });
    EndProgramNow();
    EndProgramNow();
    SetProgramEndHandler(nullptr);
    QCOMPARE(handlerRuns, 2);
    QCOMPARE(hookRuns, 0);
}

void TestRandom::programFolder()
{
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
    SetProgramFolder("/opt/elsewhere");
    QCOMPARE(ProgramFolder(), QString("/opt/elsewhere"));
    SetProgramFolder(QString());
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestRandom)
#include "test_random.moc"
