#pragma once

#include "labels/WordBackend.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vennamor {

// Offices started ahead of time, so that creating an application object does not
// wait for an office to start. Every office handed out is one that has served
// nobody: a spare is started, warmed with a throw-away copy of the label template
// and handed out once; an office given back is one whose object opened no document.
//
// Spares are started, warmed and checked on a worker thread of the pool's own, and
// offices retired are ended on a second one, so neither a start nor a quit holds up
// the caller. An office is used by one thread at a time: the worker until it is
// ready, then whoever took it.
class OfficePool {
public:
    using Maker = std::function<std::unique_ptr<WordBackend>()>;

    // `size` spares are kept ready once the pool has been used; `warmTemplate` is
    // the document each spare opens once (empty: no warm-up).
    OfficePool(int size, Maker maker, QByteArray warmTemplate = QByteArray());
    // Ends every office (see shutdown()).
    ~OfficePool();
    OfficePool(const OfficePool&) = delete;
    OfficePool& operator=(const OfficePool&) = delete;

    int size() const { return mSize; }

    // An office: a ready spare at once; else the one starting, once it is ready; else
    // one started here. Throws what the maker throws; a spare that could not start
    // is reported here, to the one who waited for it. New spares start afterwards.
    std::unique_ptr<WordBackend> take();

    // An office that served nobody, kept as a spare when there is room (and it still
    // runs), else ended in the background.
    void giveBack(std::unique_ptr<WordBackend> office);

    // Ends an office in the background: it is told to quit and killed when it does
    // not end within 10 s. Once the pool has ended, it is ended here, within
    // kEndDeadline.
    void retire(std::unique_ptr<WordBackend> office);

    // Starts filling the pool without taking anything.
    void fill();

    // Spares ready to be taken, and whether the worker has nothing left to do (all
    // spares ready, or a start failed). For the benchmark and tests.
    int readyCount() const;
    bool waitUntilSettled(int ms) const;

    // Stops the workers and ends every office: spares are killed at once (they hold
    // nothing), and offices that served somebody are told to quit all at once and
    // killed when they have not ended within kEndDeadline. Waits for them all, and
    // for a spare still starting. Afterwards take() starts an office for each call,
    // as without a pool. Safe to call more than once and from any thread but the
    // pool's own.
    void shutdown();

    // shutdown() for the program's end: a spare still starting past kEndDeadline
    // (only its own start deadline would end that wait) is not waited for; its guard
    // ends it with the program. Should the program go on, a later shutdown() (the
    // destructor's) waits for that start.
    void shutdownAtExit();

    // How long the end waits for offices that served somebody, all together.
    static constexpr std::chrono::seconds kEndDeadline{10};

private:
    // What the filler thread does. A start that failed is told by mLastError.
    enum class Filling {
        Unstarted,  // no threads yet: the pool has not been used
        Starting,   // starting or warming one; takes wait for it
        Idle,       // nothing to start: all spares ready, or the last start failed
        Done,       // the pool has ended and the thread has left its loop
    };

    void startWorkers();
    std::unique_ptr<WordBackend> takeReady();
    void fillLoop();
    void dropDeadSpares();
    std::unique_ptr<WordBackend> prepare(std::unique_ptr<WordBackend> office);
    void settle(std::unique_ptr<WordBackend> office, std::exception_ptr error,
                std::unique_lock<std::mutex>& lock);
    void reapLoop();
    void warm(WordBackend& office);
    void end(bool atExit);
    void joinWorkers(bool atExit, std::chrono::steady_clock::time_point deadline);
    friend int WaitingTakes(const OfficePool& pool);

    const int mSize;
    const Maker mMaker;
    const QByteArray mWarmTemplate;

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::deque<std::unique_ptr<WordBackend>> mReady;
    std::deque<std::unique_ptr<WordBackend>> mCold;  // given back, not yet warmed
    std::deque<std::unique_ptr<WordBackend>> mRetired;
    Filling mFilling = Filling::Unstarted;
    bool mEnded = false;               // shutdown() has begun: offices start on demand from now on
    int mWaiting = 0;                  // takes waiting for the one starting
    WordBackend* mWarming = nullptr;   // the spare the filler is warming
    WordBackend* mQuitting = nullptr;  // the office the reaper is ending
    // The last start failed with this: reported to a take that waited for it, and
    // nothing is started again until a take has started one itself.
    std::exception_ptr mLastError;
    std::thread mFiller;
    std::thread mReaper;
};

// The number of spares the program keeps: VENNAMOR_SPARE_OFFICES, else 2. 0 turns
// them off: every office starts on demand and every quit is waited for.
int SpareOfficeCount();

// The program's pool over CreateWordBackend, made at the first call; nullptr when
// spares are off. Ended (shutdownAtExit) at the program's end, whichever way it
// comes: EndProgramNow, or the application object's own end. Never by a static
// destructor.
OfficePool* ProgramOfficePool();

}  // namespace vennamor
