#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace vennamor {

// A socket that stands where the print system should be and does not answer as one:
// while the object lives, CUPS_SERVER names it. It serves on a thread of its own, so
// it behaves the same whether or not the test's UI thread is free.
class MuteCups {
public:
    enum class Behaviour {
        Silent,          // accepts, reads what comes and never writes
        Drip,            // sends the start of an answer, one byte a second, for ever
        FastDrip,        // the same, a byte every hundredth of a second
        Greeting,        // greets as another protocol's server does, then is silent
        WebPage,         // answers every request with a web page
        AnswersOnlyOnce  // gives the first request a print system's answer, then is silent
    };

    explicit MuteCups(Behaviour behaviour);
    // Stops serving and gives CUPS_SERVER its old value back.
    ~MuteCups();
    MuteCups(const MuteCups&) = delete;
    MuteCups& operator=(const MuteCups&) = delete;

    // False, with error() saying why, when the socket could not be set up.
    bool listening() const { return mListen >= 0; }
    QString error() const { return mError; }
    QString socket() const { return mPath; }
    // The connections accepted so far.
    int connections() const { return mConnections; }

private:
    void serve();

    Behaviour mBehaviour;
    QTemporaryDir mDir;
    QString mPath;
    QString mError;
    int mListen = -1;
    int mWake[2] = {-1, -1};
    std::atomic<int> mConnections{0};
    std::thread mThread;
    bool mHadServer = false;
    QByteArray mOldServer;
};

}  // namespace vennamor
