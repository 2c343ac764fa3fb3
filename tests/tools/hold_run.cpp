// One run of "Start Creating Template" in a process of its own, for tests of what a
// run leaves in the temporary folder when its process goes: start-up, the five values
// typed, the run, optionally "Save Results To Word File" to OUT.doc, and then
//
//   close  the preview window is closed as a user closes it, and the program ends
//          the way it always does;
//   hold   the preview stays up, showing the document, until standard input ends;
//          then the process ends at once, without any clean-up.
//
//   hold_run office|fake close|hold [OUT.doc] [--pause-before=MEMBER]
//
// --pause-before holds the run up for good at the first call of that member of an
// office (saveAs, renderFirstPage, ...), after printing "paused: MEMBER": the state a
// kill at that moment leaves is then certain, however fast the office is.
//
// "fake" uses the word-processor double, "office" the real office. Prints
// "folder: <temporary folder>", "document: <the preview's document>", every box shown
// as "box: <text>", then "ready", and flushes.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/TestSeams.h"
#include "common/Logging.h"
#include "common/TempFolder.h"
#include "labels/TestSeams.h"
#include "preview/PreviewWindow.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/ForwardingBackend.h"
#include "support/GenerationFixture.h"
#include "support/PinnedStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace vennamor;

namespace {

// What the command line asks for.
struct Options {
    QString office;      // "office" or "fake"
    QString ending;      // "close" or "hold"
    bool saves = false;  // "Save Results To Word File" to `out`
    QString out;
    QString pauseBefore;
};

// False, after printing the usage, for a command line the tool does not take.
bool ReadOptions(QStringList args, Options& options)
{
    for (int i = args.size() - 1; i > 0; --i) {
        if (args[i].startsWith(QLatin1String("--pause-before="))) {
            options.pauseBefore = args[i].section(QLatin1Char('='), 1);
            args.removeAt(i);
        }
    }
    if (args.size() < 3 || !QStringList({"office", "fake"}).contains(args[1]) ||
        !QStringList({"close", "hold"}).contains(args[2])) {
        std::fprintf(stderr, "usage: hold_run office|fake close|hold [OUT.doc] [--pause-before=MEMBER]\n");
        return false;
    }
    options.office = args[1];
    options.ending = args[2];
    if (args.size() > 3) {
        options.saves = true;
        options.out = args[3];
    }
    return true;
}

// The word-processor double with the template's text, for "fake"; none for "office".
std::unique_ptr<FakeWordFactory> MakeFake(const Options& options)
{
    if (options.office != QLatin1String("fake"))
        return nullptr;
    auto fake = std::make_unique<FakeWordFactory>();
    fake->setup = [](FakeWordBackend::Control& c) {
        c.openText = QStringLiteral("Company Name\nAddress\nCity State Zip Code\n");
    };
    return fake;
}

// Holds the office's calls up at the first call of `pauseBefore`.
class Pausing : public ForwardingBackend {
public:
    Pausing(std::unique_ptr<WordBackend> inner, QString member)
        : ForwardingBackend(std::move(inner)), mMember(std::move(member))
    {}

protected:
    void around(const char* member, const std::function<void()>& call) override
    {
        if (mMember == QLatin1String(member)) {
            std::printf("paused: %s\n", member);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        call();
    }

private:
    QString mMember;
};

std::unique_ptr<WordFactoryOverride> MakePausing(const QString& pauseBefore)
{
    if (pauseBefore.isEmpty())
        return nullptr;
    return std::make_unique<WordFactoryOverride>(ForwardingFactory(
        [pauseBefore](auto office) { return std::make_unique<Pausing>(std::move(office), pauseBefore); }));
}

// Start-up, the five values typed, the run and, with OUT, the save: the preview, if shown.
PreviewWindow* RunOnce(MainWindow& form, const Options& options)
{
    LoadPinned(form);  // never a browser from a test
    form.ShowAtStart();
    QLineEdit* const boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                                form.zipBox()};
    const QStringList values = {"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(values[i]);

    form.startSheet();
    PreviewWindow* preview = ShownPreview();
    if (preview) {
        if (options.saves)
            preview->saveToWordFile();
    }
    return preview;
}

void Report(const PreviewWindow* preview, const FakeDialogs& dialogs)
{
    QString folder;
    try {
        folder = TempFolder();
    } catch (const AppError& e) {
        folder = QStringLiteral("(none: %1)").arg(e.description());
    }
    std::printf("folder: %s\n", folder.toUtf8().constData());
    std::printf("document: %s\n", preview ? preview->wordFile().toUtf8().constData() : "");
    for (const QString& text : dialogs.texts())
        std::printf("box: %s\n", text.toUtf8().replace('\r', "\\r").replace('\n', "\\n").constData());
    std::printf("ready\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    InstallLogFormat();  // as the program's start does
    SettleTmpDir();
    QApplication app(argc, argv);
    Options options;
    if (!ReadOptions(app.arguments(), options))
        return 2;

    FakeDialogs dialogs;
    if (options.saves)
        dialogs.saveAnswers = {options.out};
    const std::unique_ptr<FakeWordFactory> fake = MakeFake(options);
    const std::unique_ptr<WordFactoryOverride> pausing = MakePausing(options.pauseBefore);

    MainWindow form;
    PreviewWindow* preview = RunOnce(form, options);
    Report(preview, dialogs);

    if (options.ending == QLatin1String("close")) {
        if (preview)
            preview->close();  // its unload ends the program
        return 0;
    }
    while (std::getchar() != EOF) {
    }
    std::_Exit(0);
}
