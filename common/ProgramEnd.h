#pragma once

#include <functional>

// Ends the program at once: runs the shutdown hooks (which end any office process
// still running), then leaves the process without running any window's close
// handler. Settings are already on disk, since every write is synced.
void EndProgramNow();

// Work that must happen even when the program ends at once.
void AddShutdownHook(std::function<void()> hook);

// Tests put a handler in place of the real end; nullptr restores it. The handler
// runs instead of the hooks and the exit.
void SetProgramEndHandler(std::function<void()> handler);
