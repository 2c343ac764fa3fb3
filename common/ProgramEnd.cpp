/*
 * Ends the process through a replacement handler if one is set, otherwise by running the shutdown
 * hooks in the order they were added. Hooks and handler live in function-local statics, built on
 * first use.
 */
#include "common/ProgramEnd.h"
#include "common/TestSeams.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vennamor {

namespace {
struct Hook {
    std::uint64_t id;
    std::function<void()> run;
};

std::vector<Hook>& Hooks()
{
    static std::vector<Hook> hooks;
    return hooks;
}

std::uint64_t AddHook(std::function<void()> hook)
{
    // Ids start at 1 and are not reused, so a scoped hook removes only its own entry.
    static std::uint64_t lastId = 0;
    Hooks().push_back({++lastId, std::move(hook)});
    return lastId;
}

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void EndProgramNow()
{
    if (Handler()) {
        Handler()();
        return;
    }
    // Taken out before running, so a hook that ends the program again runs nothing twice.
    std::vector<Hook> hooks;
    hooks.swap(Hooks());
    for (Hook& hook : hooks)
        hook.run();
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output is
    // written first.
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
    // Once the program's end has emptied the list, nothing matches and nothing is removed.
    std::vector<Hook>& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->id == mId) {
            hooks.erase(it);
            return;
        }
    }
}

ProgramEndOverride::ProgramEndOverride(std::function<void()> handler) : mPrevious(Handler())
{
    Handler() = std::move(handler);
}

ProgramEndOverride::~ProgramEndOverride()
{
    Handler() = std::move(mPrevious);
}

}  // namespace vennamor
