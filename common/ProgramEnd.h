#pragma once

#include <functional>

namespace vennamor {

// Ends the program at once: runs the shutdown hooks (which end any office process
// still running), then leaves the process without running any window's close
// handler. Settings are already on disk, since every write is synced.
void EndProgramNow();

// Work that must happen even when the program ends at once.
void AddShutdownHook(std::function<void()> hook);

}  // namespace vennamor
