#include "common/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<std::function<void()>>& Hooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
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
    std::vector<std::function<void()>> hooks;
    hooks.swap(Hooks());
    for (auto& hook : hooks)
        hook();
    std::fflush(nullptr);
    std::_Exit(0);
}

void AddShutdownHook(std::function<void()> hook)
{
    Hooks().push_back(std::move(hook));
}

void SetProgramEndHandler(std::function<void()> handler)
{
    Handler() = std::move(handler);
}
