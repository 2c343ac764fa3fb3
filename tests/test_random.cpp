// The timer-seeded random source, the program's end and the program folder.
#include "common/ProgramEnd.h"
#include "common/ProgramFolder.h"
#include "common/RandomSource.h"
#include "common/TestSeams.h"

#include <QSet>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vennamor {

class TestRandom : public QObject {
    Q_OBJECT

private slots:
    void classicSequence_data();
    void classicSequence();
    void reseed_data();
    void reseed();
    void reseedKeepsTheLowestByte();
    void digitsCoverTheirRange_data();
    void digitsCoverTheirRange();
    void currentRandomIsReplaceable();
    void secondsSinceMidnight();
    void endRunsHooksOnceInOrderThenLeaves();
    void endHandlerReplacesHooksAndExit();
    void hooksAddedAndDroppedOnManyThreads();
    void programFolder();
};

// The values below were taken once from the generator and hold to the classic
// generator's documented rule: state' = (state x 1140671485 + 12820163) mod 2^24, from
// 327680 (0x50000), the fraction being state / 2^24.
void TestRandom::classicSequence_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("shown");  // as the classic Basic prints it, 7 digits
    QTest::newRow("1st") << 1 << 0xB49EC3u << "0.7055475";
    QTest::newRow("2nd") << 2 << 0x888E7Au << "0.533424";
    QTest::newRow("3rd") << 3 << 0x945B55u << "0.5795186";
    QTest::newRow("4th") << 4 << 0x4A20C4u << "0.2895625";
    QTest::newRow("5th") << 5 << 0x4D4C77u << "0.301948";
    QTest::newRow("6th") << 6 << 0xC6555Eu << "0.7747401";
    QTest::newRow("7th") << 7 << 0x0396A9u << "0.01401764";
    QTest::newRow("8th") << 8 << 0xC2BEC8u << "0.7607236";
    QTest::newRow("9th") << 9 << 0xD0826Bu << "0.81449";
    QTest::newRow("10th") << 10 << 0xB58382u << "0.7090379";
}

void TestRandom::classicSequence()
{
    QFETCH(int, draws);
    QFETCH(uint, state);
    QFETCH(QString, shown);
    TimerRandom random;
    QCOMPARE(random.state(), 0x50000u);
    double r = 0;
    for (int i = 0; i < draws; ++i)
        r = random.Rnd();
    QCOMPARE(random.state(), state);
    QCOMPARE(r, state / 16777216.0);
    QCOMPARE(QString::number(float(r), 'g', 7), shown);
}

void TestRandom::reseed_data()
{
    QTest::addColumn<float>("seed");
    QTest::addColumn<uint>("reseeded");
    QTest::addColumn<QList<uint>>("states");  // after the first three draws
    QTest::newRow("midnight") << 0.0f << 0x000000u << QList<uint>{0xC39EC3, 0x5B8E7A, 0x1B5B55};
    QTest::newRow("1.5 s") << 1.5f << 0x3FF800u << QList<uint>{0xE3B6C3, 0x5B467A, 0xFC3355};
    QTest::newRow("a thousandth") << 0.001f << 0x5D1D00u << QList<uint>{0x6047C3, 0x69937A, 0x454C55};
    // The seed's upper 32 bits 0x40E61E10: 0x1E10 ^ 0x40E6 = 0x5EF6 replaces bits 8..23.
    QTest::newRow("12:34:56.5") << 45296.5f << 0x5EF600u << QList<uint>{0xFEBCC3, 0xA2347A, 0x5F6955};
    QTest::newRow("noon") << 43200.0f << 0x58E500u << QList<uint>{0x8CEFC3, 0x839B7A, 0x173455};
    QTest::newRow("last tick of the day")
        << 86399.99f << 0x570A00u << QList<uint>{0x6680C3, 0x7AE87A, 0xA54D55};
}

void TestRandom::reseed()
{
    QFETCH(float, seed);
    QFETCH(uint, reseeded);
    QFETCH(QList<uint>, states);
    TimerRandom random;
    random.RandomizeWith(double(seed));
    QCOMPARE(random.state(), reseeded);
    QList<uint> drawn;
    for (int i = 0; i < 3; ++i) {
        const double r = random.Rnd();
        QVERIFY(r >= 0.0 && r < 1.0);
        drawn << random.state();
    }
    QCOMPARE(drawn, states);
}

void TestRandom::reseedKeepsTheLowestByte()
{
    TimerRandom random;
    random.RandomizeWith(45296.5);
    const double first = random.Rnd();
    QCOMPARE(random.state(), 0xFEBCC3u);
    random.RandomizeWith(45296.5);  // the same timer value again
    QCOMPARE(random.state(), 0x5EF6C3u);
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
    struct Fixed : RandomSource {
        explicit Fixed(double r) : r(r) {}
        double r;
        int reseeds = 0;
        void Randomize() override { ++reseeds; }
        double Rnd() override { return r; }
    };
    Fixed seven(0.06);  // floor(100 * 0.06) + 1 = 7
    Fixed other(0.5);
    RandomSource& before = CurrentRandom();
    QVERIFY(dynamic_cast<TimerRandom*>(&before));
    {
        const RandomOverride outer(seven);
        CurrentRandom().Randomize();
        QCOMPARE(int(std::floor(100 * CurrentRandom().Rnd())) + 1, 7);
        QCOMPARE(seven.reseeds, 1);
        {
            const RandomOverride inner(other);
            QCOMPARE(CurrentRandom().Rnd(), 0.5);
        }
        QCOMPARE(&CurrentRandom(), &seven);  // the inner guard gave the outer one back
    }
    QCOMPARE(&CurrentRandom(), &before);
}

void TestRandom::secondsSinceMidnight()
{
    const float before = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
    const float s = SecondsSinceMidnight();
    QVERIFY(s >= 0.0f && s < 86400.0f);
    if (before < s)  // not across midnight
        QVERIFY(s - before < 1.0f);
}

namespace {

// Runs `body` in a child process, since the real end leaves the process, and checks
// that the child ended with status 0 (a `body` that returns leaves with 3) having
// written `expected` to its standard output.
void CheckEndInChild(const std::function<void()>& body, const QByteArray& expected)
{
    int out[2];
    QCOMPARE(::pipe(out), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        body();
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
    QCOMPARE(output, expected);
}

}  // namespace

void TestRandom::endRunsHooksOnceInOrderThenLeaves()
{
    CheckEndInChild(
        [] {
            std::atexit([] { std::printf("atexit "); });
            {
                const ScopedShutdownHook dropped([] { std::printf("dropped "); });
            }
            AddShutdownHook([] { std::printf("first "); });
            const ScopedShutdownHook scoped([] { std::printf("scoped "); });
            AddShutdownHook([] {
                std::printf("second ");
                EndProgramNow();  // ending again from a hook runs nothing twice
            });
            {
                // While a handler is in place it runs instead of the end; after its guard,
                // the real end is back.
                const ProgramEndOverride handler([] { std::printf("handler "); });
                EndProgramNow();
            }
            std::printf("buffered ");  // still in stdio's buffer: must reach the pipe
            EndProgramNow();
            std::printf("after ");
            std::fflush(stdout);
        },
        "handler buffered first scoped second ");
}

void TestRandom::endHandlerReplacesHooksAndExit()
{
    int hookRuns = 0;
    int outerRuns = 0;
    int innerRuns = 0;
    const ScopedShutdownHook hook([&] { ++hookRuns; });
    const ProgramEndOverride outer([&] { ++outerRuns; });
    {
        const ProgramEndOverride inner([&] { ++innerRuns; });
        EndProgramNow();
        EndProgramNow();
    }
    EndProgramNow();
    QCOMPARE(innerRuns, 2);
    QCOMPARE(outerRuns, 1);
    QCOMPARE(hookRuns, 0);
}

void TestRandom::hooksAddedAndDroppedOnManyThreads()
{
    // Threads add hooks where their work begins and drop scoped ones, all at once;
    // every hook kept runs at the end, once, and no dropped one. The end runs in a
    // child process, since it leaves.
    static std::atomic<int> ran{0};
    std::vector<std::vector<std::unique_ptr<ScopedShutdownHook>>> kept(8);
    std::vector<std::thread> threads;
    for (auto& mine : kept) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < 20000; ++i) {
                const ScopedShutdownHook dropped([] { ran += 1000; });
                if (i % 5000 == 0)
                    mine.push_back(std::make_unique<ScopedShutdownHook>([] { ++ran; }));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const ScopedShutdownHook report([] { std::printf("ran %d", ran.load()); });

    CheckEndInChild([] { EndProgramNow(); }, "ran 32");
}

void TestRandom::programFolder()
{
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
    {
        const ProgramFolderOverride outer("/opt/elsewhere");
        QCOMPARE(ProgramFolder(), QString("/opt/elsewhere"));
        {
            const ProgramFolderOverride inner("/srv/other");
            QCOMPARE(ProgramFolder(), QString("/srv/other"));
        }
        QCOMPARE(ProgramFolder(), QString("/opt/elsewhere"));
    }
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
}

}  // namespace vennamor

QTEST_GUILESS_MAIN(vennamor::TestRandom)
#include "test_random.moc"
