#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vennamor {

// One office process tree of our own. A small guard process leads a session of its
// own and starts the office in it; when our program goes away for any reason (also
// a crash) the guard's lifeline closes and it kills the whole session, so no office
// outlives the program. The office scripts start oosplash, which starts soffice.bin:
// killing the session's process group reaches all of them.
class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess();  // kills what still runs
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts `program` with `args`, exactly the environment `env` ("NAME=value"
    // each) and umask 077, its error output into `errorFd` (-1: nowhere). `holdFd`
    // (-1: none) stays open in the guard and the office until both have ended, so
    // that a lock on it lasts as long as they do. Throws std::runtime_error when it
    // cannot.
    void start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, int errorFd = -1, int holdFd = -1);

    // True while the office (or anything of its session) has not ended.
    bool running();
    // How it ended, for messages ("exit status 1", "killed by signal 9").
    std::string howItEnded() const;

    // Waits up to `ms` for the end. True when it has ended.
    bool waitForEnd(int ms);
    // Kills the whole session and waits for the guard.
    void kill();
    // Sends the kill without waiting or reaping: safe from any thread while the
    // owner's thread is busy in a call to the office, or waits for its end.
    void sendKill() const;

private:
    void reap(int options);

    pid_t mGuard = -1;   // leader of the office's session and process group
    int mLifeline = -1;  // our end of the guard's lifeline
    // Read by sendKill() on other threads: once the guard is reaped, its pid may
    // name another process.
    std::atomic<bool> mEnded{false};
    int mStatus = 0;
};

}  // namespace vennamor
