#include "labels/OfficePool.h"

#include "common/AppError.h"
#include "common/ProgramEnd.h"
#include "labels/OfficeModule.h"
#include "labels/TemplateResource.h"
#include "labels/TestSeams.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vennamor {

namespace {

constexpr int kDefaultSpares = 2;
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
    if (mFilling != Filling::Unstarted || mEnded) {
        return;
    }
    // The filler's first step is a start (there is room: nothing is ready yet), and
    // a take right after this waits for it instead of starting a second office.
    mFilling = mSize > 0 ? Filling::Starting : Filling::Idle;
    mFiller = std::thread([this] { fillLoop(); });
    mReaper = std::thread([this] { reapLoop(); });
}

void OfficePool::fill()
{
    std::lock_guard<std::mutex> lock(mMutex);
    startWorkers();
    mChanged.notify_all();
}

std::unique_ptr<WordBackend> OfficePool::takeReady()
{
    // Called with the mutex held.
    while (!mReady.empty()) {
        std::unique_ptr<WordBackend> office = std::move(mReady.front());
        mReady.pop_front();
        mChanged.notify_all();  // the worker starts its replacement
        if (office->running()) {
            return office;
        }
        // Died while waiting: nobody is told, it is only replaced.
        mRetired.push_back(std::move(office));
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
        if (std::unique_ptr<WordBackend> office = takeReady()) {
            return office;
        }
        if (mFilling != Filling::Starting) {
            break;
        }
        ++mWaiting;
        mChanged.wait(lock, [&] { return !mReady.empty() || mFilling != Filling::Starting || mEnded; });
        --mWaiting;
        if (mReady.empty() && mLastError && mLastError != failedBefore) {
            // The start waited for failed: its error is this caller's, as when it
            // had started the office itself. The next take tries again; nothing is
            // retried meanwhile (the program may be about to end after this).
            const std::exception_ptr error = mLastError;
            lock.unlock();
            std::rethrow_exception(error);
        }
    }
    // None ready and none starting: one is started here, as without a pool. Once
    // that works, the worker fills the pool again after a failure it had.
    lock.unlock();
    std::unique_ptr<WordBackend> office = mMaker();
    lock.lock();
    mLastError = nullptr;
    mChanged.notify_all();
    return office;
}

void OfficePool::giveBack(std::unique_ptr<WordBackend> office)
{
    if (!office) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const size_t held = mReady.size() + mCold.size() + (mFilling == Filling::Starting ? 1 : 0);
        if (!mEnded && held < size_t(mSize) && office->running()) {
            // Warmed by the worker before it is handed out again.
            mCold.push_back(std::move(office));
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

void OfficePool::retire(std::unique_ptr<WordBackend> office)
{
    if (!office) {
        return;
    }
    std::unique_lock<std::mutex> lock(mMutex);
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
        return mEnded || mLastError ||
               (mFilling != Filling::Starting && mCold.empty() && mReady.size() >= size_t(mSize));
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

void OfficePool::fillLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mEnded) {
        dropDeadSpares();
        std::unique_ptr<WordBackend> office;
        if (!mCold.empty()) {
            office = std::move(mCold.front());
            mCold.pop_front();
            mWarming = office.get();
        } else if (mLastError || mReady.size() >= size_t(mSize)) {
            mFilling = Filling::Idle;
            mChanged.wait_for(lock, kCheckEvery);
            continue;
        }
        mFilling = Filling::Starting;
        lock.unlock();
        std::exception_ptr error;
        try {
            office = prepare(std::move(office));
        } catch (...) {
            error = std::current_exception();
            office.reset();
        }
        lock.lock();
        settle(std::move(office), error, lock);
    }
    mFilling = Filling::Done;
    mChanged.notify_all();
}

void OfficePool::dropDeadSpares()
{
    // Called with the mutex held. Spares that died while waiting (killed, crashed)
    // are replaced.
    for (auto it = mReady.begin(); it != mReady.end();) {
        if ((*it)->running()) {
            ++it;
        } else {
            mRetired.push_back(std::move(*it));
            it = mReady.erase(it);
            mChanged.notify_all();
        }
    }
}

std::unique_ptr<WordBackend> OfficePool::prepare(std::unique_ptr<WordBackend> office)
{
    // Called without the mutex: a start and a warm-up take seconds.
    if (!office) {
        office = mMaker();
        std::lock_guard<std::mutex> lock(mMutex);
        // Somebody waits already: the office goes to them as it is, and the warm-up
        // is not waited for.
        if (mWaiting > 0 || mEnded) {
            return office;
        }
        mWarming = office.get();
    }
    warm(*office);
    return office;
}

void OfficePool::settle(std::unique_ptr<WordBackend> office, std::exception_ptr error,
                        std::unique_lock<std::mutex>& lock)
{
    // Called with the mutex held, once a start or warm-up is over.
    mFilling = Filling::Idle;
    mWarming = nullptr;
    if (!office) {
        // Reported only to a take that waited for it; no retries until a take.
        mLastError = error;
    } else if (!mEnded) {
        mReady.push_back(std::move(office));
    } else {
        // A spare that nobody will take: it holds nothing.
        office->kill();
        lock.unlock();
        office.reset();
        lock.lock();
    }
    mChanged.notify_all();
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
        MoveInto(mReady, spares);
        MoveInto(mCold, spares);
        MoveInto(mRetired, served);
        // The spare being warmed holds nothing either; its warm-up then fails soon.
        if (mWarming) {
            mWarming->kill();
        }
        mChanged.notify_all();
    }
    // Spares hold nothing: killed at once, all of them before any is waited for.
    for (auto& office : spares) {
        office->kill();
    }
    spares.clear();
    EndSideBySide(std::move(served), deadline);

    const std::thread::id self = std::this_thread::get_id();
    if (self != mFiller.get_id() && self != mReaper.get_id()) {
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
    // filler is left to finish it.
    const bool fillerDone = !atExit || mChanged.wait_until(lock, deadline, [&] {
        return mFilling == Filling::Done || mFilling == Filling::Unstarted;
    });
    lock.unlock();
    if (mReaper.joinable()) {
        mReaper.join();
    }
    if (fillerDone && mFiller.joinable()) {
        mFiller.join();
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

}  // namespace vennamor
