// The program's start-up check for the word processor, alone in a process of its
// own and as the program runs it: through the pool of spare offices. Uses the
// environment it is given (XDG_CACHE_HOME, XDG_RUNTIME_DIR, TMPDIR, ...).
//
// Prints every box shown as "box: <text>" (line breaks as \r and \n), then "ended"
// when the check ended the program, else "started". What the program writes to
// standard error is left as it is, for the caller to read.
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/TempFolder.h"
#include "common/TestSeams.h"
#include "labels/IsInstalled.h"
#include "labels/OfficePool.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <cstdio>

using namespace vennamor;

int main(int argc, char** argv)
{
    InstallLogFormat();  // as the program's start does
    SettleTmpDir();
    QApplication app(argc, argv);
    FakeDialogs dialogs;
    bool ended = false;
    {
        const ProgramEndOverride end([&] { ended = true; });
        CheckWordInstalled();
    }
    for (const QString& text : dialogs.texts())
        std::printf("box: %s\n", text.toUtf8().replace('\r', "\\r").replace('\n', "\\n").constData());
    std::printf("%s\n", ended ? "ended" : "started");
    std::fflush(stdout);
    if (OfficePool* pool = ProgramOfficePool())
        pool->shutdown();
    return 0;
}
