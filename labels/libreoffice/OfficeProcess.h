#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vennamor {

// One office process tree of our own. A small guard process leads a session of its
// own and starts the office in it; when our program goes away for any reason (also
// a crash, a signal or the loss of its display) the guard's lifeline closes and it
// kills the office, removes the sockets the office leaves when killed, and kills the
// rest of the session, so no office outlives the program. The office binary is the
// guard's own child, which the kernel kills when the guard dies: killed together
// with the program, the guard takes the office along. The guard restarts it where
// its usual launcher would (it asks for that once, on the first start with a new
// profile).
class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess();  // kills what still runs
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts `program` with `args`, exactly the environment `env` ("NAME=value"
    // each) and umask 077, its error output into `errorFd` (-1: nowhere). `holdFd`
    // (-1: none) stays open in the guard and the office until both have ended, so
    // that a lock on it lasts as long as they do. `sockets` are the paths of the
    // sockets the office makes: when the guard ends the office, it removes those of
    // our user that are left. Throws std::runtime_error when it cannot.
    void start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, int errorFd = -1, int holdFd = -1,
               const std::vector<std::string>& sockets = {});

    // True while the office (or anything of its session) has not ended.
    bool running();
    // How it ended, for messages ("exit status 1", "killed by signal 9").
    std::string howItEnded() const;

    // Waits up to `ms` for the end. True when it has ended.
    bool waitForEnd(int ms);
    // Kills the whole session and waits for the guard: asks the guard to end the
    // office and remove its sockets, and kills everything after kAskMs at most.
    void kill();
    static constexpr int kAskMs = 1000;
    // Sends the kill without waiting or reaping: safe from any thread while the
    // owner's thread is busy in a call to the office, or waits for its end.
    void sendKill() const;

    // The exit status with which the office asks to be started again with the
    // same arguments; the guard does so up to kRestarts times in a row.
    static constexpr int kRestartStatus = 81;
    static constexpr int kRestarts = 3;

private:
    void reap(bool wait);

    pid_t mGuard = -1;   // leader of the office's session and process group
    int mLifeline = -1;  // our end of the guard's lifeline
    // Held while the guard is signalled and while it is reaped: once reaped, its
    // pid may name another process, which a kill must never reach. Only the owner's
    // thread writes mGuard and mEnded, and only under it.
    mutable std::mutex mSignalling;
    bool mEnded = false;
    int mStatus = 0;
};

}  // namespace vennamor
