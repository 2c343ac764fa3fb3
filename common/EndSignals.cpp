// The program's end on SIGTERM, SIGHUP and SIGINT: the handler only writes the
// signal's number into a pipe, and the UI thread's event loop reads it.
#include "common/AwayFromUi.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/posix/SystemReason.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vennamor {

namespace {

// Plain descriptors, not UniqueFd: the signal handler writes to them, and they stay
// open for the whole process, so no owner ever closes them.
int gPipe[2] = {-1, -1};

enum class EndState { None, Asked, Ending };
EndState gState = EndState::None;  // touched only on the UI thread

void WriteSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &number, 1);
    errno = saved;
}

void EndNow()
{
    gState = EndState::Ending;
    EndProgramNow();
}

// A request on the UI thread's loop.
void TakeRequest()
{
    unsigned char number = 0;
    int signal = 0;
    while (::read(gPipe[0], &number, 1) == 1)
        signal = number;
    if (signal == 0)
        return;
    if (gState != EndState::None) {
        // Asked again: the user will not wait, and the guards end the offices.
        std::_Exit(128 + signal);
    }
    if (WaitingAwayFromUi())
        gState = EndState::Asked;
    else
        EndNow();
}

}  // namespace

void EndProgramOnSignals()
{
    if (gPipe[0] >= 0)
        return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(CommonLog, "Signals will end the program without ending its offices first: %s",
                  qUtf8Printable(posix::SystemReason(errno)));
        return;
    }
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, &TakeRequest);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(s, &action, nullptr);
}

void EndProgramIfAsked()
{
    if (gState == EndState::Asked)
        EndNow();
}

}  // namespace vennamor
