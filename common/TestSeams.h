#pragma once

// The seams of common/ that only tests use: guards that put a test's own user channel,
// random source, program folder, title or program end in place for their lifetime
// and restore what was there before, so that guards nest. Built into the product
// library beside what they replace; included by tests and tests/support only.

#include <QString>

#include <cstdint>
#include <functional>

namespace vennamor {

class RandomSource;
class UserChannel;

// Puts `source` (not owned) in place for the guard's lifetime; at its end the source
// that was in place before comes back, so guards nest.
class RandomOverride {
public:
    explicit RandomOverride(RandomSource& source);
    ~RandomOverride();
    RandomOverride(const RandomOverride&) = delete;
    RandomOverride& operator=(const RandomOverride&) = delete;

private:
    RandomSource* mPrevious;
};

// Points ProgramFolder() at `folder` for the guard's lifetime; at its end the folder
// of before comes back, so guards nest.
class ProgramFolderOverride {
public:
    explicit ProgramFolderOverride(const QString& folder);
    ~ProgramFolderOverride();
    ProgramFolderOverride(const ProgramFolderOverride&) = delete;
    ProgramFolderOverride& operator=(const ProgramFolderOverride&) = delete;

private:
    QString mPrevious;
};

// Sets the application title for the guard's lifetime, as SetApplicationTitle() does
// or to the text given. At its end the title is as it was before, including a title
// that code under test set meanwhile, and including no title set at all.
class ApplicationTitleOverride {
public:
    ApplicationTitleOverride();
    explicit ApplicationTitleOverride(const QString& title);
    ~ApplicationTitleOverride();
    ApplicationTitleOverride(const ApplicationTitleOverride&) = delete;
    ApplicationTitleOverride& operator=(const ApplicationTitleOverride&) = delete;

private:
    QString mPreviousTitle;
    bool mPreviousSet;
};

// Puts `channel` (not owned) in place of the application's for the guard's
// lifetime; at its end the channel of before comes back, so guards nest.
class UserChannelOverride {
public:
    explicit UserChannelOverride(UserChannel& channel);
    ~UserChannelOverride();
    UserChannelOverride(const UserChannelOverride&) = delete;
    UserChannelOverride& operator=(const UserChannelOverride&) = delete;

private:
    UserChannel* mPrevious;
};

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
