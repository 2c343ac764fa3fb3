// The choice of labels to print or save as PDF: its arithmetic (ends kept on the
// sheet and in order, places on the sheet), the controls that make it by keyboard,
// what screen readers read of it, its picture of the sheet, and the save dialog that
// offers it.
#include "common/LabelRange.h"
#include "widgets/Dialogs.h"
#include "widgets/LabelRangeChooser.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace vennamor {

namespace {

// Gives the form the data tables use, so a single label reads "12-12" and a failed comparison
// prints both ends.
QString Text(const LabelRange& labels)
{
    return QStringLiteral("%1-%2").arg(labels.first()).arg(labels.last());
}

// Types `text` into `box` as a person does: the old number selected, the new one
// typed, Enter.
void TypeInto(QSpinBox* box, const QString& text)
{
    // The digits go to the box itself. Selecting the old number first makes them replace it: 7
    // typed over 30 is 7, where without the selection it would join the digits already there.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Qt owns the interface it hands out, so it is not deleted here. A widget without one gives an
// empty string, which fails the comparison instead of crashing the test.
QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Same null handling as for the name. The description is the second text a screen reader gets,
// kept apart from the name so that a box can have a fixed label and still tell the current choice.
QString AccessibleDescription(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Description) : QString();
}

}  // namespace

// QtTest runs the private slots as test functions, in the order they are declared. A slot ending
// in _data fills the table for the slot of the same name, which then runs once for each row, so
// the two must be renamed together.
class TestLabelChoice : public QObject {
    Q_OBJECT

private slots:
    void rangeStaysOnTheSheetAndInOrder_data();
    void rangeStaysOnTheSheetAndInOrder();
    void placesOnTheSheet();
    void spoken_data();
    void spoken();
    void keyboardMakesTheChoice_data();
    void keyboardMakesTheChoice();
    void pictureShowsThePositionsPrinted();
    void numberStillBeingTypedCounts();
    void saveDialogOffersTheLabelsForAPdf();
};

// Each row takes one pair of numbers to a range by three routes, because the result may depend on
// which end is set last. The columns fetched in the test must keep these names and types.
void TestLabelChoice::rangeStaysOnTheSheetAndInOrder_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("made");        // LabelRange::of(first, last)
    QTest::addColumn<QString>("firstMoved");  // whole sheet's withFirst(first), then withLast(last)
    QTest::addColumn<QString>("lastMoved");   // label 12 alone's withLast(last), then withFirst(first)

    QTest::newRow("whole sheet") << 1 << 30 << "1-30"
                                 << "1-30"
                                 << "1-30";
    QTest::newRow("7 to 30") << 7 << 30 << "7-30"
                             << "7-30"
                             << "7-30";
    QTest::newRow("one label") << 12 << 12 << "12-12"
                               << "12-12"
                               << "12-12";
    // The three routes differ here. Made in one go, the first end wins: 20-20. From 1-30,
    // withFirst(20) gives 20-30, then withLast(5) pulls the first end down: 5-5. From 12-12,
    // withLast(5) gives 5-5, then withFirst(20) pushes the last end up: 20-20.
    QTest::newRow("ends the wrong way round") << 20 << 5 << "20-20"
                                              << "5-5"
                                              << "20-20";
    // Both numbers are brought to 1, the nearest label on the sheet, so even a wholly outside
    // request leaves one label and not an empty range.
    QTest::newRow("below the sheet") << 0 << -3 << "1-1"
                                     << "1-1"
                                     << "1-1";
    QTest::newRow("beyond the sheet") << 31 << 99 << "30-30"
                                      << "30-30"
                                      << "30-30";
    // Each end is limited by itself: -5 becomes 1 and 40 becomes 30, which is the whole sheet.
    QTest::newRow("from before the sheet to beyond") << -5 << 40 << "1-30"
                                                     << "1-30"
                                                     << "1-30";
    QTest::newRow("last label") << 30 << 30 << "30-30"
                                << "30-30"
                                << "30-30";
}

// Whatever is asked for, a range that can be printed: moving one end past the other
// takes the other along.
void TestLabelChoice::rangeStaysOnTheSheetAndInOrder()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, made);
    QFETCH(QString, firstMoved);
    QFETCH(QString, lastMoved);

    QCOMPARE(Text(LabelRange::of(first, last)), made);
    QCOMPARE(Text(LabelRange().withFirst(first).withLast(last)), firstMoved);
    QCOMPARE(Text(LabelRange::of(12, 12).withLast(last).withFirst(first)), lastMoved);
    // The rules below must hold for any numbers asked for, so they are checked on the ranges
    // themselves and not against the table.
    for (const LabelRange& r : {LabelRange::of(first, last), LabelRange().withFirst(first).withLast(last)}) {
        QVERIFY(r.first() >= 1 && r.last() <= LabelRange::kLabels && r.first() <= r.last());
        // Both ends count: 7-30 holds 30 - 7 + 1 = 24 labels, and 12-12 holds one.
        QCOMPARE(r.count(), r.last() - r.first() + 1);
        QCOMPARE(r.isWholeSheet(), r.first() == 1 && r.last() == 30);
        QVERIFY(r.contains(r.first()) && r.contains(r.last()));
        // The neighbours just outside must be refused. For the whole sheet these are 0 and 31, so
        // contains() is also asked about numbers that are no label.
        QVERIFY(!r.contains(r.first() - 1) && !r.contains(r.last() + 1));
    }
}

// Counted left to right, top to bottom: three across, ten down.
void TestLabelChoice::placesOnTheSheet()
{
    // Labels count from 1, rows and columns from 0. Label 12 has 11 before it: 11 / 3 is row 3,
    // and the remainder 2 is the column.
    const struct {
        int label, row, column;
    } places[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 1, 0}, {7, 2, 0}, {12, 3, 2}, {28, 9, 0}, {30, 9, 2}};
    for (const auto& p : places) {
        QCOMPARE(LabelRange::rowOf(p.label), p.row);
        QCOMPARE(LabelRange::columnOf(p.label), p.column);
    }
    // A set drops duplicates, so 30 entries after 30 places prove that no two places share a
    // label. The loop also checks that labelAt() is undone by rowOf() and columnOf().
    QSet<int> seen;
    for (int row = 0; row < LabelRange::kRows; ++row) {
        for (int column = 0; column < LabelRange::kColumns; ++column) {
            const int label = LabelRange::labelAt(row, column);
            QCOMPARE(LabelRange::rowOf(label), row);
            QCOMPARE(LabelRange::columnOf(label), column);
            seen.insert(label);
        }
    }
    QCOMPARE(seen.size(), 30);
    QVERIFY(seen.contains(1) && seen.contains(30));
}

// The verb leads the sentence and is passed in. A range of one label gets the singular form with
// one number, while the whole sheet is worded like any other range.
void TestLabelChoice::spoken_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("7 to 30") << 7 << 30 << "Print"
                             << "Print labels 7 to 30 of 30";
    QTest::newRow("whole sheet") << 1 << 30 << "Print"
                                 << "Print labels 1 to 30 of 30";
    QTest::newRow("one label") << 12 << 12 << "Print"
                               << "Print label 12 of 30";
    QTest::newRow("saved") << 3 << 4 << "Save"
                           << "Save labels 3 to 4 of 30";
}

void TestLabelChoice::spoken()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, verb);
    QFETCH(QString, sentence);
    QCOMPARE(LabelRange::of(first, last).spoken(verb), sentence);
}

// Steps in "keys" are split at spaces and run in order. The part before the colon is the box when
// a number is typed, but the direction when an arrow key is pressed, with the box after the colon.
void TestLabelChoice::keyboardMakesTheChoice_data()
{
    QTest::addColumn<QString>("start");  // first-last the chooser opens on
    QTest::addColumn<QString>("keys");   // "first:N", "last:N" typed; "up:first", "down:last"; "whole"
    QTest::addColumn<QString>("chosen");

    QTest::newRow("7 to 30 typed") << "1-30"
                                   << "first:7"
                                   << "7-30";
    // Two steps: the first end makes 12-30, then the last end closes it to 12-12.
    QTest::newRow("label 12 alone") << "1-30"
                                    << "first:12 last:12"
                                    << "12-12";
    // 25 lies past the last end at 20, so the last end moves up to 25 and the order is kept.
    QTest::newRow("first past last takes it along") << "1-20"
                                                    << "first:25"
                                                    << "25-25";
    QTest::newRow("last before first takes it along") << "7-30"
                                                      << "last:3"
                                                      << "3-3";
    // The box takes no digit that would leave the sheet.
    QTest::newRow("beyond the sheet: the 5 of 45 refused") << "1-30"
                                                           << "last:45"
                                                           << "1-4";
    // The 0 typed over the 5 does not stay: after Enter the box is back at 5 and the choice is as
    // it was.
    QTest::newRow("no label 0") << "5-30"
                                << "first:0"
                                << "5-30";
    // Stepping stops at the edge of the sheet and does not wrap round to label 1.
    QTest::newRow("up from the last label") << "30-30"
                                            << "up:first"
                                            << "30-30";
    QTest::newRow("down from the first label") << "1-1"
                                               << "down:last"
                                               << "1-1";
    // One step takes the first end from 12 to 13, past the last end, which follows to 13.
    QTest::newRow("up moves the first along") << "12-12"
                                              << "up:first"
                                              << "13-13";
    QTest::newRow("back to the whole sheet") << "12-14"
                                             << "whole"
                                             << "1-30";
}

// By keyboard alone, and never a choice outside the sheet or out of order; screen
// readers read the choice on the boxes and the picture.
void TestLabelChoice::keyboardMakesTheChoice()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, chosen);
    const QStringList ends = start.split(QLatin1Char('-'));
    QWidget window;
    // The window owns the chooser and deletes it when the test function ends.
    auto* chooser = new LabelRangeChooser(LabelRange::of(ends[0].toInt(), ends[1].toInt()), "Print", &window);
    QList<LabelRange> told;
    // Keeps every range the chooser announces, so that the last one can be compared with the final
    // choice.
    connect(chooser, &LabelRangeChooser::labelsChanged, [&](const LabelRange& r) { told << r; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QApplication::focusWidget(), used for the Tab step below, gives a widget only while a window
    // of the program is active.
    window.activateWindow();

    for (const QString& key : keys.split(QLatin1Char(' '))) {
        const QStringList parts = key.split(QLatin1Char(':'));
        // value(1) gives an empty string for "whole", which has no colon, where parts[1] would be
        // out of range. This box serves the arrow steps only: for "last:45" the second part is the
        // number, so the typing branch picks its box from parts[0].
        QSpinBox* box = parts.value(1) == QLatin1String("last") ? chooser->lastBox() : chooser->firstBox();
        if (parts[0] == QLatin1String("whole")) {
            // Also checks the tab order: one Tab from the last box must land on the button, and
            // Space then presses it.
            chooser->lastBox()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), chooser->wholeSheetButton());
            QTest::keyClick(chooser->wholeSheetButton(), Qt::Key_Space);
        } else if (parts[0] == QLatin1String("up") || parts[0] == QLatin1String("down")) {
            box->setFocus();
            QTest::keyClick(box, parts[0] == QLatin1String("up") ? Qt::Key_Up : Qt::Key_Down);
        } else {
            TypeInto(parts[0] == QLatin1String("last") ? chooser->lastBox() : chooser->firstBox(), parts[1]);
        }
    }

    QCOMPARE(Text(chooser->labels()), chosen);
    // The boxes must show what labels() returns, also for an end that was taken along and not
    // typed.
    QCOMPARE(chooser->firstBox()->value(), chooser->labels().first());
    QCOMPARE(chooser->lastBox()->value(), chooser->labels().last());
    // Rows that end where they began need no announcement. For the others only the latest counts,
    // since several steps or digits may pass through other ranges on the way.
    if (chosen != start)
        QCOMPARE(Text(told.value(told.size() - 1)), chosen);
    const QString sentence = chooser->labels().spoken(QStringLiteral("Print"));
    QCOMPARE(AccessibleName(chooser->picture()), sentence);
    QCOMPARE(AccessibleDescription(chooser->firstBox()), sentence);
    QCOMPARE(AccessibleDescription(chooser->lastBox()), sentence);
    // The names stay the fixed captions. The changing choice is in the descriptions, so a reader
    // can still tell the two boxes apart.
    QCOMPARE(AccessibleName(chooser->firstBox()), QStringLiteral("From label:"));
    QCOMPARE(AccessibleName(chooser->lastBox()), QStringLiteral("To label:"));
}

// The picture fills the positions that get a label and only outlines the others.
void TestLabelChoice::pictureShowsThePositionsPrinted()
{
    LabelRangeChooser chooser(LabelRange::of(7, 30), "Print");
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // The expected colour comes from the picture's own palette, so the test does not depend on one
    // colour scheme.
    const QColor filled = chooser.picture()->palette().color(QPalette::Highlight);
    // Grabs the picture anew on each call, so it shows the choice of that moment, also after
    // setLabels() below.
    const auto centreOf = [&](int label) {
        const QImage picture = chooser.picture()->grab().toImage();
        return picture.pixelColor(LabelRangeChooser::placeInPicture(label).center());
    };
    for (int label = 1; label <= 30; ++label)
        QCOMPARE(centreOf(label) == filled, label >= 7);
    // Sets both ends at once from code. Labels 7 to 11 and 13 to 30 must lose their fill, which
    // shows that the old choice is painted over.
    chooser.setLabels(LabelRange::of(12, 12));
    for (int label = 1; label <= 30; ++label)
        QCOMPARE(centreOf(label) == filled, label == 12);
    QCOMPARE(Text(chooser.labels()), QStringLiteral("12-12"));
    // The places lie inside the picture, three across and ten down, none over another.
    const QRect all(QPoint(0, 0), chooser.picture()->size());
    for (int label = 1; label <= 30; ++label) {
        const QRect place = LabelRangeChooser::placeInPicture(label);
        QVERIFY(all.contains(place));
        // Label - 1 is the left neighbour except in column 0, where it ends the row above: 3 comes
        // before 4. QRect::right() is the last pixel inside, so greater means no pixel is shared.
        if (LabelRange::columnOf(label) > 0)
            QVERIFY(place.left() > LabelRangeChooser::placeInPicture(label - 1).right());
        // With three across, the label above is label - 3: above 7 is 4. The top row has none.
        if (LabelRange::rowOf(label) > 0)
            QVERIFY(place.top() > LabelRangeChooser::placeInPicture(label - 3).bottom());
    }
}

// A number typed and not yet confirmed is part of the choice that the dialog takes
// when a key closes it.
void TestLabelChoice::numberStillBeingTypedCounts()
{
    QWidget window;
    auto* chooser = new LabelRangeChooser(LabelRange(), "Print", &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    chooser->firstBox()->setFocus();
    chooser->firstBox()->selectAll();
    // No Enter follows, unlike in TypeInto(). The 9 replaces the selected 1 and must count at
    // once, giving 9-30.
    QTest::keyClicks(chooser->firstBox(), QStringLiteral("9"));
    QCOMPARE(Text(chooser->labels()), QStringLiteral("9-30"));
}

// The save dialog with the labels offered: below the files, usable while the PDF type
// is chosen, and the choice handed back with the name.
void TestLabelChoice::saveDialogOffersTheLabelsForAPdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString word = QStringLiteral("Word Files (*.doc)");
    const QString pdf = QStringLiteral("PDF Files (*.pdf)");
    // Each flag starts at the value that fails its check below, so the test cannot pass if the
    // timer's function never reaches the chooser.
    bool looked = false;
    bool enabledForPdf = false;
    bool enabledForWord = true;
    // saveFileNameAndType() returns only when its dialog closes, so this is queued beforehand and
    // runs inside the dialog's event loop. The locals it captures by reference outlive that call.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* chooser = dialog ? dialog->findChild<LabelRangeChooser*>() : nullptr;
        // Without a chooser the dialog is rejected, so that the waiting call returns and the test
        // fails on "looked" instead of hanging.
        if (!chooser) {
            if (dialog)
                dialog->reject();
            return;
        }
        looked = chooser->isVisible() && Text(chooser->labels()) == QLatin1String("7-30");
        enabledForPdf = chooser->isEnabled();
        dialog->selectNameFilter(word);
        // selectNameFilter() does not send this signal, which Qt emits when a user picks a type,
        // so it is sent by hand.
        emit dialog->filterSelected(word);
        enabledForWord = chooser->isEnabled();
        // Back to PDF before typing, because a disabled box takes no focus.
        dialog->selectNameFilter(pdf);
        emit dialog->filterSelected(pdf);
        // The ends close in two steps, 7-30 to 7-12 to 12-12, which differs from the range passed
        // in and so shows that the choice is handed back.
        TypeInto(chooser->lastBox(), QStringLiteral("12"));
        TypeInto(chooser->firstBox(), QStringLiteral("12"));
        dialog->selectFile(dir.filePath(QStringLiteral("sheet.pdf")));
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // compile, and as the function is virtual, QFileDialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });

    QtDialogs dialogs;
    // The type and the labels go both ways: they set what the dialog opens with, and hold what was
    // chosen when it returns.
    QString type = pdf;
    LabelRange labels = LabelRange::of(7, 30);
    const QString path =
        dialogs.saveFileNameAndType(QStringLiteral("Save File"), word + ";;" + pdf, QString(), type, &labels);

    QVERIFY(looked);
    QVERIFY(enabledForPdf);
    QVERIFY(!enabledForWord);
    QCOMPARE(path, dir.filePath(QStringLiteral("sheet.pdf")));
    QCOMPARE(type, pdf);
    QCOMPARE(Text(labels), QStringLiteral("12-12"));
}

}  // namespace vennamor

// Stands outside the namespace, hence the qualified name. The moc file is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(vennamor::TestLabelChoice)
#include "test_labelchoice.moc"
