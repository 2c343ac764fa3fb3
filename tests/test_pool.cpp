// The spare offices, over the word-processor double: what is handed out, what is
// started again, and what is ended, on the pool's own threads.
#include "common/AppError.h"
#include "common/ProgramEnd.h"
#include "common/TestSeams.h"
#include "labels/IsInstalled.h"
#include "labels/OfficePool.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace vennamor {

namespace {

using Control = FakeWordBackend::Control;

// The pool's office maker: doubles, made on whichever thread asks, held back while
// `held` is set, failing while `failWith` is set.
struct Offices {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int holdFrom = -1;  // >= 0: held from this many offices made on
    QString failWith;
    int entered = 0;
    std::vector<std::thread::id> enteredOn;
    std::vector<std::shared_ptr<Control>> made;
    std::vector<std::thread::id> madeOn;

    OfficePool::Maker maker()
    {
        return [this]() -> std::unique_ptr<WordBackend> {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            enteredOn.push_back(std::this_thread::get_id());
            if (holdFrom >= 0 && int(made.size()) >= holdFrom)
                held = true;
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return !held; });
            if (!failWith.isEmpty())
                throw AppError(failWith);
            auto control = std::make_shared<Control>();
            made.push_back(control);
            madeOn.push_back(std::this_thread::get_id());
            return std::make_unique<FakeWordBackend>(control);
        };
    }
    void holdFromMade(int count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdFrom = count;
    }
    void hold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = on;
        changed.notify_all();
    }
    int madeCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(made.size());
    }
    int enteredCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }
    std::shared_ptr<Control> at(int i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return made.at(size_t(i));
    }
};

std::shared_ptr<Control> ControlOf(const std::unique_ptr<WordBackend>& office)
{
    return static_cast<FakeWordBackend*>(office.get())->control();
}

const QByteArray kTemplate = QByteArrayLiteral("the label template");
const QString kWarmUp = QStringLiteral("warmUp(18 bytes)");
constexpr int kLong = 30000;

// One run's use of an office of `pool`'s, as the program makes it: opened, closed,
// quit (handed back). `beforeQuit` runs on the office's control just before the quit.
// The control of the office it used.
std::shared_ptr<Control> Serve(OfficePool& pool, const std::function<void(Control&)>& beforeQuit = {})
{
    std::unique_ptr<WordBackend> office = pool.take();
    const std::shared_ptr<Control> control = ControlOf(office);
    control->openText = QStringLiteral("Company Name");
    WordApplication app(std::move(office), &pool);
    const std::shared_ptr<WordDocument> doc = app.Documents.Open(QStringLiteral("/nonexistent/run.doc"));
    if (doc)
        doc->Close();
    if (beforeQuit)
        beforeQuit(*control);
    app.quit();
    return control;
}

}  // namespace

class TestPool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own pool is off in this process: the real office is never
        // started here.
        qputenv("VENNAMOR_SPARE_OFFICES", "0");
        QCOMPARE(ProgramOfficePool(), nullptr);
    }

    void spareCount_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("unset") << QByteArray() << 1;
        QTest::newRow("off") << QByteArray("0") << 0;
        QTest::newRow("three") << QByteArray("3") << 3;
        QTest::newRow("negative") << QByteArray("-1") << 1;
        QTest::newRow("not a number") << QByteArray("many") << 1;
    }

    void spareCount()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, count);
        const QByteArray before = qgetenv("VENNAMOR_SPARE_OFFICES");
        if (value.isNull())
            qunsetenv("VENNAMOR_SPARE_OFFICES");
        else
            qputenv("VENNAMOR_SPARE_OFFICES", value);
        const int got = SpareOfficeCount();
        qputenv("VENNAMOR_SPARE_OFFICES", before);
        QCOMPARE(got, count);
    }

    // Spares are started and warmed on the pool's thread, each handed out once, and
    // replaced once taken; a served office is ended, not handed out again.
    void takenAndReplaced()
    {
        Offices offices;
        OfficePool pool(2, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        QCOMPARE(offices.madeCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(offices.at(i)->calls, QStringList{kWarmUp});
            QVERIFY(offices.madeOn[size_t(i)] != std::this_thread::get_id());
        }

        std::unique_ptr<WordBackend> a = pool.take();
        std::unique_ptr<WordBackend> b = pool.take();
        QVERIFY(a && b);
        const std::set<Control*> taken = {ControlOf(a).get(), ControlOf(b).get()};
        QCOMPARE(taken, (std::set<Control*>{offices.at(0).get(), offices.at(1).get()}));
        QVERIFY(QTest::qWaitFor([&] { return pool.readyCount() == 2; }, kLong));
        QCOMPARE(offices.madeCount(), 4);

        // A run's object: it opens a document, so its office is ended after quit.
        const std::shared_ptr<Control> served = ControlOf(a);
        served->openText = QStringLiteral("Name");
        WordApplication app(std::move(a), &pool);
        QVERIFY(app.Documents.Open(QStringLiteral("/nonexistent/labels.doc")));
        app.quit();
        QVERIFY(QTest::qWaitFor([&] { return served->destroyed.load(); }, kLong));
        QCOMPARE(served->names().last(), QStringLiteral("quit"));
        QCOMPARE(pool.readyCount(), 2);
        QCOMPARE(offices.madeCount(), 4);
    }

    // quit() hands the office over and returns; the office quits on another thread.
    // Without a pool it quits before quit() returns (on a thread of its own while
    // the caller's event loop goes on).
    void quitInTheBackground_data()
    {
        QTest::addColumn<bool>("pooled");
        QTest::newRow("spares") << true;
        QTest::newRow("no spares") << false;
    }

    void quitInTheBackground()
    {
        QFETCH(bool, pooled);
        Offices offices;
        OfficePool pool(1, offices.maker());
        auto control = std::make_shared<Control>();
        std::mutex m;
        std::thread::id quitOn;
        control->duringQuit = [&] {
            std::lock_guard<std::mutex> lock(m);
            quitOn = std::this_thread::get_id();
        };
        {
            auto office = std::make_unique<FakeWordBackend>(control);
            WordApplication app(std::move(office), pooled ? &pool : nullptr);
            control->openText = QStringLiteral("x");
            QVERIFY(app.Documents.Open(QStringLiteral("/nonexistent/a.doc")));
            app.quit();
            if (!pooled)
                QVERIFY(control->calls.contains(QStringLiteral("quit()")));
        }
        QVERIFY(QTest::qWaitFor([&] { return control->destroyed.load(); }, kLong));
        std::lock_guard<std::mutex> lock(m);
        if (pooled)
            QVERIFY(quitOn != std::this_thread::get_id());
    }

    // A take while the only spare is still starting gets that one, as soon as it is
    // there, and starts none of its own.
    void waitsForTheOneStarting()
    {
        Offices offices;
        OfficePool pool(1, offices.maker(), kTemplate);
        offices.hold(true);
        pool.fill();
        QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == 1; }, kLong));
        std::unique_ptr<WordBackend> got;
        std::thread::id taker;
        std::thread run([&] {
            taker = std::this_thread::get_id();
            got = pool.take();
        });
        // The taker waits inside take(); the start it waits for then ends.
        QVERIFY(QTest::qWaitFor([&] { return WaitingTakes(pool) == 1; }, kLong));
        offices.hold(false);
        run.join();
        QVERIFY(got);
        QCOMPARE(ControlOf(got).get(), offices.at(0).get());
        QVERIFY(QTest::qWaitFor([&] { return pool.readyCount() == 1; }, kLong));
        std::lock_guard<std::mutex> lock(offices.mutex);
        for (const std::thread::id& on : offices.madeOn)
            QVERIFY(on != taker);
    }

    // A spare that dies while it waits is dropped and replaced, and nobody is told;
    // a take never hands out a dead one.
    void deadSpareReplaced()
    {
        Offices offices;
        OfficePool pool(1, offices.maker());
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        const std::shared_ptr<Control> first = offices.at(0);
        first->dead = true;
        QVERIFY(QTest::qWaitFor([&] { return offices.madeCount() == 2 && pool.readyCount() == 1; }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return first->destroyed.load(); }, kLong));

        offices.at(1)->dead = true;
        std::unique_ptr<WordBackend> got;
        try {
            got = pool.take();
        } catch (const AppError& e) {
            QFAIL(qPrintable(e.description()));
        }
        QVERIFY(got);
        QVERIFY(!ControlOf(got)->dead);
        QVERIFY(ControlOf(got).get() != offices.at(1).get());
    }

    // A spare that does not answer at once (stopped, stuck) is never handed out:
    // asking kills it, it is replaced, and the take gets one that answers.
    void frozenSpareReplaced_data()
    {
        QTest::addColumn<int>("frozen");  // of the two spares
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("both") << 2;
    }

    void frozenSpareReplaced()
    {
        QFETCH(int, frozen);
        Offices offices;
        OfficePool pool(2, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        QCOMPARE(offices.madeCount(), 2);
        for (int i = 0; i < frozen; ++i)
            offices.at(i)->frozen = true;
        std::set<Control*> takenControls;
        std::unique_ptr<WordBackend> taken[2];
        for (auto& office : taken) {
            office = pool.take();
            QVERIFY(office);
            QVERIFY(!ControlOf(office)->frozen);
            QVERIFY(!ControlOf(office)->killed);
            takenControls.insert(ControlOf(office).get());
        }
        for (int i = 0; i < 2; ++i) {
            const std::shared_ptr<Control> spare = offices.at(i);
            // Each spare was asked before it went anywhere; those that answered
            // were handed out, the others killed and ended.
            QCOMPARE(spare->answersAsked.load(), 1);
            QCOMPARE(takenControls.count(spare.get()), size_t(i < frozen ? 0 : 1));
            if (i < frozen)
                QVERIFY(QTest::qWaitFor([&] { return spare->destroyed.load(); }, kLong));
        }
    }

    // A spare that cannot start is told to nobody until a take needs an office; the
    // take then fails with the start's own text, as a start on demand does.
    void failedStart_data()
    {
        QTest::addColumn<bool>("whileWaiting");
        QTest::newRow("failed before the take") << false;
        QTest::newRow("failed while waited for") << true;
    }

    void failedStart()
    {
        QFETCH(bool, whileWaiting);
        const QString text = QStringLiteral("The office program was not found: /nonexistent/soffice");
        Offices offices;
        offices.failWith = text;
        offices.hold(whileWaiting);
        OfficePool pool(2, offices.maker());
        pool.fill();
        QString error;
        const auto take = [&] {
            try {
                pool.take();
            } catch (const AppError& e) {
                error = e.description();
            }
        };
        if (whileWaiting) {
            // Both spares start side by side.
            QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == 2; }, kLong));
            std::thread run(take);
            const std::thread::id taker = run.get_id();
            QVERIFY(QTest::qWaitFor([&] { return WaitingTakes(pool) == 1; }, kLong));
            offices.hold(false);
            run.join();
            // The start waited for is the one reported: the taker started none.
            std::lock_guard<std::mutex> lock(offices.mutex);
            for (const std::thread::id& on : offices.enteredOn)
                QVERIFY(on != taker);
        } else {
            QVERIFY(pool.waitUntilSettled(kLong));
            // One failed start for each spare, and no retries while nobody needs an
            // office.
            QCOMPARE(offices.enteredCount(), 2);
            take();
        }
        QCOMPARE(error, text);
        QCOMPARE(offices.madeCount(), 0);

        // Nothing is retried until the next take, which then works.
        QVERIFY(pool.waitUntilSettled(kLong));
        QCOMPARE(offices.enteredCount(), whileWaiting ? 2 : 3);
        {
            std::lock_guard<std::mutex> lock(offices.mutex);
            offices.failWith.clear();
        }
        QVERIFY(pool.take());
        QVERIFY(QTest::qWaitFor([&] { return pool.readyCount() == 2; }, kLong));
    }

    // The start-up check's office, which opened nothing, becomes a spare (warmed
    // once it is back) instead of being ended; of the replacement started when it
    // was taken and the other spare, the one ready last is the one too many.
    void checkOfficeBecomesSpare()
    {
        Offices offices;
        // The second start takes long, as an office's does, so the check is over
        // while it runs.
        offices.holdFromMade(1);
        OfficePool pool(2, offices.maker(), kTemplate);
        std::shared_ptr<Control> checked;
        WordFactoryOverride factory([&] {
            std::unique_ptr<WordBackend> office = pool.take();
            checked = ControlOf(office);
            return std::make_unique<WordApplication>(std::move(office), &pool);
        });
        FakeDialogs dialogs;
        int ends = 0;
        ProgramEndOverride end([&] { ++ends; });
        CheckWordInstalled();
        QCOMPARE(ends, 0);
        offices.holdFromMade(-1);
        offices.hold(false);
        QVERIFY(pool.waitUntilSettled(kLong));
        QCOMPARE(pool.readyCount(), 2);
        QVERIFY(checked && !checked->destroyed);
        int live = 0;
        for (int i = 0; i < offices.madeCount(); ++i)
            live += offices.at(i)->destroyed ? 0 : 1;
        QCOMPARE(live, 2);
        QCOMPARE(checked->calls, QStringList{kWarmUp});

        const std::unique_ptr<WordBackend> a = pool.take();
        const std::unique_ptr<WordBackend> b = pool.take();
        QVERIFY(ControlOf(a) == checked || ControlOf(b) == checked);
    }

    // The program's start-up check asks only whether an office starts: it returns
    // with the first start, before the other spare is ready, takes nothing, and so
    // no third office is started. A start that fails is its error; once nothing is
    // starting after a failure, the check starts one itself.
    void startUpCheckStartsNoThirdOffice()
    {
        Offices offices;
        offices.holdFromMade(1);
        OfficePool pool(2, offices.maker(), kTemplate);
        pool.awaitStarted();
        QCOMPARE(offices.madeCount(), 1);
        offices.holdFromMade(-1);
        offices.hold(false);
        QVERIFY(pool.waitUntilSettled(kLong));
        QCOMPARE(pool.readyCount(), 2);
        QCOMPARE(offices.enteredCount(), 2);
        QCOMPARE(offices.at(0)->calls, QStringList{kWarmUp});

        Offices failing;
        failing.failWith = QStringLiteral("no office today");
        OfficePool broken(2, failing.maker(), kTemplate);
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString error;
            try {
                broken.awaitStarted();
            } catch (const AppError& e) {
                error = e.description();
            }
            QCOMPARE(error, QStringLiteral("no office today"));
        }
        QCOMPARE(failing.enteredCount(), 3);  // both workers, then the check's own start
        {
            std::lock_guard<std::mutex> lock(failing.mutex);
            failing.failWith.clear();
        }
        broken.awaitStarted();
        QVERIFY(broken.waitUntilSettled(kLong));
        QCOMPARE(broken.readyCount(), 2);
    }

    // Both spares taken: their replacements start at once, side by side, not one
    // after the other.
    void replacementsSideBySide()
    {
        Offices offices;
        OfficePool pool(2, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        offices.holdFromMade(2);
        const std::unique_ptr<WordBackend> a = pool.take();
        const std::unique_ptr<WordBackend> b = pool.take();
        // Both starts are inside the maker at the same time, neither finished.
        QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == 4; }, kLong));
        QCOMPARE(offices.madeCount(), 2);
        offices.holdFromMade(-1);
        offices.hold(false);
        QVERIFY(QTest::qWaitFor([&] { return pool.readyCount() == 2; }, kLong));
        std::lock_guard<std::mutex> lock(offices.mutex);
        QVERIFY(offices.madeOn[2] != offices.madeOn[3]);
    }

    // An office given back after a run is kept for the next one only when the
    // office itself has no document open, it has served fewer than kMaxUses runs
    // and its memory has not grown by half since the first run it served (the
    // warm-up's figure is no measure: a real run lifts every office past it);
    // otherwise it is told to quit (it served somebody) and replaced.
    void usedOfficeKeptWithinLimits_data()
    {
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("strays");        // documents it holds past the program's own
        QTest::addColumn<long>("firstRunKiB");  // after the first run, when there are more
        QTest::addColumn<long>("memoryKiB");    // at the last give-back; warmed: 100000
        QTest::addColumn<QString>("failWith");  // holding() fails so
        QTest::addColumn<bool>("kept");
        QTest::newRow("a run") << 1 << 0 << 0L << 100000L << QString() << true;
        QTest::newRow("a document still open") << 1 << 1 << 0L << 100000L << QString() << false;
        QTest::newRow("the office does not answer")
            << 1 << 0 << 0L << 100000L << QStringLiteral("gone") << false;
        QTest::newRow("the first run doubles the warmed") << 1 << 0 << 0L << 200000L << QString() << true;
        QTest::newRow("grown by half since the first run")
            << 2 << 0 << 200000L << 300000L << QString() << true;
        QTest::newRow("grown by more than half since the first run")
            << 2 << 0 << 200000L << 300001L << QString() << false;
        QTest::newRow("grown by more than half at a later run")
            << 5 << 0 << 200000L << 300001L << QString() << false;
        QTest::newRow("memory not known") << 1 << 0 << 0L << -1L << QString() << true;
        QTest::newRow("use 49") << OfficePool::kMaxUses - 1 << 0 << 100000L << 100000L << QString() << true;
        QTest::newRow("use 50, its last")
            << OfficePool::kMaxUses << 0 << 100000L << 100000L << QString() << false;
    }

    void usedOfficeKeptWithinLimits()
    {
        QFETCH(int, runs);
        QFETCH(int, strays);
        QFETCH(long, firstRunKiB);
        QFETCH(long, memoryKiB);
        QFETCH(QString, failWith);
        QFETCH(bool, kept);
        Offices offices;
        OfficePool pool(1, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        const std::shared_ptr<Control> first = offices.at(0);
        QCOMPARE(first->holdingAsked.load(), 1);  // once warmed, at 100000 KiB
        for (int run = 1; run < runs; ++run) {
            QCOMPARE(Serve(pool, [&](Control& c) { c.memoryKiB = firstRunKiB; }), first);
            QVERIFY(pool.waitUntilSettled(kLong));
        }
        const std::shared_ptr<Control> last = Serve(pool, [&](Control& c) {
            c.strayDocuments = strays;
            c.memoryKiB = memoryKiB;
            if (!failWith.isEmpty())
                c.failWith.insert(QStringLiteral("holding"), failWith);
        });
        QCOMPARE(last, first);
        QVERIFY(QTest::qWaitFor([&] { return pool.waitUntilSettled(0) && pool.readyCount() == 1; }, kLong));
        const std::unique_ptr<WordBackend> next = pool.take();
        if (kept) {
            QCOMPARE(ControlOf(next), first);
            QVERIFY(!first->destroyed);
            QVERIFY(!first->names().contains(QStringLiteral("quit")));
        } else {
            QVERIFY(ControlOf(next) != first);
            QVERIFY(QTest::qWaitFor([&] { return first->destroyed.load(); }, kLong));
            QCOMPARE(first->names().last(), QStringLiteral("quit"));
            QVERIFY(!first->killed);
        }
    }

    // A used office that fits goes back as the first spare, ahead of the fresh one
    // started when it was taken, which is the one too many and holds nothing:
    // killed. An office the pool did not hand out is never kept.
    void usedOfficeIsTheFirstSpare()
    {
        Offices offices;
        OfficePool pool(2, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        const std::shared_ptr<Control> used = Serve(pool);
        QVERIFY(QTest::qWaitFor([&] { return offices.madeCount() == 3; }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return pool.waitUntilSettled(0) && pool.readyCount() == 2; }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return offices.at(2)->destroyed.load(); }, kLong));
        QVERIFY(offices.at(2)->killed);
        // Kept while the stranger below comes: it must not be taken for this one.
        const std::unique_ptr<WordBackend> again = pool.take();
        QCOMPARE(ControlOf(again), used);

        const auto stranger = std::make_shared<Control>();
        pool.giveBackUsed(std::make_unique<FakeWordBackend>(stranger));
        QVERIFY(QTest::qWaitFor([&] { return stranger->destroyed.load(); }, kLong));
        QCOMPARE(stranger->names(), QStringList{QStringLiteral("quit")});
        QCOMPARE(stranger->holdingAsked.load(), 0);
    }

    void usedOfficeServesAgainWhileAStartWaits_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one spare") << 1;
        QTest::newRow("two spares") << 2;
    }

    // A press right after a run, while every replacement is still starting (held
    // here until the end), gets the office that served the run: an office given back
    // is looked at beside the starts, not after them.
    void usedOfficeServesAgainWhileAStartWaits()
    {
        QFETCH(int, size);
        Offices offices;
        OfficePool pool(size, offices.maker(), kTemplate);
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        offices.holdFromMade(size);
        auto release = qScopeGuard([&] {
            offices.holdFromMade(-1);
            offices.hold(false);
        });
        const std::shared_ptr<Control> used = Serve(pool);
        QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == size + 1; }, kLong));
        QVERIFY(QTest::qWaitFor([&] { return pool.readyCount() == size; }, kLong));

        const std::unique_ptr<WordBackend> again = pool.take();
        QCOMPARE(ControlOf(again), used);
        QCOMPARE(offices.madeCount(), size);
        QVERIFY(ControlOf(again)->holdingAsked.load() > 0);
    }

    // The end ends every spare, the one starting at that moment too, and offices
    // quit afterwards are ended at once; creating one still works (on demand).
    // Spares hold nothing: they are killed, never asked to quit and waited for.
    void endEndsEverySpare()
    {
        Offices offices;
        OfficePool pool(2, offices.maker());
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        offices.hold(true);
        std::unique_ptr<WordBackend> taken = pool.take();
        QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == 3; }, kLong));
        std::thread ending([&] { pool.shutdown(); });
        offices.hold(false);
        ending.join();
        QCOMPARE(offices.madeCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const std::shared_ptr<Control> c = offices.at(i);
            if (c == ControlOf(taken))
                continue;
            QVERIFY(c->destroyed);
            QVERIFY(c->killed);
            QVERIFY(!c->names().contains(QStringLiteral("quit")));
        }
        const std::shared_ptr<Control> last = ControlOf(taken);
        {
            WordApplication app(std::move(taken), &pool);
        }
        QVERIFY(last->destroyed);
        QVERIFY(last->killed);  // it served nobody
        QVERIFY(pool.take());
        QCOMPARE(offices.madeCount(), 4);
        QCOMPARE(pool.readyCount(), 0);
    }

    // The end waits for a spare still starting and kills it once it is there. At the
    // program's end that start is not waited for past the end's deadline (its guard
    // ends the office with the program); should the program go on, the spare that
    // start makes is still killed, and the pool's own end waits for it.
    void endWithASpareStarting_data()
    {
        QTest::addColumn<bool>("atExit");
        QTest::newRow("shutdown") << false;
        QTest::newRow("at the program's end") << true;
    }

    void endWithASpareStarting()
    {
        QFETCH(bool, atExit);
        Offices offices;
        OfficePool pool(1, offices.maker());
        offices.hold(true);
        pool.fill();
        QVERIFY(QTest::qWaitFor([&] { return offices.enteredCount() == 1; }, kLong));
        std::thread ending([&] { atExit ? pool.shutdownAtExit() : pool.shutdown(); });
        if (atExit) {
            // Over at the end's deadline, while the start is still held (for far
            // longer than that).
            ending.join();
            QCOMPARE(offices.madeCount(), 0);
            offices.hold(false);
            QVERIFY(
                QTest::qWaitFor([&] { return offices.madeCount() == 1 && offices.at(0)->destroyed; }, kLong));
        } else {
            offices.hold(false);
            ending.join();
            // Made after the end began, and ended before it returned.
            QCOMPARE(offices.madeCount(), 1);
            QVERIFY(offices.at(0)->destroyed);
        }
        QVERIFY(offices.at(0)->killed);
        QVERIFY(!offices.at(0)->names().contains(QStringLiteral("quit")));
    }

    // Offices that served somebody are told to quit at the end, all at once: one
    // that does not end (a stopped office) is killed once the end's deadline has
    // passed, and never waited for after another. The idle spare is killed at once.
    void endQuitsServedTogether_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::newRow("they quit") << false;
        QTest::newRow("they never end on their own") << true;
    }

    void endQuitsServedTogether()
    {
        QFETCH(bool, stuck);
        Offices offices;
        OfficePool pool(1, offices.maker());
        pool.fill();
        QVERIFY(pool.waitUntilSettled(kLong));
        std::mutex m;
        int inside = 0;
        int most = 0;  // quits under way at the same time, at most
        std::vector<std::shared_ptr<Control>> served;
        for (int i = 0; i < 2; ++i) {
            served.push_back(std::make_shared<Control>());
            Control* const control = served.back().get();
            control->duringQuit = [&, control] {
                std::unique_lock<std::mutex> lock(m);
                most = std::max(most, ++inside);
                // Bounded, so that a pool that never kills fails here instead of
                // hanging.
                QElapsedTimer held;
                held.start();
                while (stuck && !control->killed && held.elapsed() < 4 * kLong) {
                    lock.unlock();
                    QThread::msleep(10);
                    lock.lock();
                }
                --inside;
            };
        }
        pool.retire(std::make_unique<FakeWordBackend>(served[0]));
        pool.retire(std::make_unique<FakeWordBackend>(served[1]));
        if (stuck) {
            // The background already quits the first one.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(m);
                    return inside == 1;
                },
                kLong));
        }
        pool.shutdown();

        for (const std::shared_ptr<Control>& c : served) {
            QVERIFY(c->destroyed);
            QVERIFY(c->names().contains(QStringLiteral("quit")));
            QCOMPARE(c->killed.load(), stuck);
        }
        if (stuck)
            QCOMPARE(most, 2);
        const std::shared_ptr<Control> spare = offices.at(0);
        QVERIFY(spare->destroyed);
        QVERIFY(spare->killed);
        QVERIFY(!spare->names().contains(QStringLiteral("quit")));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestPool)
#include "test_pool.moc"
