// Printing the sheet from the preview against a print system of the test's own: the
// print dialog, the word about paper that is not US Letter, the PDF handed over at
// its own size with the copies chosen, and the messages when the printer or the
// print system fails or does not answer. The office is stood in for by an export that
// draws a page.

#include "common/AppError.h"
#include "common/RunFiles.h"
#include "page_menu.h"
#include "preview_fixture.h"
#include "support/MuteCups.h"
#include "support/PageRaster.h"
#include "support/PrivateCups.h"
#include "support/Tools.h"
#include "widgets/LabelRangeChooser.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(vennamor::MuteCups::Behaviour)

namespace vennamor {

namespace {

const QString kLetter = QStringLiteral("LabelsLetter");
const QString kA4 = QStringLiteral("LabelsA4");

// A US Letter page with a frame half an inch in and a mark near one corner, so that
// scaling, shifting or turning shows.
void DrawSheet(const QString& pdf)
{
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawRect(150, 150, 2550 - 300, 3300 - 300);
    painter.fillRect(300, 300, 600, 150, Qt::black);
    painter.drawLine(300, 600, 900, 1200);
}

// The export the program hands the preview, stood in for.
struct ExportStandIn {
    bool fails = false;
    int calls = 0;
    QList<LabelRange> labels;  // of each call

    PreviewWindow::PdfExport function()
    {
        return [this](const QString&, const QString& pdf, const LabelRange& chosen) {
            ++calls;
            labels << chosen;
            if (fails)
                throw AppError(QStringLiteral("The office failed in exportPdf: General Error"));
            DrawSheet(pdf);
        };
    }
};

// A document as the run leaves it for the preview (which the hand-over holds).
QString MadeDocument(PreviewFixture& fx)
{
    const QString document = fx.env.tempFolder() + QStringLiteral("/tavrik55667788.doc");
    QFile file(document);
    return file.open(QIODevice::WriteOnly) ? document : QString();
}

int PageCount(const QString& pdf)
{
    int pages = 0;
    PdfWords(pdf, &pages);
    return pages;
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void print_data();
    void print();
    void shortcutAndPageMenuOpenThePrintDialog_data();
    void shortcutAndPageMenuOpenThePrintDialog();
    void printSystemThatDoesNotAnswer_data();
    void printSystemThatDoesNotAnswer();
    void labelsChosenLastStayForThePage();
    void printDialogShowsTheLabels();

private:
    std::unique_ptr<PrivateCups> cups;
};

void TestPrinting::initTestCase()
{
    cups = std::make_unique<PrivateCups>();
    QVERIFY2(cups->start(), qPrintable(cups->error()));
}

// Every case starts from a running print system with both printers there, taking
// jobs, and nothing printed yet.
void TestPrinting::init()
{
    QVERIFY2(cups->start(), qPrintable(cups->error()));
    QVERIFY2(cups->addPrinter(kLetter, QStringLiteral("Letter"), true), qPrintable(cups->error()));
    QVERIFY2(cups->addPrinter(kA4, QStringLiteral("A4")), qPrintable(cups->error()));
}

void TestPrinting::print_data()
{
    QTest::addColumn<bool>("chosen");      // false: the print dialog is cancelled
    QTest::addColumn<QString>("printer");  // as the dialog gives it
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("anyway");        // the answer to the paper question
    QTest::addColumn<QString>("fault");      // "", "stopped", "removed", "rejecting", "export"
    QTest::addColumn<QString>("printedOn");  // the printer that gets a job; empty: none
    QTest::addColumn<int>("pages");          // in the printed output
    QTest::addColumn<QStringList>("boxes");  // %1: the printer, %2: the print system's socket

    const QString a4 = QStringLiteral("ask: The labels are made for US Letter paper; the printer %1 uses "
                                      "A4 (210 x 297 mm), so the labels would not meet the label stock. "
                                      "Print anyway?");

    QTest::newRow("Letter, one copy") << true << kLetter << 1 << false << "" << kLetter << 1 << QStringList{};
    QTest::newRow("Letter, two copies")
        << true << kLetter << 2 << false << "" << kLetter << 2 << QStringList{};
    QTest::newRow("no printer named: the default one")
        << true << "" << 1 << false << "" << kLetter << 1 << QStringList{};
    QTest::newRow("dialog cancelled") << false << kLetter << 1 << false << ""
                                      << "" << 0 << QStringList{};
    QTest::newRow("A4, cancelled") << true << kA4 << 1 << false << ""
                                   << "" << 0 << QStringList{a4};
    QTest::newRow("A4, printed anyway") << true << kA4 << 3 << true << "" << kA4 << 3 << QStringList{a4};
    // Said before the dialog, which would list no printer and still offer to print.
    QTest::newRow("print system stopped")
        << true << kLetter << 1 << false << "stopped"
        << "" << 0
        << QStringList{"error: Form2.PrintSheet:100 Nothing can be printed: the print system "
                       "(CUPS at %2) is not running or does not answer"};
    QTest::newRow("printer removed")
        << true << kLetter << 1 << false << "removed"
        << "" << 0
        << QStringList{"error: Form2.PrintSheet:104 The printer %1 is not in the print system (any longer): "
                       "The printer or class does not exist."};
    QTest::newRow("printer rejects the job")
        << true << kLetter << 1 << false << "rejecting"
        << "" << 0 << QStringList{"error: Form2.PrintSheet:116 The printer %1 did not take the sheet: "};
    QTest::newRow("the office's export fails")
        << true << kLetter << 1 << false << "export"
        << "" << 0
        << QStringList{"error: Form2.PrintSheet:114 The office failed in exportPdf: General Error"};
}

namespace {

// A sheet shown as the run leaves it, held as the run that made it holds it, and
// zoomed out: printing must leave the view as it is.
void ShowSheetZoomedOut(PreviewFixture& fx)
{
    PreviewWindow& form = *fx.form;
    const QString document = fx.env.tempFolder() + QStringLiteral("/tavrik11223344.doc");
    QVERIFY(QFile(document).open(QIODevice::WriteOnly));
    QVERIFY(fx.showPage(DrawPage(680, 880), document));
    QVERIFY(form.document().holdsAt());
    form.zoomOutOneStep();
}

// The print system failing as `fault` says: stopped, or `printer` removed or rejecting jobs.
void MakeFault(PrivateCups& cups, const QString& fault, const QString& printer)
{
    if (fault == QLatin1String("stopped"))
        cups.stop();
    else if (fault == QLatin1String("removed"))
        QVERIFY2(cups.removePrinter(printer), qPrintable(cups.error()));
    else if (fault == QLatin1String("rejecting"))
        QVERIFY2(cups.rejectJobs(printer), qPrintable(cups.error()));
}

// The print dialog first (none when the print system is not running), then `boxes`
// with %1 the printer (the default one when none is named) and %2 the print system's
// socket.
void CheckBoxes(const FakeDialogs& dialogs, const QStringList& boxes, const QString& printer,
                const QString& socket, bool dialog)
{
    QVERIFY(!dialogs.shown.isEmpty());
    const bool printDialog = dialogs.shown[0].kind == FakeDialogs::Kind::Print;
    QCOMPARE(printDialog, dialog);
    if (printDialog)
        QCOMPARE(dialogs.shown[0].caption, QStringLiteral("Print"));
    QStringList expected;
    for (const QString& box : boxes)
        expected << QString(box)
                        .replace(QLatin1String("%1"), printer.isEmpty() ? kLetter : printer)
                        .replace(QLatin1String("%2"), socket);
    QStringList shown = dialogs.boxesAfterTheFirst(true);
    if (!printDialog) {
        // The first box is then the report, which boxesAfterTheFirst leaves out.
        const QString& text = dialogs.shown[0].text;
        shown.prepend(QStringLiteral("error: ") + dialogs.reportedLines().value(0) + QLatin1Char(' ') +
                      text.left(text.indexOf(QLatin1Char('\r'))));
    }
    // The print system's reasons are its own: the expected text may stop short.
    for (int i = 0; i < shown.size() && i < expected.size(); ++i)
        if (shown[i].startsWith(expected[i]))
            shown[i] = expected[i];
    QCOMPARE(shown, expected);
}

// One job more, of `pages` pages, on `printedOn` alone; the other printers have the
// jobs they had (`before`: Letter's, A4's) and no output, but for one removed.
void CheckJobs(PrivateCups& cups, const QStringList (&before)[2], const QString& printedOn, int pages,
               const QString& fault, const QString& printer)
{
    for (const QString& name : {kLetter, kA4}) {
        const QStringList had = before[name == kLetter ? 0 : 1];
        if (name == printedOn) {
            QVERIFY2(cups.waitUntilPrinted(name), qPrintable(name));
            QCOMPARE(cups.jobs(name).size(), had.size() + 1);
            QCOMPARE(PageCount(cups.output(name)), pages);
        } else if (fault != QLatin1String("removed") || name != printer) {
            QCOMPARE(cups.jobs(name), had);
            QVERIFY(!QFile::exists(cups.output(name)));
        }
    }
}

}  // namespace

void TestPrinting::print()
{
    QFETCH(bool, chosen);
    QFETCH(QString, printer);
    QFETCH(int, copies);
    QFETCH(bool, anyway);
    QFETCH(QString, fault);
    QFETCH(QString, printedOn);
    QFETCH(int, pages);
    QFETCH(QStringList, boxes);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    office.fails = fault == QLatin1String("export");
    form.setPdfExport(office.function());
    ShowSheetZoomedOut(fx);
    if (QTest::currentTestFailed())
        return;
    const float zoom = form.pageView().zoom();
    const QPointF position = fx.pagePosition();

    const QStringList jobsBefore[] = {cups->jobs(kLetter), cups->jobs(kA4)};
    MakeFault(*cups, fault, printer);
    if (QTest::currentTestFailed())
        return;
    if (chosen)
        fx.dialogs.printAnswers = {Dialogs::PrintChoice{printer, copies}};
    fx.dialogs.questionAnswers = {anyway};

    form.PrintSheet();

    CheckBoxes(fx.dialogs, boxes, printer, cups->socket(), fault != QLatin1String("stopped"));
    if (QTest::currentTestFailed())
        return;
    const bool exported =
        chosen &&
        (fault.isEmpty() || fault == QLatin1String("rejecting") || fault == QLatin1String("export")) &&
        (printer != kA4 || anyway);
    QCOMPARE(office.calls, exported ? 1 : 0);
    if (fault == QLatin1String("stopped"))
        QVERIFY2(cups->start(), qPrintable(cups->error()));
    CheckJobs(*cups, jobsBefore, printedOn, pages, fault, printer);
    if (QTest::currentTestFailed())
        return;
    // Nothing else changes: the view, the document, the temporary folder.
    QCOMPARE(form.pageView().zoom(), zoom);
    QCOMPARE(fx.pagePosition(), position);
    QCOMPARE(QDir(fx.env.tempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(form.wordFile()).fileName()});
}

void TestPrinting::shortcutAndPageMenuOpenThePrintDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+P") << "Ctrl+P";
    QTest::newRow("the page's menu") << "page";
    QTest::newRow("the viewport's menu, beside the page") << "viewport";
}

// Printed on the Letter printer, page for page the sheet as drawn: no scaling and
// no shift at 150 dpi.
void TestPrinting::shortcutAndPageMenuOpenThePrintDialog()
{
    QFETCH(QString, how);
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    form.setPdfExport(office.function());
    QVERIFY(fx.showPage(DrawPage(200, 250), MadeDocument(fx)));
    fx.dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 1}};

    if (how == QLatin1String("Ctrl+P")) {
        QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    } else {
        QWidget* where = how == QLatin1String("page") ? static_cast<QWidget*>(form.pagePicture())
                                                      : static_cast<QWidget*>(form.pageFrame());
        const QPoint at = how == QLatin1String("page") ? QPoint(20, 20) : QPoint(400, 400);
        QCOMPARE(ChooseFromContextMenu(where, at, QStringLiteral("Print...")),
                 (QStringList{"Print...", "Save as PDF..."}));
    }

    QCOMPARE(fx.dialogs.shown.size(), 1);
    QCOMPARE(int(fx.dialogs.shown[0].kind), int(FakeDialogs::Kind::Print));
    QVERIFY(cups->waitUntilPrinted(kLetter));
    const QString drawn = fx.env.root() + QStringLiteral("/drawn.pdf");
    DrawSheet(drawn);
    QString why;
    QVERIFY2(SameWithinOnePixel(RasterPage(cups->output(kLetter)), RasterPage(drawn), &why), qPrintable(why));
}

void TestPrinting::printSystemThatDoesNotAnswer_data()
{
    QTest::addColumn<MuteCups::Behaviour>("behaviour");
    QTest::addColumn<bool>("waits");         // false: it gives itself away at once
    QTest::addColumn<QStringList>("boxes");  // %1: the socket

    const QString silent = QStringLiteral("The print system (CUPS at %1) does not answer: nothing came back "
                                          "within 20 seconds.");
    const QString garbled = QStringLiteral("The print system (CUPS at %1) does not answer: what came back is "
                                           "not the answer of a print system.");
    // Qt's print dialog would ask it for its printers on the UI thread: it is never shown.
    QTest::newRow("accepts and never answers")
        << MuteCups::Behaviour::Silent << true << QStringList{"error: Form2.PrintSheet:100 " + silent};
    QTest::newRow("drips a byte every second, for ever")
        << MuteCups::Behaviour::Drip << true << QStringList{"error: Form2.PrintSheet:100 " + silent};
    QTest::newRow("drips a byte every hundredth of a second, for ever")
        << MuteCups::Behaviour::FastDrip << true << QStringList{"error: Form2.PrintSheet:100 " + silent};
    QTest::newRow("greets as another protocol's server")
        << MuteCups::Behaviour::Greeting << false << QStringList{"error: Form2.PrintSheet:100 " + garbled};
    QTest::newRow("answers with a web page")
        << MuteCups::Behaviour::WebPage << false << QStringList{"error: Form2.PrintSheet:100 " + garbled};
    QTest::newRow("falls silent after the dialog")
        << MuteCups::Behaviour::AnswersOnlyOnce << true
        << QStringList{"dialog", "error: Form2.PrintSheet:104 " + silent};
}

namespace {

// The paints of a window's widgets, whichever of them covers the page.
struct PaintCounter : QObject {
    QWidget* window = nullptr;
    int paints = 0;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == window)
            ++paints;
        return false;
    }
};

// The boxes as the cases write them: "dialog" for the print dialog, an error as
// "error: <reported line> <first line of its text>", anything else as its text.
QStringList BoxesAsShown(const FakeDialogs& dialogs)
{
    QStringList shown;
    const QStringList lines = dialogs.reportedLines();
    int report = 0;
    for (const FakeDialogs::Shown& box : dialogs.shown) {
        if (box.kind == FakeDialogs::Kind::Print)
            shown << QStringLiteral("dialog");
        else if (box.kind == FakeDialogs::Kind::Warning)
            shown << QStringLiteral("error: ") + lines.value(report++) + QLatin1Char(' ') +
                         box.text.left(box.text.indexOf(QLatin1Char('\r')));
        else
            shown << box.text;
    }
    return shown;
}

}  // namespace

// While the print system keeps the print waiting, the window repaints and its timers
// fire; the wait ends with one box that says what the print system did.
void TestPrinting::printSystemThatDoesNotAnswer()
{
    QFETCH(MuteCups::Behaviour, behaviour);
    QFETCH(bool, waits);
    QFETCH(QStringList, boxes);

    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    form.setPdfExport(office.function());
    QVERIFY(fx.showPage(DrawPage(200, 250), MadeDocument(fx)));
    fx.dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 1}};
    MuteCups server(behaviour);
    QVERIFY2(server.listening(), qPrintable(server.error()));

    PaintCounter counter;
    counter.window = &form;
    qApp->installEventFilter(&counter);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &form, [&] {
        ++ticks;
        form.update();
    });
    QCoreApplication::processEvents();
    counter.paints = 0;
    timer.start();

    form.PrintSheet();

    timer.stop();
    qApp->removeEventFilter(&counter);
    QVERIFY(server.connections() > 0);
    QCOMPARE(BoxesAsShown(fx.dialogs), boxes.replaceInStrings(QLatin1String("%1"), server.socket()));
    QCOMPARE(office.calls, 0);
    if (waits) {
        QVERIFY(ticks > 1);
        QVERIFY(counter.paints > 1);
    }
}

namespace {
QString Text(const std::optional<LabelRange>& labels)
{
    return labels ? QStringLiteral("%1-%2").arg(labels->first()).arg(labels->last()) : QStringLiteral("none");
}
}  // namespace

// The labels chosen last, printed or saved as PDF, are where the print dialog and
// "Save as PDF..." open next, for as long as the page is shown; a dialog cancelled
// changes nothing, the button saves the whole sheet, and a new page starts again
// with all thirty.
void TestPrinting::labelsChosenLastStayForThePage()
{
    PreviewFixture fx;
    PreviewWindow& form = *fx.form;
    ExportStandIn office;
    form.setPdfExport(office.function());
    // A sheet with something in it, as a save wants.
    const QString document = MadeDocument(fx);
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a sheet") == 7);
    file.close();
    QVERIFY(fx.showPage(DrawPage(680, 880), document));
    const QString pdf = fx.env.root() + QStringLiteral("/sheet.pdf");
    const QString pdfType = QStringLiteral("PDF Files (*.pdf)");
    const struct {
        const char* what;  // "print", "pdf", "button" (as PDF), "new page"
        bool answered;
        LabelRange answer;
        const char* opensOn;   // the labels the dialog offers first
        const char* exported;  // the labels of the export, "none" without one
    } steps[] = {
        {"print", true, LabelRange::of(7, 30), "1-30", "7-30"},
        {"print", false, LabelRange::of(2, 3), "7-30", "none"},
        {"pdf", false, LabelRange::of(2, 3), "7-30", "none"},
        {"pdf", true, LabelRange::of(12, 12), "7-30", "12-12"},
        {"print", true, LabelRange::of(12, 12), "12-12", "12-12"},
        {"button", true, LabelRange(), "none", "1-30"},
        {"print", true, LabelRange::of(12, 12), "12-12", "12-12"},
        {"new page", false, LabelRange(), "", "none"},
        {"print", true, LabelRange(), "1-30", "1-30"},
    };
    for (const auto& step : steps) {
        const QString what = QLatin1String(step.what);
        fx.dialogs.clear();
        office.labels.clear();
        QFile::remove(pdf);
        if (what == QLatin1String("new page")) {
            QVERIFY(fx.showPage(DrawPage(680, 880), document));
            QCOMPARE(Text(form.labelRange()), QStringLiteral("1-30"));
            continue;
        }
        if (what == QLatin1String("print")) {
            if (step.answered)
                fx.dialogs.printAnswers = {Dialogs::PrintChoice{kLetter, 1, step.answer}};
            form.PrintSheet();
        } else {
            if (step.answered)
                fx.dialogs.saveAnswers = {pdf};
            fx.dialogs.saveTypeAnswers = {pdfType};
            fx.dialogs.saveLabelsAnswers = {step.answer};
            if (what == QLatin1String("pdf"))
                form.SaveAsPdf();
            else
                form.saveToWordFile();
        }
        const QString where = QStringLiteral("%1 after the step before").arg(what);
        QVERIFY2(!fx.dialogs.shown.isEmpty(), qPrintable(where));
        QCOMPARE(Text(fx.dialogs.shown[0].labels), QLatin1String(step.opensOn));
        QCOMPARE(office.labels.isEmpty() ? QStringLiteral("none") : Text(office.labels.value(0)),
                 QLatin1String(step.exported));
        if (what == QLatin1String("print") && step.answered)
            QVERIFY(cups->waitUntilPrinted(kLetter));
    }
}

// Qt's print dialog over the test's print system opens with its labels' tab in view,
// on the labels it is given, and gives back what the keyboard chose there.
void TestPrinting::printDialogShowsTheLabels()
{
    struct Look {
        bool found = false;
        bool visible = false;
        bool current = false;
        QString tab;
        QString opened;
    } look;
    QTimer::singleShot(0, this, [&look] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        auto* chooser = dialog ? dialog->findChild<LabelRangeChooser*>() : nullptr;
        if (!chooser) {
            if (dialog)
                dialog->reject();
            return;
        }
        look.found = true;
        look.visible = chooser->isVisible();
        if (auto* tabs = dialog->findChild<QTabWidget*>(); tabs && tabs->indexOf(chooser) >= 0) {
            look.current = tabs->currentWidget() == chooser;
            look.tab = tabs->tabText(tabs->indexOf(chooser));
        }
        look.opened = QStringLiteral("%1-%2").arg(chooser->labels().first()).arg(chooser->labels().last());
        chooser->firstBox()->setFocus();
        chooser->firstBox()->selectAll();
        QTest::keyClicks(chooser->firstBox(), QStringLiteral("7"));
        QTest::keyClick(chooser->firstBox(), Qt::Key_Tab);
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    return button->click();
        dialog->reject();
    });

    QtDialogs dialogs;
    Dialogs::PrintChoice choice{kLetter, 1, LabelRange::of(3, 30)};
    const bool printing = dialogs.print(QStringLiteral("Print"), choice);

    QVERIFY(look.found);
    QVERIFY(look.visible);
    QVERIFY(look.current);
    QCOMPARE(look.tab, QStringLiteral("Labels"));
    QCOMPARE(look.opened, QStringLiteral("3-30"));
    QVERIFY(printing);
    QCOMPARE(choice.printer, kLetter);
    QCOMPARE(Text(choice.labels), QStringLiteral("7-30"));
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestPrinting)
#include "test_printing.moc"
