// One whole use of the program in a process of its own, for tests that run several
// at once: start-up, the five values typed, "Start Creating Template", "Save Results
// To Word File" to the given path, "< Back". Uses the environment it is given (TEMP,
// XDG_CONFIG_HOME, XDG_CACHE_HOME).
//
//   generate_once [--hold-office DIR] OUT.doc NAME ADDRESS CITY STATE ZIP
//
// With --hold-office, once its first office (the start-up check's) has started the
// copy says so with a file DIR/ready-<pid> and waits for DIR/go-<pid> (two minutes
// at most) before it goes on, so that a test can hold several copies' offices
// running at the same time.
//
// Prints every box the program showed, one per line as "box: <text>", and exits 0
// when the only boxes were the save dialog and "Done.".
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/TestSeams.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/PinnedStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <optional>

namespace vennamor {

namespace {

void HoldUntilGo(const QString& dir)
{
    QFile ready(dir + QStringLiteral("/ready-%1").arg(QCoreApplication::applicationPid()));
    if (!ready.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ready.fileName()));
    ready.close();
    QElapsedTimer t;
    t.start();
    const QString go = dir + QStringLiteral("/go-%1").arg(QCoreApplication::applicationPid());
    while (!QFile::exists(go) && t.elapsed() < 120000)
        QTest::qSleep(20);
}

}  // namespace

}  // namespace vennamor

using namespace vennamor;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString holdDir;
    if (args.size() > 2 && args[1] == QLatin1String("--hold-office")) {
        holdDir = args[2];
        args.remove(1, 2);
    }
    if (args.size() != 7) {
        std::fprintf(stderr,
                     "usage: generate_once [--hold-office DIR] OUT.doc NAME ADDRESS CITY STATE ZIP\n");
        return 2;
    }

    int status = 0;
    {
        FakeDialogs dialogs;
        dialogs.saveAnswers = {args[1]};
        std::optional<WordFactoryOverride> holding;
        if (!holdDir.isEmpty()) {
            holding.emplace([real = CurrentWordFactory(), holdDir, held = false]() mutable {
                std::unique_ptr<WordApplication> word = real();
                if (!held) {
                    held = true;
                    HoldUntilGo(holdDir);
                }
                return word;
            });
        }
        MainWindow form;
        LoadPinned(form);  // never a browser from a test
        form.ShowAtStart();
        QLineEdit* const boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                    form.zipBox()};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(args[2 + i]);

        form.startSheet();
        PreviewWindow* preview = ShownPreview();
        if (preview) {
            preview->saveToWordFile();
            preview->goBack();
        }

        holding.reset();
        for (const QString& text : dialogs.texts())
            std::printf("box: %s\n", text.toUtf8().replace('\r', "\\r").replace('\n', "\\n").constData());
        if (!preview ||
            dialogs.texts() != QStringList({QStringLiteral("Word Files (*.doc)"), QStringLiteral("Done.")}))
            status = 1;
    }
    std::fflush(stdout);
    return status;
}
