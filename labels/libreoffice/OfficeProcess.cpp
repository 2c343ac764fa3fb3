#include "OfficeProcess.h"

#include "common/posix/SystemReason.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vennamor {

namespace {

// What the guard calls itself. A fork carries the program's name, and ending the
// program by name (killall, pkill) would then end the guards before they could end
// their offices.
constexpr char kGuardName[] = "office-guard";

// Where the process's command line lies in its memory, as the kernel shows it in
// /proc/self/cmdline; {0, 0} when that cannot be read.
struct ArgArea {
    unsigned long start = 0;
    unsigned long end = 0;
};

ArgArea ReadArgArea()
{
    ArgArea area;
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return area;
    }
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return area;
    }
    text[n] = '\0';
    // The fields after the name, which may hold blanks and parentheses: the state
    // is field 3, arg_start and arg_end are fields 48 and 49.
    const char* at = std::strrchr(text, ')');
    unsigned long values[2] = {0, 0};
    for (int field = 3; at && field <= 49; ++field) {
        at = std::strchr(at, ' ');
        if (!at) {
            break;
        }
        ++at;
        if (field >= 48) {
            values[field - 48] = std::strtoul(at, nullptr, 10);
        }
    }
    if (values[0] != 0 && values[1] > values[0] + sizeof kGuardName) {
        area.start = values[0];
        area.end = values[1];
    }
    return area;
}

// Gives the guard its own name, in the kernel's name of the process and in the
// command line that ps and pkill -f read.
void NameGuard(ArgArea area)
{
    prctl(PR_SET_NAME, kGuardName, 0, 0, 0);
    if (area.start != 0) {
        char* const args = reinterpret_cast<char*>(area.start);
        std::memset(args, 0, area.end - area.start);
        std::memcpy(args, kGuardName, sizeof kGuardName);
    }
}

// What the guard is given; all of it is made before the fork.
struct GuardPlan {
    ArgArea args;
    int lifeline;
    int devNull;
    int errorFd;
    int holdFd;
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* const* sockets;  // null at the end
};

sigset_t Requests()
{
    sigset_t requests;
    sigemptyset(&requests);
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&requests, s);
    return requests;
}

// The sockets of ours that a killed office leaves; anything else at those paths
// is not ours to remove.
void RemoveOfficeSockets(const char* const* sockets)
{
    for (; sockets && *sockets; ++sockets) {
        struct stat st;
        if (lstat(*sockets, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
            unlink(*sockets);
    }
}

// The office first, and its end awaited (a socket call it is in still finishes),
// so that nothing makes its sockets again; then the sockets, then the rest of the
// session with the guard itself. An office that cannot die (stuck in the kernel)
// holds this up for a few seconds at most. `office` is not reaped yet, so its pid
// is still its own.
[[noreturn]] void EndSessionNow(pid_t office, int officeFd, const char* const* sockets)
{
    kill(office, SIGKILL);
    if (officeFd >= 0) {
        struct pollfd p = {officeFd, POLLIN, 0};
        poll(&p, 1, 5000);
    } else {
        struct timespec step = {0, 100 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    RemoveOfficeSockets(sockets);
    kill(0, SIGKILL);
    _exit(137);
}

// Whatever asks the guard to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is read from a
// signalfd by its loop, never in a handler; the program's handlers, which the fork
// carried over, never run in the guard or the office. They stay blocked from the
// fork on (the program blocks them around it).
int RequestsFd()
{
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaction(s, &standard, nullptr);
    const sigset_t requests = Requests();
    sigprocmask(SIG_BLOCK, &requests, nullptr);
    return signalfd(-1, &requests, SFD_CLOEXEC);
}

// Runs in the guard's forked child: only async-signal-safe calls from here on.
[[noreturn]] void ExecOffice(pid_t guard, const GuardPlan& plan)
{
    // Should the guard be killed, the office goes with it (also when the program
    // and its guards are killed together).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != guard)
        _exit(137);
    close(3);
    const sigset_t requests = Requests();
    sigprocmask(SIG_UNBLOCK, &requests, nullptr);
    // The hold at 4 is the office's too: it goes only with the office's end.
    execve(plan.program, plan.argv, plan.envp);
    _exit(127);
}

// Waits until the office ends (true, with its status, reaped), or the program lets
// go of the guard (it ended, crashed or gave up the office) or the guard is asked
// to end: then the session ends here. A pidfd wakes the guard the moment the
// office ends, so a quit is not held up by the polling; without one (an old
// kernel) it looks every 100 ms.
void AwaitOffice(pid_t office, int requestsFd, const char* const* sockets, int* status)
{
    const int officeFd = int(syscall(SYS_pidfd_open, office, 0));
    for (;;) {
        if (waitpid(office, status, WNOHANG) == office)
            break;
        struct pollfd p[3] = {{3, POLLIN, 0}, {requestsFd, POLLIN, 0}, {officeFd, POLLIN, 0}};
        const int n = poll(p, officeFd >= 0 ? 3 : 2, officeFd >= 0 ? -1 : 100);
        if (n > 0 && ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) || (p[1].revents & POLLIN)))
            EndSessionNow(office, officeFd, sockets);
    }
    if (officeFd >= 0)
        close(officeFd);
}

// The office has ended on its own: whatever it left in the session goes with it,
// and the guard ends as it did.
[[noreturn]] void EndAfterOffice(int status, const char* const* sockets)
{
    RemoveOfficeSockets(sockets);
    signal(SIGTERM, SIG_IGN);
    kill(0, SIGTERM);
    if (WIFEXITED(status))
        _exit(WEXITSTATUS(status));
    _exit(128 + WTERMSIG(status));
}

void SetUpDescriptors(const GuardPlan& plan)
{
    dup2(plan.devNull, 0);
    dup2(plan.devNull, 1);
    dup2(plan.errorFd >= 0 ? plan.errorFd : plan.devNull, 2);
    // The hold goes to 4, out of the way of the lifeline's 3 first.
    const int hold = plan.holdFd == 3 || plan.holdFd == 4 ? fcntl(plan.holdFd, F_DUPFD, 5) : plan.holdFd;
    if (plan.lifeline != 3)
        dup2(plan.lifeline, 3);
    dup2(hold >= 0 ? hold : plan.devNull, 4);
    // Nothing else of the program (other offices' lifelines, sockets) may leak in.
    syscall(SYS_close_range, 5u, ~0u, 0u);
}

// Runs in the forked guard: only async-signal-safe calls from here on. The office
// is started again when it asks to be, as its launcher would.
[[noreturn]] void RunGuard(const GuardPlan& plan)
{
    setsid();
    NameGuard(plan.args);
    SetUpDescriptors(plan);
    const int requestsFd = RequestsFd();
    // Whatever the office makes for itself, its connection's socket above all, is
    // the user's alone, whatever the program's umask.
    umask(077);
    const pid_t guard = getpid();
    for (int restarts = 0;; ++restarts) {
        const pid_t office = fork();
        if (office == 0)
            ExecOffice(guard, plan);
        if (office < 0)
            _exit(126);
        int status = 0;
        AwaitOffice(office, requestsFd, plan.sockets, &status);
        const bool again = WIFEXITED(status) && WEXITSTATUS(status) == OfficeProcess::kRestartStatus;
        if (!again || restarts >= OfficeProcess::kRestarts)
            EndAfterOffice(status, plan.sockets);
    }
}

}  // namespace

OfficeProcess::~OfficeProcess()
{
    kill();
}

void OfficeProcess::start(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, int errorFd, int holdFd,
                          const std::vector<std::string>& sockets)
{
    // Everything the child needs is built before the fork.
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& e : envCopy) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<const char*> socketPaths;
    for (const auto& path : sockets)
        socketPaths.push_back(path.c_str());
    socketPaths.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("Could not start the office: " + posix::SystemReason(errno).toStdString());
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const ArgArea argArea = ReadArgArea();
    // Held back until the guard has its own handlers: the program's would run in it.
    const sigset_t requests = Requests();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &requests, &old);
    const pid_t pid = fork();
    if (pid != 0)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid == 0) {
        close(fds[1]);
        RunGuard({argArea, fds[0], devNull, errorFd, holdFd, program.c_str(), argv.data(), envp.data(),
                  socketPaths.data()});
    }
    const int forkErrno = errno;
    close(fds[0]);
    if (devNull >= 0) {
        close(devNull);
    }
    if (pid < 0) {
        close(fds[1]);
        throw std::runtime_error("Could not start the office: " +
                                 posix::SystemReason(forkErrno).toStdString());
    }
    const std::lock_guard<std::mutex> lock(mSignalling);
    mGuard = pid;
    mLifeline = fds[1];
    mEnded = false;
    mStatus = 0;
}

void OfficeProcess::reap(bool wait)
{
    if (mGuard <= 0 || mEnded) {
        return;
    }
    if (wait) {
        // Waits for the end without reaping: until it is reaped below, the guard's
        // pid stays its own, and a kill sent meanwhile reaches nobody else.
        siginfo_t info;
        while (waitid(P_PID, id_t(mGuard), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    const std::lock_guard<std::mutex> lock(mSignalling);
    int status = 0;
    pid_t r;
    do {
        r = waitpid(mGuard, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == mGuard || (r < 0 && errno == ECHILD)) {
        mEnded = true;
        mStatus = r == mGuard ? status : 0;
        if (mLifeline >= 0) {
            close(mLifeline);
            mLifeline = -1;
        }
    }
}

bool OfficeProcess::running()
{
    reap(false);
    return mGuard > 0 && !mEnded;
}

std::string OfficeProcess::howItEnded() const
{
    if (!mEnded) {
        return "still running";
    }
    if (WIFSIGNALED(mStatus)) {
        return "killed by signal " + std::to_string(WTERMSIG(mStatus));
    }
    const int code = WEXITSTATUS(mStatus);
    if (code == 127) {
        return "the office program could not be run";
    }
    if (code > 128) {
        return "killed by signal " + std::to_string(code - 128);
    }
    return "exit status " + std::to_string(code);
}

bool OfficeProcess::waitForEnd(int ms)
{
    struct timespec step = {0, 20 * 1000 * 1000};
    for (int waited = 0;; waited += 20) {
        if (!running()) {
            return true;
        }
        if (waited >= ms) {
            return false;
        }
        nanosleep(&step, nullptr);
    }
}

void OfficeProcess::kill()
{
    if (!running()) {
        return;
    }
    // Asked first, the guard ends the office and removes its sockets itself, so
    // that they go even if the program is gone a moment later. A guard that does
    // not end at once (stopped) is killed with the rest.
    {
        const std::lock_guard<std::mutex> lock(mSignalling);
        ::kill(mGuard, SIGTERM);
    }
    struct timespec step = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < kAskMs; waited += 10) {
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_PID, id_t(mGuard), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            break;
        nanosleep(&step, nullptr);
    }
    sendKill();
    reap(true);
}

void OfficeProcess::sendKill() const
{
    const std::lock_guard<std::mutex> lock(mSignalling);
    if (mGuard > 0 && !mEnded) {
        // The guard may not lead its group yet when it was started a moment ago.
        ::kill(-mGuard, SIGKILL);
        ::kill(mGuard, SIGKILL);
    }
}

}  // namespace vennamor
