#include "common/ProgramEnd.h"
#include "common/TestSeams.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace vennamor {

namespace {
struct Hook {
    std::uint64_t id;
    std::function<void()> run;
};

// The hooks and the handler in place. Hooks are added where their work begins,
// which may be a worker thread (a temporary folder made for an office call), while
// another thread ends the program: every touch holds the lock, and nothing runs
// under it, since a hook may add, drop or end again.
struct Ending {
    std::mutex mutex;
    std::vector<Hook> hooks;
    std::uint64_t lastId = 0;
    std::function<void()> handler;
};

Ending& State()
{
    static Ending ending;
    return ending;
}

std::uint64_t AddHook(std::function<void()> hook)
{
    Ending& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.hooks.push_back({++state.lastId, std::move(hook)});
    return state.lastId;
}
}  // namespace

void EndProgramNow()
{
    Ending& state = State();
    std::function<void()> handler;
    // Taken out before running, so a hook that ends the program again runs nothing twice.
    std::vector<Hook> hooks;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.handler)
            handler = state.handler;
        else
            hooks.swap(state.hooks);
    }
    if (handler) {
        handler();
        return;
    }
    for (Hook& hook : hooks)
        hook.run();
    std::fflush(nullptr);
    std::_Exit(0);
}

void AddShutdownHook(std::function<void()> hook)
{
    AddHook(std::move(hook));
}

ScopedShutdownHook::ScopedShutdownHook(std::function<void()> hook) : mId(AddHook(std::move(hook)))
{}

ScopedShutdownHook::~ScopedShutdownHook()
{
    Ending& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<Hook>& hooks = state.hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->id == mId) {
            hooks.erase(it);
            return;
        }
    }
}

ProgramEndOverride::ProgramEndOverride(std::function<void()> handler)
{
    Ending& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    mPrevious = std::move(state.handler);
    state.handler = std::move(handler);
}

ProgramEndOverride::~ProgramEndOverride()
{
    Ending& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.handler = std::move(mPrevious);
}

}  // namespace vennamor
