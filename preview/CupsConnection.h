#pragma once

#include "common/AwayFromUi.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

typedef struct _http_s http_t;

namespace vennamor {

// The print system (CUPS: the server that CUPS_SERVER or the user's client.conf
// names, else the local one) for one print of the sheet. Every call into it runs away
// from the UI thread, so the windows keep painting, and all of them together get one
// deadline: a server that accepts and then stays silent, or sends a byte now and then
// and never an answer, costs the user that long and no more.
class CupsConnection {
public:
    // The deadline for all the print system's answers of one print together; the time
    // the user spends in a dialog between them does not count.
    static constexpr int kDeadlineSeconds = 20;

    CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // Asks the print system one question of its own before anything else asks it
    // more: Qt's print dialog lists the printers on the UI thread, with waits of a
    // minute for each attempt. Throws AppError saying that the print system does not
    // answer when nothing comes back in time or what comes back is no print system's
    // answer. A print system that is not there at all (nothing listens) is said
    // too, in the words the printer's lookup uses, before any dialog lists nothing.
    void probe();

    // Runs `work`, calls into the print system through connections from open(), away
    // from the UI thread and within what is left of the deadline. When the deadline
    // passed during it, throws AppError saying that the print system does not answer
    // instead of whatever `work` made of its silence.
    template <class F>
    auto run(F&& work) -> decltype(work())
    {
        return ReturningThrough([this](const std::function<void()>& f) { runAway(f); },
                                std::forward<F>(work));
    }

    // A connection to the print system whose waits end at the deadline; null when it
    // cannot be made, with the reason in cupsLastErrorString(). Only inside run(),
    // where it is the only way to the print system.
    http_t* open();
    // The server as the user may know it: a socket's path or "host:port". Known once
    // a run began.
    QString server() const { return mServer; }

private:
    void runAway(const std::function<void()>& work);
    bool passed() const;
    static int KeepWaiting(http_t* http, void* self);

    // Where the print system is, as the user's settings say.
    QString mServer;
    int mPort = 0;
    int mEncryption = 0;
    // Print-system time spent by the runs before this one, and this run's clock.
    qint64 mSpentMs = 0;
    QElapsedTimer mRun;
    std::atomic<bool> mTimedOut{false};
};

}  // namespace vennamor
