#pragma once

#include <functional>

namespace vennamor {

// Ends the program at once: runs the shutdown hooks (which end any office process
// still running), then leaves the process without running any window's close
// handler. Settings are already on disk, since every write is synced.
void EndProgramNow();

// Work that must happen even when the program ends at once. Any thread may add one.
void AddShutdownHook(std::function<void()> hook);

// From here on SIGTERM, SIGHUP and SIGINT end the program as closing its main window
// does (EndProgramNow, which ends its offices), on the UI thread's event loop: at once
// when it is free, else as soon as the wait away from the UI thread in progress is
// over, since that wait's work still uses an office. A second request before the end
// is done leaves at once; the offices' guards then end them. Call it once, on the UI
// thread, once the application object exists.
void EndProgramOnSignals();

// Called by the wait away from the UI thread when its outermost wait is over: ends
// the program if a signal asked for that meanwhile.
void EndProgramIfAsked();

}  // namespace vennamor
