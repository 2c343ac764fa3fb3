#include "labels/OfficePool.h"

#include "common/AppError.h"
#include "common/ProgramEnd.h"
#include "labels/Logging.h"
#include "labels/OfficeModule.h"
#include "labels/TemplateResource.h"
#include "labels/TestSeams.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vennamor {

namespace {

// A press takes one office: one ready, and the one it used back within a moment.
constexpr int kDefaultSpares = 1;
// How often idle spares are looked at: one killed while waiting is replaced soon.
constexpr auto kCheckEvery = std::chrono::milliseconds(500);

using Clock = std::chrono::steady_clock;
using Offices = std::vector<std::unique_ptr<WordBackend>>;

// Offices that served somebody may hold what they still write: each is told to quit,
// all at once on threads of their own, and those that have not ended by `deadline`
// (stopped, stuck) are killed. All are destroyed before this returns.
void EndSideBySide(Offices offices, Clock::time_point deadline)
{
    if (offices.empty()) {
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done(offices.size(), false);
    size_t left = offices.size();
    std::vector<std::thread> quits;
    for (size_t i = 0; i < offices.size(); ++i) {
        quits.emplace_back([&, i] {
            try {
                offices[i]->quit();
            } catch (...) {
                // An office that fails to quit is killed after the end's deadline.
            }
            std::lock_guard<std::mutex> lock(mutex);
            done[i] = true;
            --left;
            changed.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_until(lock, deadline, [&] { return left == 0; })) {
            for (size_t i = 0; i < offices.size(); ++i) {
                if (!done[i]) {
                    offices[i]->kill();
                }
            }
        }
    }
    for (std::thread& quit : quits) {
        quit.join();
    }
    offices.clear();
}

Offices One(std::unique_ptr<WordBackend> office)
{
    Offices offices;
    offices.push_back(std::move(office));
    return offices;
}

void MoveInto(std::deque<std::unique_ptr<WordBackend>>& from, Offices& to)
{
    for (auto& office : from) {
        to.push_back(std::move(office));
    }
    from.clear();
}

}  // namespace

OfficePool::OfficePool(int size, Maker maker, QByteArray warmTemplate)
    : mSize(size), mMaker(std::move(maker)), mWarmTemplate(std::move(warmTemplate))
{}

OfficePool::~OfficePool()
{
    shutdown();
}

void OfficePool::startWorkers()
{
    // Called with the mutex held.
    if (mWorkersStarted || mEnded) {
        return;
    }
    mWorkersStarted = true;
    // One worker a spare: replacements start side by side. The workers' first
    // step is a start (nothing is ready yet), and a take right after this waits for
    // one instead of starting an office of its own. One worker more looks at an
    // office given back while the others start: a press right after a run gets the
    // office that served it without waiting for a start.
    const int workers = mSize + 1;
    mPreparing = std::min(mSize, workers);
    mFillersLeft = workers;
    for (int i = 0; i < workers; ++i) {
        mFillers.emplace_back([this, counted = i < mSize] { fillLoop(counted); });
    }
    mReaper = std::thread([this] { reapLoop(); });
}

bool OfficePool::busy() const
{
    // Called with the mutex held: something may become ready without a take.
    return mPreparing > 0 || !mPending.empty();
}

void OfficePool::fill()
{
    std::lock_guard<std::mutex> lock(mMutex);
    startWorkers();
    mChanged.notify_all();
}

std::unique_ptr<WordBackend> OfficePool::lend(Spare spare)
{
    // Called with the mutex held. The record comes back with the office.
    std::unique_ptr<WordBackend> office = std::move(spare.office);
    ++spare.uses;
    mLent[office.get()] = std::move(spare);
    return office;
}

bool OfficePool::takeReady(Spare& spare)
{
    // Called with the mutex held.
    while (!mReady.empty()) {
        spare = std::move(mReady.front());
        mReady.pop_front();
        mChanged.notify_all();  // a worker starts its replacement
        if (spare.office->running())
            return true;
        // Died while waiting: nobody is told, it is only replaced.
        mRetired.push_back(std::move(spare.office));
    }
    return false;
}

std::unique_ptr<WordBackend> OfficePool::handOut(Spare spare, std::unique_lock<std::mutex>& lock)
{
    // Called with the mutex held, released while the office is asked: a spare that
    // is stopped or stuck would hold up the run for a whole call deadline.
    lock.unlock();
    const bool answered = spare.office->answers(kAnswerWithin);
    lock.lock();
    if (answered)
        return mEnded ? std::move(spare.office) : lend(std::move(spare));
    if (mEnded) {
        // The end no longer looks at what is retired: it goes here.
        lock.unlock();
        spare.office.reset();
        lock.lock();
    } else {
        // Killed for not answering: nobody is told, it is only replaced.
        mRetired.push_back(std::move(spare.office));
        mChanged.notify_all();
    }
    return nullptr;
}

std::unique_ptr<WordBackend> OfficePool::take()
{
    std::unique_lock<std::mutex> lock(mMutex);
    startWorkers();
    // Each failed start has an error of its own: one that differs from this is of
    // the start waited for.
    const std::exception_ptr failedBefore = mLastError;
    while (!mEnded) {
        Spare spare;
        if (takeReady(spare)) {
            if (std::unique_ptr<WordBackend> office = handOut(std::move(spare), lock))
                return office;
            continue;
        }
        if (!busy()) {
            break;
        }
        ++mWaiting;
        mChanged.wait(lock, [&] { return !mReady.empty() || !busy() || mEnded; });
        --mWaiting;
        if (mReady.empty() && !busy() && mLastError && mLastError != failedBefore) {
            // The start waited for failed: its error is this caller's, as when it
            // had started the office itself. The next take tries again; nothing is
            // retried meanwhile (the program may be about to end after this).
            const std::exception_ptr error = mLastError;
            lock.unlock();
            std::rethrow_exception(error);
        }
    }
    // None ready and none starting: one is started here, as without a pool. Once
    // that works, the workers fill the pool again after a failure they had.
    lock.unlock();
    Spare spare;
    spare.office = mMaker();
    lock.lock();
    mLastError = nullptr;
    mOneStarted = true;
    mChanged.notify_all();
    return mEnded ? std::move(spare.office) : lend(std::move(spare));
}

void OfficePool::awaitStarted()
{
    std::unique_lock<std::mutex> lock(mMutex);
    startWorkers();
    const std::exception_ptr failedBefore = mLastError;
    mChanged.wait(lock, [&] { return mOneStarted || mEnded || !busy(); });
    if (mOneStarted)
        return;
    if (mLastError && mLastError != failedBefore) {
        const std::exception_ptr error = mLastError;
        lock.unlock();
        std::rethrow_exception(error);
    }
    // Nothing is starting (an earlier start failed, or the pool has ended): a take
    // starts one here, and the office that served nobody is a spare again.
    lock.unlock();
    giveBack(take());
}

void OfficePool::giveBack(std::unique_ptr<WordBackend> office)
{
    if (!office) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto lent = mLent.find(office.get());
        if (!mEnded && lent != mLent.end() && office->running()) {
            // Warmed by a worker before it is handed out again; not a use. Its
            // replacement, started when it was taken, makes one too many: the one
            // settled last goes.
            Spare spare = std::move(lent->second);
            mLent.erase(lent);
            spare.office = std::move(office);
            spare.returned = true;
            spare.check = false;
            spare.uses = std::max(0, spare.uses - 1);
            mPending.push_back(std::move(spare));
            startWorkers();
            mChanged.notify_all();
            return;
        }
        if (mEnded) {
            // It served nobody and holds nothing: nothing is lost by killing it.
            office->kill();
        }
    }
    retire(std::move(office));
}

void OfficePool::giveBackUsed(std::unique_ptr<WordBackend> office)
{
    if (!office) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto lent = mLent.find(office.get());
        if (lent != mLent.end() && !mEnded) {
            Spare spare = std::move(lent->second);
            mLent.erase(lent);
            spare.office = std::move(office);
            spare.returned = true;
            spare.check = true;
            mPending.push_front(std::move(spare));
            mChanged.notify_all();
            return;
        }
    }
    retire(std::move(office));
}

void OfficePool::retire(std::unique_ptr<WordBackend> office)
{
    if (!office) {
        return;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mLent.erase(office.get());
    if (!mEnded) {
        startWorkers();
        mRetired.push_back(std::move(office));
        mChanged.notify_all();
        return;
    }
    // The pool has ended: nobody reaps in the background any longer.
    lock.unlock();
    EndSideBySide(One(std::move(office)), Clock::now() + kEndDeadline);
}

int OfficePool::readyCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mReady.size());
}

bool OfficePool::waitUntilSettled(int ms) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return mEnded || (!busy() && (mLastError || mReady.size() >= size_t(mSize)));
    });
}

void OfficePool::warm(WordBackend& office)
{
    if (mWarmTemplate.isEmpty()) {
        return;
    }
    try {
        office.warmUp(mWarmTemplate);
    } catch (...) {
        // A warm-up that fails costs only speed; an office that died in it is found
        // by the next look at it.
    }
}

void OfficePool::fillLoop(bool counted)
{
    // `counted`: this worker's first step is a start that startWorkers counted.
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mEnded) {
        dropDeadSpares();
        Spare work;
        if (counted) {
            counted = false;
        } else if (nextWork(work)) {
            ++mPreparing;
        } else {
            mChanged.wait_for(lock, kCheckEvery);
            continue;
        }
        lock.unlock();
        std::exception_ptr error;
        try {
            work = prepare(std::move(work));
        } catch (...) {
            error = std::current_exception();
            work.office.reset();
        }
        lock.lock();
        --mPreparing;
        settle(std::move(work), error, lock);
    }
    if (counted)
        --mPreparing;
    --mFillersLeft;
    mChanged.notify_all();
}

bool OfficePool::nextWork(Spare& work)
{
    // Called with the mutex held: an office given back comes first, else a start
    // when the spares ready and those under way leave room.
    if (!mPending.empty()) {
        work = std::move(mPending.front());
        mPending.pop_front();
        if (!work.check)
            mWarming.insert(work.office.get());
        return true;
    }
    return !mLastError && mReady.size() + size_t(mPreparing) < size_t(mSize);
}

void OfficePool::dropDeadSpares()
{
    // Called with the mutex held. Spares that died while waiting (killed, crashed)
    // are replaced.
    for (auto it = mReady.begin(); it != mReady.end();) {
        if (it->office->running()) {
            ++it;
        } else {
            mRetired.push_back(std::move(it->office));
            it = mReady.erase(it);
            mChanged.notify_all();
        }
    }
}

OfficePool::Spare OfficePool::started()
{
    // Called without the mutex: a start and a warm-up take seconds.
    Spare spare;
    spare.office = mMaker();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOneStarted = true;
        mChanged.notify_all();  // for awaitStarted(), before the warm-up
        // Somebody waits already, or nobody will: the office goes as it is, and the
        // warm-up is not waited for.
        if (mWaiting > 0 || mEnded || mReady.size() >= size_t(mSize)) {
            return spare;
        }
        mWarming.insert(spare.office.get());
    }
    warm(*spare.office);
    // Whatever the warm-up left open counts; its memory does not, since the first
    // real run lifts every office well past what a warm-up loads.
    check(spare);
    return spare;
}

void OfficePool::check(Spare& spare)
{
    // Asked of the office itself: our own record of its documents is not what
    // counts, what it still has open is.
    WordBackend::Holding holding;
    try {
        holding = spare.office->holding();
    } catch (...) {
        spare.fits = false;
        return;
    }
    // What it holds after the first run it served is what its growth is measured
    // against: that run loads what every later one needs.
    if (spare.baseKiB < 0 && spare.uses > 0)
        spare.baseKiB = holding.memoryKiB;
    const bool grown = spare.baseKiB > 0 && holding.memoryKiB > spare.baseKiB + spare.baseKiB / 2;
    spare.fits = holding.documents == 0 && spare.uses < kMaxUses && !grown && spare.office->running();
    qCDebug(LabelsLog, "an office is %s after %d uses: %d documents open, %ld KiB (%ld after its first run)",
            spare.fits ? "kept" : "ended", spare.uses, holding.documents, holding.memoryKiB, spare.baseKiB);
}

OfficePool::Spare OfficePool::prepare(Spare work)
{
    // Called without the mutex.
    if (!work.office)
        return started();
    if (work.check)
        check(work);
    else
        warm(*work.office);
    return work;
}

void OfficePool::settle(Spare spare, std::exception_ptr error, std::unique_lock<std::mutex>& lock)
{
    // Called with the mutex held, once a start, warm-up or check is over.
    mWarming.erase(spare.office.get());
    if (!spare.office) {
        // Reported only to a take that waited for it; no retries until a take.
        mLastError = error;
    } else if (!spare.fits) {
        mRetired.push_back(std::move(spare.office));
    } else if (mEnded && spare.uses == 0) {
        // A spare that nobody will take: it holds nothing.
        spare.office->kill();
        lock.unlock();
        spare.office.reset();
        lock.lock();
    } else if (mEnded) {
        mRetired.push_back(std::move(spare.office));  // for the end to quit
    } else if (spare.returned) {
        // Warm from its run (or its start-up check): handed out before any fresh
        // one, and kept when there is one too many.
        spare.returned = false;
        spare.check = false;
        mReady.push_front(std::move(spare));
        trimReady(lock);
    } else {
        mReady.push_back(std::move(spare));
        trimReady(lock);
    }
    mChanged.notify_all();
}

void OfficePool::trimReady(std::unique_lock<std::mutex>& lock)
{
    // Called with the mutex held. Offices given back while their replacements were
    // starting leave more than `size` ready: the last ones go, the fresh ones (which
    // hold nothing) killed at once.
    while (mReady.size() > size_t(mSize)) {
        Spare extra = std::move(mReady.back());
        mReady.pop_back();
        if (extra.uses == 0) {
            extra.office->kill();
            lock.unlock();
            extra.office.reset();
            lock.lock();
        } else {
            mRetired.push_back(std::move(extra.office));
        }
    }
}

void OfficePool::reapLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [&] { return !mRetired.empty() || mEnded; });
        // Once the pool ends, the end takes what is left, to end it all at once.
        if (mEnded) {
            return;
        }
        std::unique_ptr<WordBackend> office = std::move(mRetired.front());
        mRetired.pop_front();
        mQuitting = office.get();
        lock.unlock();
        try {
            office->quit();  // kills the office when it does not end within 10 s
        } catch (...) {
            // A retired office serves nobody: its failure to quit is nobody's to hear.
        }
        lock.lock();
        // No longer the end's to kill, before it is destroyed.
        mQuitting = nullptr;
        mChanged.notify_all();
        lock.unlock();
        office.reset();
        lock.lock();
    }
}

void OfficePool::shutdown()
{
    end(false);
}

void OfficePool::shutdownAtExit()
{
    end(true);
}

void OfficePool::end(bool atExit)
{
    const Clock::time_point deadline = Clock::now() + kEndDeadline;
    Offices spares;
    Offices served;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnded = true;
        for (Spares* from : {&mReady, &mPending}) {
            for (Spare& spare : *from)
                (spare.uses == 0 ? spares : served).push_back(std::move(spare.office));
            from->clear();
        }
        MoveInto(mRetired, served);
        // The spares being warmed hold nothing either; their warm-ups then fail soon.
        for (WordBackend* warming : mWarming)
            warming->kill();
        mChanged.notify_all();
    }
    // Spares that served nobody hold nothing: killed at once, all of them before
    // any is waited for.
    for (auto& office : spares) {
        office->kill();
    }
    spares.clear();
    EndSideBySide(std::move(served), deadline);

    const std::thread::id self = std::this_thread::get_id();
    const bool onWorker =
        self == mReaper.get_id() || std::any_of(mFillers.begin(), mFillers.end(),
                                                [&](const std::thread& t) { return t.get_id() == self; });
    if (!onWorker) {
        joinWorkers(atExit, deadline);
    }
    Offices rest;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        MoveInto(mRetired, rest);
    }
    EndSideBySide(std::move(rest), deadline);
}

void OfficePool::joinWorkers(bool atExit, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The office the reaper is ending has the same deadline as the others.
    if (!mChanged.wait_until(lock, deadline, [&] { return mQuitting == nullptr; })) {
        mQuitting->kill();
    }
    // A start cannot be cut short; at the program's end its guard ends it, and the
    // workers are left to finish it.
    const bool fillersDone =
        !atExit || mChanged.wait_until(lock, deadline, [&] { return mFillersLeft == 0; });
    lock.unlock();
    if (mReaper.joinable()) {
        mReaper.join();
    }
    if (fillersDone) {
        for (std::thread& filler : mFillers)
            if (filler.joinable())
                filler.join();
    }
}

int SpareOfficeCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VENNAMOR_SPARE_OFFICES", &ok);
    return ok && n >= 0 ? n : kDefaultSpares;
}

namespace {

// The program's pool and the ones reset before it. Never destroyed: its offices are
// ended by the program's end, below, and a static destructor would run after the
// office module's own.
struct ProgramPool {
    std::mutex mutex;
    bool made = false;
    bool hooked = false;
    OfficePool* current = nullptr;
    // Reset pools, shut down; kept, since an application object may still name one.
    std::vector<std::unique_ptr<OfficePool>> ended;
};

ProgramPool& Program()
{
    static auto* program = new ProgramPool;
    return *program;
}

// The program's end, whichever way it comes: EndProgramNow runs its hooks and leaves
// at once, past Qt's teardown; any other end destroys the application object, which
// runs the post-routines (after aboutToQuit, when the event loop ran).
void EndProgramPool()
{
    ProgramPool& program = Program();
    OfficePool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        pool = program.current;
    }
    if (pool) {
        pool->shutdownAtExit();
    }
}

}  // namespace

OfficePool* ProgramOfficePool()
{
    ProgramPool& program = Program();
    std::lock_guard<std::mutex> lock(program.mutex);
    if (program.made) {
        return program.current;
    }
    program.made = true;
    const int size = SpareOfficeCount();
    if (size == 0) {
        return nullptr;
    }
    QByteArray warmTemplate;
    try {
        warmTemplate = ReadTemplateResource();
    } catch (const AppError&) {
        // Spares then start cold; the run reports the template itself.
    }
    program.current = new OfficePool(size, &CreateWordBackend, warmTemplate);
    if (!program.hooked) {
        program.hooked = true;
        AddShutdownHook(&EndProgramPool);
        qAddPostRoutine(&EndProgramPool);
    }
    return program.current;
}

// --- Test seams (labels/TestSeams.h) -------------------------------------------

void ResetProgramOfficePool()
{
    ProgramPool& program = Program();
    OfficePool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        pool = program.current;
        program.current = nullptr;
        program.made = false;
    }
    if (!pool) {
        return;
    }
    pool->shutdown();
    std::lock_guard<std::mutex> lock(program.mutex);
    program.ended.emplace_back(pool);
}

int WaitingTakes(const OfficePool& pool)
{
    std::lock_guard<std::mutex> lock(pool.mMutex);
    return pool.mWaiting;
}

int ReadySparesThatServed(const OfficePool& pool)
{
    std::lock_guard<std::mutex> lock(pool.mMutex);
    return int(std::count_if(pool.mReady.begin(), pool.mReady.end(),
                             [](const OfficePool::Spare& s) { return s.uses > 0; }));
}

}  // namespace vennamor
