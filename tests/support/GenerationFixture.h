#pragma once

#include "labels/GenerationLines.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vennamor {

// The lines of the run and of its page snapshot, short for the tables of reports.
namespace Run = GenerationLines;
namespace Snap = SnapshotLines;

class MainWindow;
class PreviewWindow;

// The preview window once its page is set up (at its first activation, which comes as
// an event), waiting up to 10 s for it; nullptr when the run handed nothing over.
PreviewWindow* ShownPreview();

// The five values the generation tests type, name first, and the third line of a
// label that they make.
extern const QStringList kTypedValues;
extern const QString kTypedThirdLine;

// What the word-processor double opens in place of the template: thirty labels of
// the three placeholders.
QString PlaceholderSheet();

// The box that ends a run which made no document.
QString TemplateErrorText();

// The error reports shown, in order, each as "<path>:<line> <description>", the
// description being the report's first line.
QStringList Reports(const FakeDialogs& dialogs);

// One expected report of the run ("Form1.PushButton6_Click") and of the page
// snapshot ("Form1.SaveDocAsJPG").
QString RunReport(int line, const QString& description);
// A line of the run as the dialogs' reportedLines() give it: "<path>:<line>".
QString RunLine(int line);
QString SnapshotReport(int line, const QString& description);

// `actual` with every entry that begins with its counterpart in `expected` cut to
// that, so that QCOMPARE shows the first report that differs in full. Expected
// descriptions may stop short: the office's messages end in its own source
// locations, which no test should pin.
QStringList CutToExpected(QStringList actual, const QStringList& expected);

// What each generation test starts from: a test environment of its own, the
// dialogs answered and the main window shown. A test class derives from it and
// calls setUp() in init() and tearDown() in cleanup(); the word factory is the
// test's own.
class GenerationFixture {
protected:
    GenerationFixture();
    ~GenerationFixture();

    void setUp();
    void tearDown();

    // The main window as the program starts it instead: loaded (never opening a
    // browser) and shown with the focus in the first box.
    void startLikeTheProgram();
    void fill(const QStringList& values = kTypedValues);

    // After a run that went wrong: the busy flag is down, the pointer is back, the
    // preview shows (and the main window is hidden) exactly when the run got that
    // far, and "< Back" then leads to the main window.
    void finishFaultyRun(bool handedOver);

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<MainWindow> form;
};

}  // namespace vennamor
