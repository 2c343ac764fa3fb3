#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace vennamor {

// Input that arrives while a label sheet is made was aimed at a window the run is
// about to change: for the guard's lifetime, clicks, keys and wheel turns on the
// program's windows are dropped, not held back until the run is over (where a
// second click on Start would start a second run), and a request to close a window
// is kept for the caller to act on. A box the run shows gets its input as usual, and
// what comes after an error box of the run was closed is the user's answer to it:
// it is kept and delivered once the run is over, to the windows still shown.
class RunInputGuard : public QObject {
public:
    RunInputGuard();
    ~RunInputGuard() override;
    RunInputGuard(const RunInputGuard&) = delete;
    RunInputGuard& operator=(const RunInputGuard&) = delete;

    // At the run's end: takes in (and drops) what the window system held back while
    // the office worked, then lets input through again. True when a window was asked
    // to close during the run.
    bool finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QWidget> receiver;
        std::unique_ptr<QEvent> event;
    };
    void deliverHeld();

    bool mActive = true;
    bool mCloseAsked = false;
    const quint64 mReportsBefore;
    std::vector<Held> mHeld;
};

}  // namespace vennamor
