#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vennamor {

// Runs `work` and returns when it has ended, with what it threw. Called on the UI
// thread, the work runs on a thread of its own meanwhile and the UI thread goes on
// with its events but not with user input: the windows repaint and timers fire, and
// no button acts until the caller is done. No nested event loop is entered, so
// objects whose deletion was posted stay until the caller's own loop is back.
// Elsewhere (another thread, no application) the work simply runs.
void RunAwayFromUi(const std::function<void()>& work);

// True while the UI thread waits in RunAwayFromUi (read on the UI thread).
bool WaitingAwayFromUi();

// Runs `f` through `run`, which takes a std::function<void()> and returns when it
// has ended (RunAwayFromUi, or a wrapper of it), and gives back what `f` returned.
template <class Run, class F>
auto ReturningThrough(Run&& run, F&& f) -> decltype(f())
{
    using Result = decltype(f());
    if constexpr (std::is_void_v<Result>) {
        run(std::function<void()>(std::forward<F>(f)));
    } else {
        std::optional<Result> result;
        run(std::function<void()>([&] { result.emplace(f()); }));
        return std::move(*result);
    }
}

// The same as RunAwayFromUi for work that gives a result.
template <class F>
auto AwayFromUi(F&& f) -> decltype(f())
{
    return ReturningThrough(RunAwayFromUi, std::forward<F>(f));
}

}  // namespace vennamor
