// The tests' hooked office: a backend handed on to another one (the real office or
// the double) with a hook before and after each of its calls, and the factory that
// puts such offices in place for the program.
#pragma once

#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "labels/WordBackend.h"
#include "support/ForwardingBackend.h"

#include <QScopeGuard>

#include <functional>
#include <memory>

namespace vennamor {

// Calls are counted from 0 in the order they come, whatever their member: a row of a
// test names "the office's n-th call" the way the program makes them.
class HookedBackend : public ForwardingBackend {
public:
    using Hook = std::function<void(int call)>;
    struct Hooks {
        Hook before;
        // Also when the call throws: a test learns when a failed call came back.
        Hook after;
    };

    HookedBackend(std::unique_ptr<WordBackend> office, Hooks hooks)
        : ForwardingBackend(std::move(office)), mHooks(std::move(hooks))
    {}

protected:
    void around(const char*, const std::function<void()>& call) override
    {
        const int n = mCalls++;
        if (mHooks.before)
            mHooks.before(n);
        const auto after = qScopeGuard([&] {
            if (mHooks.after)
                mHooks.after(n);
        });
        call();
    }

private:
    Hooks mHooks;
    int mCalls = 0;
};

// Puts a factory in place whose offices are hooked: `atCreation(n)` runs before the
// n-th office of the test (from 0) is made, `make(n)` makes it, and `before(n, call)`
// and `after(n, call)` run around each call into it. The hooks are read when they
// run, so that a test may change them between two runs. The previous factory comes
// back on destruction.
class HookedFactory {
public:
    using CallHook = std::function<void(int office, int call)>;

    std::function<void(int office)> atCreation;
    // Unset: the program's own loader, so that the module's version is checked too.
    std::function<std::unique_ptr<WordBackend>(int office)> make;
    CallHook before;
    CallHook after;
    int created = 0;  // offices made, those whose start failed included

    HookedFactory() = default;
    HookedFactory(const HookedFactory&) = delete;
    HookedFactory& operator=(const HookedFactory&) = delete;

private:
    std::unique_ptr<WordApplication> create()
    {
        const int n = created++;
        if (atCreation)
            atCreation(n);
        std::unique_ptr<WordBackend> office = make ? make(n) : CreateWordBackend();
        HookedBackend::Hooks hooks;
        hooks.before = [this, n](int call) {
            if (before)
                before(n, call);
        };
        hooks.after = [this, n](int call) {
            if (after)
                after(n, call);
        };
        return std::make_unique<WordApplication>(std::make_unique<HookedBackend>(std::move(office), hooks));
    }

    // Last, so that the factory goes back before the hooks it calls go.
    WordFactoryOverride mInPlace{[this] { return create(); }};
};

}  // namespace vennamor
