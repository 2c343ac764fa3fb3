// The error box text, the line-numbered steps and the boxes behind Dialogs.
#include "common/AppError.h"
#include "common/AppTitle.h"
#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/Routine.h"
#include "common/TestSeams.h"
#include "support/FakeDialogs.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

namespace vennamor {

// Checks the wording of an error report, how a `Routine` goes on after a step or condition throws,
// and which boxes result. Qt Test runs each `_data` slot first and then its namesake once per row.
// Most tests put a `FakeDialogs` in place for their own scope, so boxes become list entries to
// compare instead of windows that wait for a click. The last test opens real `QtDialogs` boxes,
// which a timer inspects and answers. The class has no fields, so nothing carries over between
// tests.
class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void reportText_data();
    void reportText();
    void reportIsOneWarningBox();
    void stepCatchesEveryKindOfError_data();
    void stepCatchesEveryKindOfError();
    void twoFailuresGiveTwoBoxesAndTheRoutineGoesOn();
    void conditionThatFailsGovernsItsSteps();
    void conditionThatFailsSkipsItsJump();
    void conditionsThatHoldReportNothing();
    void msgBoxCarriesTheApplicationTitle();
    void dialogsOverridesNest();
    void qtBoxesHaveTheirIconsAndButtons();
};

void TestErrorReport::reportText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("description");
    // Expected text is held as UTF-8 bytes, so the mix of CRLF and bare CR line ends is compared
    // exactly.
    QTest::addColumn<QByteArray>("expected");

    const QByteArray tail = "Please email screenshot of this message to " + SupportEmail().toUtf8();
    QTest::newRow("cursor at 124")
        << "Form1.Form_Load" << 124 << "Invalid picture"
        << QByteArray("Invalid picture\r\nin Quarnello2021/08/31.Form1.Form_Load at line 124\r\r") + tail;
    // An empty description still gets its line break, so the report begins with CRLF.
    QTest::newRow("empty description")
        << "Form2.RedrawImage" << 100 << ""
        << QByteArray("\r\nin Quarnello2021/08/31.Form2.RedrawImage at line 100\r\r") + tail;
    // Nothing is trimmed or substituted: the description's own trailing CRLF is followed by the
    // report's, giving two in a row, and the percent sign survives.
    QTest::newRow("description kept as it is")
        << "Form2.picture1_MouseMove" << 258 << "Не удалось: 100% \r\n"
        << QByteArray(
               "Не удалось: 100% \r\n\r\nin Quarnello2021/08/31.Form2.picture1_MouseMove at line 258\r\r") +
               tail;
}

void TestErrorReport::reportText()
{
    QFETCH(QString, path);
    QFETCH(int, line);
    QFETCH(QString, description);
    QFETCH(QByteArray, expected);
    QCOMPARE(ErrorReportText(path, line, description).toUtf8(), expected);
}

void TestErrorReport::reportIsOneWarningBox()
{
    // The text rows build their expected tail from the same function, so they would pass with an
    // empty address too; this check rules that out.
    QVERIFY(!SupportEmail().isEmpty());
    FakeDialogs dialogs;
    ShowErrorReport("Form1.Form_Load", 100, "bad skin");
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, FakeDialogs::Kind::Warning);
    QCOMPARE(dialogs.shown[0].caption, QString("Application Error"));
    QCOMPARE(dialogs.shown[0].text, ErrorReportText("Form1.Form_Load", 100, "bad skin"));
    QCOMPARE(dialogs.reportedLines(), QStringList{"Form1.Form_Load:100"});
}

void TestErrorReport::stepCatchesEveryKindOfError_data()
{
    // 0 throws an `AppError`, 1 a `std::runtime_error`, and 2 an int, which has no message and so
    // gives an empty description.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");
    QTest::newRow("AppError") << 0 << "Cannot create /x/template.dot: No such file or directory";
    QTest::newRow("std::exception as UTF-8") << 1 << "Fehler: Größe";
    QTest::newRow("anything else") << 2 << "";
}

void TestErrorReport::stepCatchesEveryKindOfError()
{
    QFETCH(int, kind);
    QFETCH(QString, description);
    FakeDialogs dialogs;
    Routine routine("Form1.PushButton6_Click");
    // The exception must end inside `step`, which turns it into a box and a false result; if it
    // escaped, the checks below would not run.
    const bool ok = routine.step(118, [&] {
        if (kind == 0)
            throw AppError(description);
        // `what()` carries plain bytes, so the umlaut row fails if they are decoded as anything
        // but UTF-8.
        if (kind == 1)
            throw std::runtime_error(description.toUtf8().toStdString());
        throw 42;
    });
    QVERIFY(!ok);
    QCOMPARE(dialogs.texts(), QStringList{ErrorReportText("Form1.PushButton6_Click", 118, description)});
}

void TestErrorReport::twoFailuresGiveTwoBoxesAndTheRoutineGoesOn()
{
    FakeDialogs dialogs;
    QStringList ran;
    Routine routine("Form1.PushButton2_Click");
    QVERIFY(routine.step(100, [&] { ran << "100"; }));
    QVERIFY(!routine.step(102, [&] {
        ran << "102";
        throw AppError("first");
        ran << "102 after the throw";  // the rest of a failed step is abandoned
    }));
    QVERIFY(routine.step(104, [&] { ran << "104"; }));
    QVERIFY(!routine.step(106, [&] { throw AppError("second"); }));
    QVERIFY(routine.step(108, [&] { ran << "108"; }));

    // 106 is missing because its step only throws. 102 is present because work done before a throw
    // stays done.
    QCOMPARE(ran, (QStringList{"100", "102", "104", "108"}));
    QCOMPARE(dialogs.reportedLines(),
             (QStringList{"Form1.PushButton2_Click:102", "Form1.PushButton2_Click:106"}));
    QVERIFY(dialogs.shown[0].text.startsWith("first\r\n"));
    QVERIFY(dialogs.shown[1].text.startsWith("second\r\n"));
}

void TestErrorReport::conditionThatFailsGovernsItsSteps()
{
    FakeDialogs dialogs;
    Routine routine("Form2.Form_Activate");
    bool governedRan = false;
    if (routine.when(104, []() -> bool { throw AppError("no picture"); }))
        routine.step(106, [&] { governedRan = true; });
    QVERIFY(governedRan);
    QCOMPARE(dialogs.reportedLines(), QStringList{"Form2.Form_Activate:104"});
}

void TestErrorReport::conditionThatFailsSkipsItsJump()
{
    FakeDialogs dialogs;
    Routine routine("Form1.PushButton6_Click");
    // Starts as true, so only running past the jump can clear it.
    bool returnedEarly = true;
    // The inner lambda gives `return` something to leave other than the test itself, so the checks
    // after it run either way.
    [&] {
        // The reverse of `when`: a throwing `jumpIf` gives false, so the jump is not taken and
        // control falls to the next statement.
        if (routine.jumpIf(100, []() -> bool { throw AppError("busy flag unreadable"); }))
            return;
        returnedEarly = false;
    }();
    QVERIFY(!returnedEarly);
    QCOMPARE(dialogs.reportedLines(), QStringList{"Form1.PushButton6_Click:100"});
}

void TestErrorReport::conditionsThatHoldReportNothing()
{
    FakeDialogs dialogs;
    Routine routine("Form2.RedrawImage");
    QCOMPARE(routine.when(104, [] { return false; }), false);
    QCOMPARE(routine.when(104, [] { return true; }), true);
    QCOMPARE(routine.jumpIf(104, [] { return true; }), true);
    QCOMPARE(routine.jumpIf(104, [] { return false; }), false);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestErrorReport::msgBoxCarriesTheApplicationTitle()
{
    FakeDialogs dialogs;
    {
        // A title of its own, so that the caption cannot be the product name by chance.
        const ApplicationTitleOverride title(QStringLiteral("Title Under Test"));
        MsgBox("Done.");
        {
            // Without an argument the override brings back the derived title, "Vennamor", over the
            // outer one. When it goes out of scope the outer title applies again, so the captions
            // alternate.
            const ApplicationTitleOverride derived;
            MsgBox("Again.");
        }
        MsgBox("Once more.");
    }
    QCOMPARE(dialogs.shown.size(), 3);
    QCOMPARE(dialogs.shown[0].kind, FakeDialogs::Kind::Information);
    QCOMPARE(dialogs.shown[0].caption, QString("Title Under Test"));
    QCOMPARE(dialogs.shown[0].text, QString("Done."));
    QCOMPARE(dialogs.shown[1].caption, QString("Vennamor"));
    QCOMPARE(dialogs.shown[2].caption, QString("Title Under Test"));
}

void TestErrorReport::dialogsOverridesNest()
{
    Dialogs& real = CurrentDialogs();
    // The pointer form of the cast gives null on a mismatch, which the check reports, where a
    // reference cast would throw.
    QVERIFY(dynamic_cast<QtDialogs*>(&real));
    FakeDialogs outer;
    {
        FakeDialogs inner;
        ShowErrorReport("Form1.Form_Load", 100, "inner");
        QCOMPARE(inner.shown.size(), 1);
    }
    ShowErrorReport("Form1.Form_Load", 102, "outer");
    QCOMPARE(outer.reportedLines(), QStringList{"Form1.Form_Load:102"});
    QCOMPARE(&CurrentDialogs(), static_cast<Dialogs*>(&outer));
}

namespace {

// Looks at every real message box while it is open, then answers it with `answer`.
class BoxWatcher {
public:
    // A copy of what the box showed, because the checks run after the box has closed.
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat format = Qt::AutoText;
    };

    // A modal box blocks its caller but runs an event loop of its own, so this timer still fires
    // while the box is open.
    BoxWatcher()
    {
        mPoll.setInterval(10);
        QObject::connect(&mPoll, &QTimer::timeout, [this] { look(); });
        mPoll.start();
    }

    QList<Seen> seen;
    // Must name a button the next box really has, since `look()` clicks the result of
    // `button(answer)` without a null check.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool answered = false;

private:
    void look()
    {
        // Null when no modal window is open or it is not a message box; that tick then does
        // nothing.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        Seen s;
        s.caption = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        s.format = box->textFormat();
        for (QAbstractButton* b : box->buttons())
            s.buttons << box->standardButton(b);
        if (box->defaultButton())
            s.defaultButton = box->standardButton(box->defaultButton());
        seen << s;
        // Closes the box, so the next tick does not record it a second time and `seen` holds one
        // entry per box.
        box->button(answer)->click();
        answered = true;
    }

    QTimer mPoll;
};

}  // namespace

// The real boxes: look at them while they are open, then answer them.
void TestErrorReport::qtBoxesHaveTheirIconsAndButtons()
{
    // Has to exist before the first box opens, because each call below returns only once the box
    // is answered.
    BoxWatcher watcher;
    QList<BoxWatcher::Seen>& seen = watcher.seen;
    // A reference, so assigning to it changes what the watcher clicks next.
    QMessageBox::StandardButton& answer = watcher.answer;

    QtDialogs dialogs;
    dialogs.warning("Application Error", "text");
    QVERIFY(watcher.answered);
    QCOMPARE(seen.last().caption, QString("Application Error"));
    QCOMPARE(seen.last().icon, QMessageBox::Warning);
    QCOMPARE(seen.last().buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});

    dialogs.information("Vennamor", "help");
    QCOMPARE(seen.last().icon, QMessageBox::NoIcon);
    QCOMPARE(seen.last().buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});

    answer = QMessageBox::Yes;
    QCOMPARE(dialogs.question("Vennamor", "Overwrite?"), true);
    QCOMPARE(seen.last().icon, QMessageBox::NoIcon);
    QCOMPARE(seen.last().defaultButton, QMessageBox::Yes);
    QCOMPARE(seen.last().buttons.size(), 2);
    answer = QMessageBox::No;
    QCOMPARE(dialogs.question("Vennamor", "Overwrite?"), false);
    // One warning, one information and two questions so far; the three boxes below bring it to 7.
    QCOMPARE(seen.size(), 4);

    // A text that looks like markup is shown as it stands, tags and line breaks and all.
    answer = QMessageBox::Ok;
    const QString markup =
        ErrorReportText("Form2.PushButton6_Click", 130, "Cannot write /home/u/<b>labels.doc");
    dialogs.warning("Application Error", markup);
    dialogs.information("Vennamor", "&lt;Done&gt;");
    answer = QMessageBox::Yes;
    dialogs.question("Vennamor", "Are you sure you wish to overwrite <i>x.doc ?");
    QCOMPARE(seen.size(), 7);
    // With Qt's automatic format, tags such as `<b>` could be taken as rich text and vanish from
    // the message.
    for (const BoxWatcher::Seen& s : seen)
        QCOMPARE(s.format, Qt::PlainText);
}

}  // namespace vennamor

QTEST_MAIN(vennamor::TestErrorReport)
#include "test_errorreport.moc"
