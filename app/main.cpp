#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "common/Logging.h"
#include "common/ProgramEnd.h"
#include "common/TempFolder.h"
#include "common/UserChannel.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vennamor {

namespace {

// Reads the command line before any window exists: --help and --version answer
// without a display, and a wrong option ends the program before its start-up
// starts an office. Returns the exit status to end with, or -1 to go on.
int ParseCommandLine(int argc, char** argv)
{
    // The usage names the command, not the path the launcher ran.
    QByteArray command = argc > 0 ? QByteArray(argv[0]) : QByteArray("vennamor");
    command = command.mid(command.lastIndexOf('/') + 1);
    std::vector<char*> args(argv, argv + argc);
    if (!args.empty())
        args[0] = command.data();
    int count = argc;
    QCoreApplication core(count, args.data());
    QCoreApplication::setApplicationVersion(QStringLiteral(VENNAMOR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a ready-to-print sheet of thirty return-address labels (2-5/8 x 1 inch, US "
                       "Letter) as a Word 97-2003 document, filled by LibreOffice Writer."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // QApplication takes its own options (-platform, -style, ...) out of the
    // command line later; they must not count as unknown here. Qt spells them
    // with one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* qtOption :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
          "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(qtOption), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* qtFlag : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(qtFlag));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(error), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return -1;
}

// True from the application's start until its event loop returns: an exit()
// meanwhile is Qt's own, when the display went away.
bool gLooping = false;

// Such an exit() would run every static destructor while the office pool's threads
// still start, warm and kill offices, and could end the program in the middle of an
// office's start. It leaves at once instead, and the offices' guards end the offices
// and remove their sockets.
void LeaveAtOnceFromTheLoop()
{
    if (gLooping) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// An exit() on the UI thread destroys this thread's thread_local objects before it
// runs any handler std::atexit registered: the static destructors that the office
// module and UNO's libraries register as they load, later than ours, would run
// first, under the pool's threads that still use them.
struct LeaveAtOnceOnExit {
    LeaveAtOnceOnExit() = default;
    LeaveAtOnceOnExit(const LeaveAtOnceOnExit&) = delete;
    LeaveAtOnceOnExit& operator=(const LeaveAtOnceOnExit&) = delete;
    ~LeaveAtOnceOnExit() { LeaveAtOnceFromTheLoop(); }
};

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    if (const int status = ParseCommandLine(argc, argv); status >= 0)
        return status;

    // The program's lines for the user read "Vennamor: ..." from the first one on.
    InstallLogFormat();
    // Before Qt or an office reads it: an unusable TMPDIR would put their files at
    // the root.
    SettleTmpDir();
    // What killed copies left of their folders; a live copy's are kept.
    RemoveDeadRunFolders();
    // The menu entry's name, by which docks and task bars match the window to its
    // entry: on Wayland it is the window's app id; on X the entry names the window's
    // class (StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.karvento.Vennamor"));
    QApplication app(argc, argv);
    // A signal to end (a logout, kill, Ctrl+C) ends the offices and leaves no files.
    EndProgramOnSignals();
    std::atexit(&LeaveAtOnceFromTheLoop);  // an exit() on another thread
    thread_local const LeaveAtOnceOnExit leaveAtOnce;
    gLooping = true;
    // Qt's own dialogs and buttons in the user's language.
    InstallQtTranslations(QLocale::system());
    // What the label sheet's engine and the run's folder have for the user comes
    // to the program's boxes.
    SetUserChannel(&DialogsChannel());

    MainWindow w;
    w.startUp();  // ends the program itself when no word processor can be started
    w.ShowAtStart();
    const int status = app.exec();
    gLooping = false;
    return status;
}
