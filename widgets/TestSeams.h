#pragma once

// The seams of widgets/ that only tests use. Built into the widgets library
// beside what they replace; included by tests and tests/support only.

namespace vennamor {

class Dialogs;

// Puts `dialogs` (not owned) in place for the guard's lifetime; at its end the dialogs
// that were in place before come back, so guards nest.
class DialogsOverride {
public:
    explicit DialogsOverride(Dialogs& dialogs);
    ~DialogsOverride();
    DialogsOverride(const DialogsOverride&) = delete;
    DialogsOverride& operator=(const DialogsOverride&) = delete;

private:
    Dialogs* mPrevious;
};

}  // namespace vennamor
