#pragma once

#include "labels/WordBackend.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vennamor {

// Offices started ahead of time, so that creating an application object does not
// wait for an office to start. A spare is started and warmed with a throw-away copy
// of the label template; an office given back after a run is kept as a spare again
// when the office itself says it holds no document, it has served fewer than
// kMaxUses runs and its memory has not grown by half since its first run.
//
// Spares are started, warmed and checked on worker threads of the pool's own, one
// per spare so that replacements start side by side, and offices retired are ended
// on another one, so neither a start nor a quit holds up the caller. An office is
// used by one thread at a time: a worker until it is ready, then whoever took it.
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

    // An office: a ready spare that answers at once (one that does not is killed
    // and replaced); else one starting or being checked, the moment it is ready;
    // else one started here. Throws what the maker throws; a
    // spare that could not start is reported here, to the one who waited for it.
    // Its replacement starts at once.
    std::unique_ptr<WordBackend> take();

    // Waits until an office of the pool's has started (one is started here when
    // none is starting), which is all the program's start-up check asks. Nothing is
    // taken, so no replacement starts for an office that would come straight back.
    // Throws what the start waited for threw.
    void awaitStarted();

    // An office taken from this pool that served nobody, kept as a spare while it
    // runs, else ended in the background; so is an office the pool did not hand out.
    void giveBack(std::unique_ptr<WordBackend> office);

    // An office taken from this pool after a run: checked on a worker and kept as
    // the first spare when it fits (see the class), else ended in the background.
    // An office the pool did not hand out is ended.
    void giveBackUsed(std::unique_ptr<WordBackend> office);

    // Ends an office in the background: it is told to quit and killed when it does
    // not end within 10 s. Once the pool has ended, it is ended here, within
    // kEndDeadline.
    void retire(std::unique_ptr<WordBackend> office);

    // Starts filling the pool without taking anything.
    void fill();

    // Spares ready to be taken, and whether the workers have nothing left to do
    // (all spares ready, or a start failed and none is under way). For the
    // benchmark and tests.
    int readyCount() const;
    bool waitUntilSettled(int ms) const;

    // Stops the workers and ends every office: spares that served nobody are killed
    // at once (they hold nothing), and offices that served somebody are told to
    // quit all at once and killed when they have not ended within kEndDeadline.
    // Waits for them all, and for a spare still starting. Afterwards take() starts
    // an office for each call, as without a pool. Safe to call more than once and
    // from any thread but the pool's own.
    void shutdown();

    // shutdown() for the program's end: a spare still starting past kEndDeadline
    // (only its own start deadline would end that wait) is not waited for; its guard
    // ends it with the program. Should the program go on, a later shutdown() (the
    // destructor's) waits for that start.
    void shutdownAtExit();

    // How long the end waits for offices that served somebody, all together.
    static constexpr std::chrono::seconds kEndDeadline{10};
    // An office serves this many runs at most, and is ended once its memory has
    // grown by more than half of what it held after the first run it served.
    static constexpr int kMaxUses = 50;
    // A spare is handed out only once it has answered a question within this; one
    // that has not is replaced.
    static constexpr std::chrono::seconds kAnswerWithin{1};

private:
    // An office of the pool's with what is known of it.
    struct Spare {
        std::unique_ptr<WordBackend> office;
        int uses = 0;           // runs it was taken for
        long baseKiB = -1;      // its memory after its first run; -1 not known
        bool returned = false;  // given back: handed out before fresh ones
        bool check = false;     // given back used: to be asked what it holds
        bool fits = true;       // after preparing: may be handed out
    };
    using Spares = std::deque<Spare>;

    void startWorkers();
    bool busy() const;
    bool takeReady(Spare& spare);
    std::unique_ptr<WordBackend> handOut(Spare spare, std::unique_lock<std::mutex>& lock);
    std::unique_ptr<WordBackend> lend(Spare spare);
    void fillLoop(bool counted);
    bool nextWork(Spare& work);
    void dropDeadSpares();
    Spare prepare(Spare work);
    Spare started();
    void check(Spare& spare);
    void settle(Spare spare, std::exception_ptr error, std::unique_lock<std::mutex>& lock);
    void trimReady(std::unique_lock<std::mutex>& lock);
    void reapLoop();
    void warm(WordBackend& office);
    void end(bool atExit);
    void joinWorkers(bool atExit, std::chrono::steady_clock::time_point deadline);
    friend int WaitingTakes(const OfficePool& pool);
    friend int ReadySparesThatServed(const OfficePool& pool);

    const int mSize;
    const Maker mMaker;
    const QByteArray mWarmTemplate;

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    Spares mReady;
    Spares mPending;  // given back: to be warmed or checked before they are handed out
    std::deque<std::unique_ptr<WordBackend>> mRetired;
    // Offices handed out, with their record, until they come back.
    std::map<WordBackend*, Spare> mLent;
    bool mWorkersStarted = false;
    int mPreparing = 0;                // starts, warm-ups and checks under way
    int mFillersLeft = 0;              // workers that have not left their loop
    bool mEnded = false;               // shutdown() has begun: offices start on demand from now on
    int mWaiting = 0;                  // takes waiting for one being prepared
    bool mOneStarted = false;          // an office of the pool's has started
    std::set<WordBackend*> mWarming;   // spares that served nobody, being warmed
    WordBackend* mQuitting = nullptr;  // the office the reaper is ending
    // The last start failed with this: reported to a take that waited for it, and
    // nothing is started again until a take has started one itself.
    std::exception_ptr mLastError;
    std::vector<std::thread> mFillers;
    std::thread mReaper;
};

// The number of spares the program keeps: VENNAMOR_SPARE_OFFICES, else 1. 0 turns
// them off: every office starts on demand and every quit is waited for.
int SpareOfficeCount();

// The program's pool over CreateWordBackend, made at the first call; nullptr when
// spares are off. Ended (shutdownAtExit) at the program's end, whichever way it
// comes: EndProgramNow, or the application object's own end. Never by a static
// destructor.
OfficePool* ProgramOfficePool();

}  // namespace vennamor
