// Takes one office profile as the office module does before each office start, and
// nothing more: no office is started. Alone in a process of its own, as what the
// module says on standard error is said once a run. Uses the environment it is given
// (XDG_CACHE_HOME, XDG_RUNTIME_DIR, TMPDIR, HOME).
//
// Prints "profile: <folder>", or "refused: <why>" when no profile can be had.
#include "ProfileLock.h"
#include "common/Logging.h"

#include <cstdio>
#include <exception>

int main()
{
    vennamor::InstallLogFormat();  // the module's lines, as the program writes them
    try {
        const vennamor::ProfileLock profile;
        std::printf("profile: %s\n", profile.folder().toUtf8().constData());
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
    }
    return 0;
}
