#pragma once

#include <cstdint>
#include <functional>

namespace vennamor {

// Ends the program at once: runs the shutdown hooks (which end any office process
// still running), then leaves the process without running any window's close
// handler. Settings are already on disk, since every write is synced.
void EndProgramNow();

// Work that must happen even when the program ends at once.
void AddShutdownHook(std::function<void()> hook);

// A shutdown hook for the guard's lifetime: added on construction, dropped again on
// destruction, so a hook that captures locals never outlives them.
class ScopedShutdownHook {
public:
    explicit ScopedShutdownHook(std::function<void()> hook);
    ~ScopedShutdownHook();
    ScopedShutdownHook(const ScopedShutdownHook&) = delete;
    ScopedShutdownHook& operator=(const ScopedShutdownHook&) = delete;

private:
    std::uint64_t mId;
};

// Puts `handler` in place of the real end for the guard's lifetime: it runs instead
// of the hooks and the exit. At its end the handler of before (or the real end) comes
// back, so guards nest.
class ProgramEndOverride {
public:
    explicit ProgramEndOverride(std::function<void()> handler);
    ~ProgramEndOverride();
    ProgramEndOverride(const ProgramEndOverride&) = delete;
    ProgramEndOverride& operator=(const ProgramEndOverride&) = delete;

private:
    std::function<void()> mPrevious;
};

}  // namespace vennamor
