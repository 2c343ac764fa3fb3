// The whole program with its spare offices, in a process of its own, ended the way
// a test asks. Uses the environment it is given (TEMP, XDG_CONFIG_HOME,
// XDG_CACHE_HOME).
//
//   spare_program close-main | close-preview | wait | advice
//   spare_program run | kill-spare-run | runs  OUT.doc NAME ADDRESS CITY STATE ZIP
//
// Prints "ready" once the start-up is over and the spares are ready. close-main,
// close-preview and run then wait for a line on their input, so that the test can
// look at the spares first. close-main and close-preview then close that window
// (close-preview right after a press, while the spares taken are being replaced);
// wait waits to be ended by a signal; advice expects the start-up to end the
// program. run makes one sheet ("Start Creating Template", "Save Results To Word File" to OUT,
// "< Back"), then closes the main window; kill-spare-run first kills one idle
// spare. Prints every box shown as "box: <text>", and "sheet made" when the only
// boxes were the save dialog and "Done.". runs makes kRuns sheets in a row, the
// n-th (from 1) to OUT.doc-n with " n" after the name, then prints "sheets made"
// when each one was made so, and "offices kept: K", the ready spares that served a
// run once the pool has settled after the last.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/TestSeams.h"
#include "common/Logging.h"
#include "labels/OfficePool.h"
#include "labels/TestSeams.h"
#include "preview/PreviewWindow.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/PinnedStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

namespace vennamor {

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().replace('\r', "\\r").replace('\n', "\\n").constData());
    std::fflush(stdout);
}

void SayBoxes(const FakeDialogs& dialogs)
{
    for (const QString& text : dialogs.texts())
        Say(QStringLiteral("box: ") + text);
}

// Without spares (VENNAMOR_SPARE_OFFICES=0) there is nothing to wait for.
bool SparesReady()
{
    OfficePool* pool = ProgramOfficePool();
    if (!pool)
        return SpareOfficeCount() == 0;
    return pool->waitUntilSettled(180000) && pool->readyCount() == pool->size();
}

// The test's go-ahead: a line on the input.
bool GoAhead()
{
    char line[16];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

PreviewWindow* Press(MainWindow& form)
{
    form.startSheet();
    return ShownPreview();
}

// close-preview: a press, then the preview closed while the spares taken are being
// replaced. False when no preview came.
bool PressAndClosePreview(MainWindow& form, const FakeDialogs& dialogs)
{
    PreviewWindow* preview = Press(form);
    if (!preview) {
        SayBoxes(dialogs);
        return false;
    }
    preview->close();
    return true;
}

constexpr int kRuns = 10;

// One sheet of `values` saved as the dialogs answer: true when the only boxes were
// the save dialog and "Done.".
bool OneSheet(MainWindow& form, FakeDialogs& dialogs, const QStringList& values)
{
    QLineEdit* const boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                form.zipBox()};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(values[i]);
    const int before = int(dialogs.texts().size());
    PreviewWindow* preview = Press(form);
    if (preview) {
        preview->saveToWordFile();
        preview->goBack();
    }
    return preview && dialogs.texts().mid(before) ==
                          QStringList({QStringLiteral("Word Files (*.doc)"), QStringLiteral("Done.")});
}

// runs: kRuns sheets in a row, then how many of the ready spares served a run.
void MakeSheets(MainWindow& form, FakeDialogs& dialogs, const QStringList& args)
{
    bool all = true;
    for (int n = 1; n <= kRuns; ++n) {
        dialogs.saveAnswers = {QStringLiteral("%1-%2").arg(args[2]).arg(n)};
        QStringList values = args.mid(3, 5);
        values[0] += QStringLiteral(" %1").arg(n);
        all = OneSheet(form, dialogs, values) && all;
    }
    SayBoxes(dialogs);
    if (all)
        Say(QStringLiteral("sheets made"));
    OfficePool* pool = ProgramOfficePool();
    int kept = 0;
    if (pool) {
        pool->waitUntilSettled(180000);
        kept = ReadySparesThatServed(*pool);
    }
    Say(QStringLiteral("offices kept: %1").arg(kept));
}

// run, kill-spare-run and runs: the sheets, then the main window closed. False when
// there was no spare to kill.
bool MakeSheet(MainWindow& form, FakeDialogs& dialogs, const QStringList& args, const QString& mode)
{
    if (mode == QLatin1String("kill-spare-run") &&
        KillNewOffice(qEnvironmentVariable("XDG_CACHE_HOME"), {}) <= 0) {
        Say(QStringLiteral("no spare to kill"));
        return false;
    }
    if (mode == QLatin1String("runs")) {
        MakeSheets(form, dialogs, args);
    } else {
        const bool made = OneSheet(form, dialogs, args.mid(3, 5));
        SayBoxes(dialogs);
        if (made)
            Say(QStringLiteral("sheet made"));
    }
    // Ends as a user would: the main window closed.
    form.close();
    return true;
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    InstallLogFormat();  // as the program's start does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    FakeDialogs dialogs;
    if (args.size() > 2)
        dialogs.saveAnswers = {args[2]};
    MainWindow form;
    LoadPinned(form);  // never a browser from a test
    if (mode == QLatin1String("advice")) {
        Say(QStringLiteral("the start-up went on"));
        return 1;
    }
    form.ShowAtStart();
    if (!SparesReady()) {
        Say(QStringLiteral("the spares did not get ready"));
        return 1;
    }
    Say(QStringLiteral("ready"));
    const bool waitsForGo = mode == QLatin1String("close-main") || mode == QLatin1String("close-preview") ||
                            mode == QLatin1String("run");
    if (waitsForGo && !GoAhead())
        return 1;

    if (mode == QLatin1String("close-main")) {
        form.close();
    } else if (mode == QLatin1String("close-preview")) {
        if (!PressAndClosePreview(form, dialogs))
            return 1;
    } else if (mode == QLatin1String("wait")) {
        return app.exec();
    } else if ((mode == QLatin1String("run") || mode == QLatin1String("kill-spare-run") ||
                mode == QLatin1String("runs")) &&
               args.size() == 8) {
        if (!MakeSheet(form, dialogs, args, mode))
            return 1;
    } else {
        Say(QStringLiteral("unknown mode ") + mode);
        return 2;
    }
    // Closing a window ends the program itself; getting here is a fault.
    Say(QStringLiteral("the program did not end"));
    return 1;
}
