// The automation front over the double: what it passes to the office, what it
// refuses, how failures read, and that no office outlives its object.
#include "common/AppError.h"
#include "common/ProgramFolder.h"
#include "common/TestSeams.h"
#include "labels/PressDeadline.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/FakeWordBackend.h"
#include "support/HookedBackend.h"
#include "support/PlainSearch.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <functional>
#include <stdexcept>

namespace vennamor {

namespace {

// The control is shared with the double inside the app, so a test can still read the calls and
// flags after the app and its backend are gone, as `droppingTheObjectEndsItsOffice` does after its
// reset.
struct Made {
    std::shared_ptr<FakeWordBackend::Control> control;
    std::unique_ptr<WordApplication> app;
};

// Every document the double opens starts with `text`. Each test makes its own pair, so the
// numbering of documents (from 1) and the list of calls start afresh.
Made MakeApp(const QString& text = QStringLiteral("Company Name lives at Address"))
{
    Made m;
    m.control = std::make_shared<FakeWordBackend::Control>();
    m.control->openText = text;
    m.app = std::make_unique<WordApplication>(std::make_unique<FakeWordBackend>(m.control));
    return m;
}

// Checks that every one of `calls` only follows on from an earlier failure: none
// is reported anew.
void CheckAllFollowOn(const QList<std::function<void()>>& calls)
{
    // A call that throws nothing leaves `followedOn` false and fails the check below. The checks
    // here return only from this function, not from the test that called it, so a caller that goes
    // on to use the outcome must ask `QTest::currentTestFailed()` afterwards.
    for (const auto& call : calls) {
        bool followedOn = false;
        try {
            call();
        } catch (const FollowOnError&) {
            followedOn = true;
        } catch (const AppError& e) {
            QFAIL(qPrintable(QStringLiteral("reported anew: ") + e.description()));
        }
        QVERIFY(followedOn);
    }
}

// Points the program folder at `folder` for the scope (also when a check fails on the
// way).
using ProgramFolderFor = ProgramFolderOverride;

}  // namespace

using Tweak = std::function<void(WordFindObject&)>;

}  // namespace vennamor
// Lets a Tweak be a column of test data. The macro specializes a Qt template, so it has to stand
// outside the namespace, which is closed and opened again around it, and ahead of the first use of
// the type as a column.
Q_DECLARE_METATYPE(vennamor::Tweak)
namespace vennamor {

// Most tests follow one pattern: make an app over the double, drive the front as the program
// would, then read from the control what reached the office. The later ones leave the double's app
// aside and test how the factory and the office module behind it are chosen, loaded and put back.
class TestWordApplication : public QObject {
    Q_OBJECT

private slots:
    void generationSequencePassesWhatTheProgramAsks()
    {
        Made m = MakeApp();
        auto doc = m.app->Documents.Open(QStringLiteral("/t/template.dot"), true);
        QVERIFY(doc);
        PlainSearch(m.app->Selection.Find, QStringLiteral("company name"), QStringLiteral("Karvento"));
        m.app->Selection.Find.Execute(2);
        PlainSearch(m.app->Selection.Find, QStringLiteral("ADDRESS"), QStringLiteral("1 Elm"));
        m.app->Selection.Find.Execute(2);
        const QString out = mEnv.tempFolder() + QStringLiteral("/out.doc");
        doc->SaveAs(out);
        m.app->DisplayAlerts = false;
        doc->Close();
        m.app->quit();

        // The list is compared whole, so it also shows what does not reach the office: setting
        // `DisplayAlerts` between the save and the close leaves no call of its own, and the two
        // searches make one call each.
        QCOMPARE(
            m.control->calls,
            QStringList(
                {QStringLiteral("open(\"/t/template.dot\", readOnly=true)"),
                 QStringLiteral(
                     "replaceAll(1, \"company name\", \"Karvento\", matchCase=false, matchWholeWord=false)"),
                 QStringLiteral(
                     "replaceAll(1, \"ADDRESS\", \"1 Elm\", matchCase=false, matchWholeWord=false)"),
                 QStringLiteral("saveAs(1, \"%1\")").arg(out), QStringLiteral("close(1)"),
                 QStringLiteral("quit()")}));
        // From "Company Name lives at Address", the first search gives "Karvento lives at Address"
        // and the second "Karvento lives at 1 Elm". Both searches are written in another case than
        // the text, so they match only because matchCase is false.
        QCOMPARE(m.control->texts[1], QStringLiteral("Karvento lives at 1 Elm"));
        QVERIFY(!m.app->DisplayAlerts);
    }

    void openWithoutReadOnlyAndOpenGivingNone()
    {
        Made m = MakeApp();
        QVERIFY(m.app->Documents.Open(QStringLiteral("/t/a.doc")));
        QCOMPARE(m.control->calls.last(), QStringLiteral("open(\"/t/a.doc\", readOnly=false)"));

        // An office that gives no document is not a failure that throws: Open returns null, and
        // the caller has to check for it.
        m.control->giveNone.insert(QStringLiteral("open"));
        QCOMPARE(m.app->Documents.Open(QStringLiteral("/t/b.doc"), true), nullptr);
        // The document that came to nothing does not become the active one.
        auto active = m.app->ActiveDocument();
        // Closing through the active document names document 1, the one opened before. Had the
        // empty open been taken as the active document, this close would not have reached the
        // first one.
        active->Close(0);
        QCOMPARE(m.control->calls.last(), QStringLiteral("close(1)"));
    }

    void executeRefusesWhatTheProgramNeverAsks_data()
    {
        QTest::addColumn<qint16>("replace");
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QString>("mentions");

        const Tweak none = [](WordFindObject&) {};
        // The casts and the `Tweak(...)` wrappers are needed because a cell must have exactly its
        // column's type: a plain 1 is an int, which a qint16 column does not take. In these three
        // rows the replace value itself is what is refused; 2, replace all, is the one value
        // Execute takes here.
        QTest::newRow("replace one") << qint16(1) << none << "Replace 1";
        QTest::newRow("replace none") << qint16(0) << none << "Replace 0";
        QTest::newRow("replace 3") << qint16(3) << none << "Replace 3";
        // From here on the replace value is the accepted 2, so the single changed field is the
        // only ground for the refusal. Each row expects the message to name that ground.
        QTest::newRow("backwards") << qint16(2) << Tweak([](WordFindObject& f) { f.Forward = false; })
                                   << "backwards";
        QTest::newRow("wrap 0") << qint16(2) << Tweak([](WordFindObject& f) { f.Wrap = 0; }) << "Wrap 0";
        QTest::newRow("wrap 2") << qint16(2) << Tweak([](WordFindObject& f) { f.Wrap = 2; }) << "Wrap 2";
        QTest::newRow("format") << qint16(2) << Tweak([](WordFindObject& f) { f.Format = true; })
                                << "formatting";
        QTest::newRow("wildcards") << qint16(2) << Tweak([](WordFindObject& f) { f.MatchWildcards = true; })
                                   << "MatchWildcards";
        QTest::newRow("sounds like") << qint16(2)
                                     << Tweak([](WordFindObject& f) { f.MatchSoundsLike = true; })
                                     << "MatchSoundsLike";
        QTest::newRow("word forms") << qint16(2)
                                    << Tweak([](WordFindObject& f) { f.MatchAllWordForms = true; })
                                    << "MatchAllWordForms";
        QTest::newRow("empty text") << qint16(2) << Tweak([](WordFindObject& f) { f.Text.clear(); })
                                    << "empty search text";
    }

    void executeRefusesWhatTheProgramNeverAsks()
    {
        QFETCH(qint16, replace);
        QFETCH(Tweak, tweak);
        QFETCH(QString, mentions);

        Made m = MakeApp();
        QVERIFY(m.app->Documents.Open(QStringLiteral("/t/a.doc"), true));
        WordFindObject& find = m.app->Selection.Find;
        PlainSearch(find, QStringLiteral("Address"), QStringLiteral("X"));
        // The tweak goes on top of a search that would otherwise be accepted, so it has to come
        // after PlainSearch has filled in the fields.
        tweak(find);
        const QString error = ErrorOf([&] { find.Execute(replace); });
        QVERIFY2(error.contains(mentions), qPrintable(error));
        // The refusal comes before the office is asked: a search the front cannot pass on
        // faithfully must not change the document first and complain afterwards.
        QVERIFY(!m.control->names().contains(QStringLiteral("replaceAll")));
    }

    void matchCaseAndWholeWordReachTheOffice()
    {
        Made m = MakeApp(QStringLiteral("Address addresses ADDRESS"));
        QVERIFY(m.app->Documents.Open(QStringLiteral("/t/a.doc")));
        WordFindObject& find = m.app->Selection.Find;
        PlainSearch(find, QStringLiteral("Address"), QStringLiteral("X"));
        // Set after PlainSearch, so that the search starts from the plain settings and differs in
        // these two alone.
        find.MatchCase = true;
        find.MatchWholeWord = true;
        find.Execute(2);
        QCOMPARE(m.control->calls.last(),
                 QStringLiteral("replaceAll(1, \"Address\", \"X\", matchCase=true, matchWholeWord=true)"));
        // Only the first word is replaced. "ADDRESS" differs in case, and "addresses" differs in
        // case and is also a longer word. With both settings off, "ADDRESS" would have matched as
        // well.
        QCOMPARE(m.control->texts[1], QStringLiteral("X addresses ADDRESS"));
    }

    void replaceWorksOnTheLastOpenedDocument()
    {
        // Both documents start as "Address" and get the numbers 1 and 2 in the order they are
        // opened. The searches name no document, so the front has to pick one: the last opened
        // that is still open.
        Made m = MakeApp(QStringLiteral("Address"));
        auto first = m.app->Documents.Open(QStringLiteral("/t/a.doc"));
        auto second = m.app->Documents.Open(QStringLiteral("/t/b.doc"));
        PlainSearch(m.app->Selection.Find, QStringLiteral("address"), QStringLiteral("B"));
        m.app->Selection.Find.Execute(2);
        second->Close();
        // With the second closed, the first is the active one again.
        PlainSearch(m.app->Selection.Find, QStringLiteral("address"), QStringLiteral("A"));
        m.app->Selection.Find.Execute(2);
        // The double keeps the text of a closed document, so document 2 can still be read here.
        // Different replacements, A and B, show which document each search went to.
        QCOMPARE(m.control->texts[1], QStringLiteral("A"));
        QCOMPARE(m.control->texts[2], QStringLiteral("B"));
        first->Close();

        const QString error = ErrorOf([&] { m.app->Selection.Find.Execute(2); });
        QVERIFY2(error.contains(QStringLiteral("no open document")), qPrintable(error));
    }

    void documentMisuseIsRefused()
    {
        Made m = MakeApp();
        QString error = ErrorOf([&] { m.app->ActiveDocument(); });
        QVERIFY2(error.contains(QStringLiteral("no document is open")), qPrintable(error));

        auto doc = m.app->Documents.Open(QStringLiteral("/t/a.doc"));
        // Only 0, closing without saving, is accepted. The refused close never reaches the office
        // and leaves the document open, which is why the `Close(0)` that follows can succeed.
        error = ErrorOf([&] { m.app->ActiveDocument()->Close(1); });
        QVERIFY2(error.contains(QStringLiteral("savechanges 1")), qPrintable(error));
        QVERIFY(!m.control->names().contains(QStringLiteral("close")));

        // The document is closed through another handle than `doc`. The handles share the
        // document's state, so `doc` has to refuse its own calls from here on, a second close
        // included.
        m.app->ActiveDocument()->Close(0);
        error = ErrorOf([&] { doc->SaveAs(QStringLiteral("/t/x.doc")); });
        QVERIFY2(error.contains(QStringLiteral("already been closed")), qPrintable(error));
        error = ErrorOf([&] { doc->FitLabelText(); });
        QVERIFY2(error.contains(QStringLiteral("already been closed")), qPrintable(error));
        error = ErrorOf([&] { doc->Close(); });
        QVERIFY2(error.contains(QStringLiteral("already been closed")), qPrintable(error));
        error = ErrorOf([&] { m.app->ActiveDocument(); });
        QVERIFY2(error.contains(QStringLiteral("no document is open")), qPrintable(error));
    }

    void officeFailuresBecomeAppErrorsWithTheirDescription_data()
    {
        QTest::addColumn<QString>("member");
        // These are the names the double knows its calls by, not the names on the front: Execute
        // arrives as replaceAll, FitLabelText as fitLabelLines and CopyAsPicture as
        // renderFirstPage.
        for (const char* member :
             {"open", "replaceAll", "fitLabelLines", "saveAs", "close", "renderFirstPage", "quit"}) {
            QTest::newRow(member) << QString::fromLatin1(member);
        }
    }

    void officeFailuresBecomeAppErrorsWithTheirDescription()
    {
        QFETCH(QString, member);
        Made m = MakeApp();
        // The accented letter shows that the description comes through the error whole, not only
        // its ASCII part.
        const QString description = QStringLiteral("Général failure in ") + member;
        // Runs one step of the sequence. A step other than the one under test is simply carried
        // out, so that the tested one is met in a normal state; the tested one fails once and the
        // failure is then cleared. In the saveAs row, for example, open, replaceAll and
        // fitLabelLines succeed, saveAs fails with the description, and renderFirstPage, close and
        // quit then succeed again.
        const auto run = [&](const QString& which, const std::function<void()>& f) {
            if (which != member) {
                f();
                return;
            }
            m.control->failWith[member] = description;
            QCOMPARE(ErrorOf(f), description);
            m.control->failWith.clear();
        };
        std::shared_ptr<WordDocument> doc;
        run(QStringLiteral("open"), [&] { doc = m.app->Documents.Open(QStringLiteral("/t/a.doc")); });
        if (!doc) {
            return;  // the failing open was the case
        }
        PlainSearch(m.app->Selection.Find, QStringLiteral("Address"), QStringLiteral("X"));
        run(QStringLiteral("replaceAll"), [&] { m.app->Selection.Find.Execute(2); });
        run(QStringLiteral("fitLabelLines"), [&] { doc->FitLabelText(); });
        run(QStringLiteral("saveAs"), [&] { doc->SaveAs(mEnv.tempFolder() + QStringLiteral("/x.doc")); });
        run(QStringLiteral("renderFirstPage"), [&] { doc->Range().CopyAsPicture(); });
        run(QStringLiteral("close"), [&] { doc->Close(); });
        run(QStringLiteral("quit"), [&] { m.app->quit(); });
    }

    void everyCallFailsAfterQuit()
    {
        Made m = MakeApp();
        auto doc = m.app->Documents.Open(QStringLiteral("/t/a.doc"));
        m.app->quit();
        // Taken after the quit, so that any call made later would raise the count above it. The
        // double would accept such a call and record it; the front has to stop it.
        const int callsAtQuit = m.control->calls.size();

        const QList<std::function<void()>> calls = {
            [&] { m.app->Documents.Open(QStringLiteral("/t/b.doc")); },
            [&] { m.app->Selection.Find.ClearFormatting(); },
            [&] { PlainSearch(m.app->Selection.Find, QStringLiteral("a"), QStringLiteral("b")); },
            [&] { m.app->Selection.Find.Execute(2); },
            [&] { m.app->ActiveDocument(); },
            [&] { doc->SaveAs(QStringLiteral("/t/x.doc")); },
            [&] { doc->FitLabelText(); },
            [&] { doc->Close(); },
            [&] { doc->Range().CopyAsPicture(); },
            [&] { m.app->quit(); },
        };
        // `doc` is still held although its office has ended, so its calls have to fail as those of
        // the app do. The list includes a second quit and ClearFormatting, which by itself asks
        // for no replacement.
        for (const auto& call : calls) {
            const QString error = ErrorOf(call);
            QVERIFY2(error.contains(QStringLiteral("already quit")), qPrintable(error));
        }
        QCOMPARE(m.control->calls.size(), callsAtQuit);
    }

    void droppingTheObjectEndsItsOffice()
    {
        Made m = MakeApp();
        QVERIFY(m.app->Documents.Open(QStringLiteral("/t/a.doc"), true));
        m.app.reset();
        // The destructor quits the office without closing the open document first. The control
        // outlives the app, so the list can be read after the reset.
        QCOMPARE(m.control->names(), QStringList({QStringLiteral("open"), QStringLiteral("quit")}));
        QVERIFY(m.control->destroyed);

        // Quit once only, also when quit itself failed before.
        Made failing = MakeApp();
        failing.control->failWith[QStringLiteral("quit")] = QStringLiteral("stuck");
        // A quit that failed still counts as the one quit: the reset that follows destroys the
        // backend without asking it again, so the list below holds a single "quit".
        QVERIFY(!ErrorOf([&] { failing.app->quit(); }).isEmpty());
        failing.app.reset();
        QCOMPARE(failing.control->names(), QStringList({QStringLiteral("quit")}));
        QVERIFY(failing.control->destroyed);
    }

    // The page picture stays with the document: whatever the user copied before is
    // still on the clipboard, and a failed copy leaves no older picture to stand in.
    void copyAsPictureKeepsThePageInTheDocument()
    {
        Made m = MakeApp();
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));
        auto doc = m.app->Documents.Open(QStringLiteral("/t/a.doc"));
        QVERIFY(doc->CopiedPicture().isNull());
        doc->Range().CopyAsPicture();
        const QImage expected =
            QImage::fromData(FakeWordBackend::pagePicture()).convertToFormat(QImage::Format_RGB32);
        // Both sides are turned into the same pixel format, so the comparison is about the picture
        // and not about how each image happens to store it.
        QCOMPARE(doc->CopiedPicture().convertToFormat(QImage::Format_RGB32), expected);
        // Any handle on the document has it, as the snapshot's close takes another.
        QCOMPARE(m.app->ActiveDocument()->CopiedPicture().convertToFormat(QImage::Format_RGB32), expected);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own text"));

        m.control->giveNone.insert(QStringLiteral("renderFirstPage"));
        // The picture taken above is still held when this copy starts. It must be dropped although
        // the new copy fails, or the caller would get the earlier page as if it were the current
        // one.
        const QString error = ErrorOf([&] { doc->Range().CopyAsPicture(); });
        QVERIFY2(error.contains(QStringLiteral("no picture")), qPrintable(error));
        QVERIFY(doc->CopiedPicture().isNull());

        m.control->giveNone.clear();
        // A fresh picture is needed before the close. The failed copy left none, so without this
        // step the last check would pass whether or not closing drops the picture.
        doc->Range().CopyAsPicture();
        doc->Close();
        QVERIFY(doc->CopiedPicture().isNull());
    }

    void pressDeadlineEndsTheWorkUnderWay_data()
    {
        QTest::addColumn<QString>("held");  // the member that ends only once its office is killed
        QTest::newRow("a replace-all") << "replaceAll";
        QTest::newRow("the quit") << "quit";
    }

    // Under a press's deadline, the call or quit under way when it passes ends with
    // its office killed and says so, once; every later step of the press only
    // follows from it and reaches no office, a second office of the press included.
    void pressDeadlineEndsTheWorkUnderWay()
    {
        QFETCH(QString, held);
        // One second, declared before the apps so that it is in force when they are made and
        // outlives them.
        const PressDeadline press(1);
        auto control = std::make_shared<FakeWordBackend::Control>();
        control->openText = QStringLiteral("Company Name");
        HookedBackend::Hooks hooks;
        // The office's answer to its second call (the held member, after the open)
        // comes only when it is killed.
        hooks.before = [control](int call) {
            // Calls are counted from 0: the open is call 0 and passes, and the replace-all or the
            // quit is call 1 and is held. Later calls would pass too, so it is not the hook that
            // keeps them from the office.
            if (call != 1)
                return;
            // Blocks until the office is killed. The kill therefore has to come from outside this
            // loop; if the deadline did not act, the test would hang here instead of failing.
            while (!control->killed)
                QThread::msleep(5);
            throw std::runtime_error("The office is no longer running (killed by signal 9)");
        };
        WordApplication app(
            std::make_unique<HookedBackend>(std::make_unique<FakeWordBackend>(control), hooks));
        auto doc = app.Documents.Open(QStringLiteral("/t/a.doc"));
        // Runs the held member of the current row. PlainSearch only fills in the search, so the
        // open and this call are the first two to reach the office, as the hook expects.
        const auto late = [&]() {
            if (held == QLatin1String("quit")) {
                app.quit();
                return;
            }
            PlainSearch(app.Selection.Find, QStringLiteral("Company Name"), QStringLiteral("X"));
            app.Selection.Find.Execute(2);
        };
        try {
            late();
            QFAIL("the held work did not fail");
        } catch (const FollowOnError&) {
            QFAIL("the deadline was taken for a follow-on");
        } catch (const AppError& e) {
            // The backend threw its own text about a killed process. The user is to read the cause
            // instead, so the front replaces that text with the deadline and its length in
            // seconds.
            QCOMPARE(e.description(), QStringLiteral("The word processor did not finish within 1 seconds"));
        }
        QVERIFY(control->killed);
        const int callsAtDeadline = control->calls.size();

        // This office is made after the deadline has passed. Its first open must fail as a
        // follow-on, and the checks below want it killed with nothing asked of it, not even a
        // quit.
        Made second = MakeApp();
        QList<std::function<void()>> later = {
            [&] { second.app->Documents.Open(QStringLiteral("/t/a.doc")); }};
        // In the quit row the first app has already been through its quit, so a step on its
        // document is no plain follow-on of a call; there only the second office is tried.
        if (held != QLatin1String("quit"))
            later << [&] { doc->SaveAs(QStringLiteral("/t/x.doc")); };
        CheckAllFollowOn(later);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(control->calls.size(), callsAtDeadline);
        QCOMPARE(second.control->calls, QStringList());
        QVERIFY(second.control->killed);
        // An exception from this quit would fail the test: ending an office that is already lost
        // has to be silent. The quit row leaves it out, since its app has had its one quit.
        if (held != QLatin1String("quit"))
            app.quit();
    }

    // An office that goes away in a failing call (killed at its deadline): that
    // failure is the report, every later call only follows from it and reaches no
    // office, and quitting ends it without a word.
    void callsAfterALostOfficeFollowOn()
    {
        Made m = MakeApp();
        auto doc = m.app->Documents.Open(QStringLiteral("/t/a.doc"));
        m.control->failWith[QStringLiteral("replaceAll")] = QStringLiteral("did not finish");
        // `dead` makes the difference between a loss and an ordinary failure. Together with
        // `failWith`, the call fails and the office is found gone afterwards; the `alive` case
        // further down sets only the failure.
        m.control->dead = true;
        PlainSearch(m.app->Selection.Find, QStringLiteral("Address"), QStringLiteral("X"));
        try {
            m.app->Selection.Find.Execute(2);
            QFAIL("the failing call did not fail");
        } catch (const FollowOnError&) {
            QFAIL("the failure itself was taken for a follow-on");
        } catch (const AppError& e) {
            QCOMPARE(e.description(), QStringLiteral("did not finish"));
        }
        const int callsAtLoss = m.control->calls.size();
        // These differ from the calls after a quit: they must throw FollowOnError, so that one
        // lost office is reported once and not again by each step that comes after it.
        const QList<std::function<void()>> later = {
            [&] { m.app->Selection.Find.Execute(2); },
            [&] { doc->SaveAs(QStringLiteral("/t/x.doc")); },
            [&] { doc->FitLabelText(); },
            [&] { doc->Range().CopyAsPicture(); },
            [&] { m.app->ActiveDocument(); },
            [&] { doc->Close(); },
        };
        CheckAllFollowOn(later);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m.control->calls.size(), callsAtLoss);
        // Quitting a lost office throws nothing, but it does count: the next quit is refused as a
        // second one.
        m.app->quit();
        QVERIFY(ErrorOf([&] { m.app->quit(); }).contains(QStringLiteral("already quit")));

        // A failure that leaves the office running is no loss: the next call is made.
        Made alive = MakeApp();
        // The save fails while the office is still there, so the close that follows has to reach
        // it and is the last call in the list.
        auto other = alive.app->Documents.Open(QStringLiteral("/t/a.doc"));
        alive.control->failWith[QStringLiteral("saveAs")] = QStringLiteral("disk full");
        QCOMPARE(ErrorOf([&] { other->SaveAs(QStringLiteral("/t/x.doc")); }), QStringLiteral("disk full"));
        other->Close();
        QCOMPARE(alive.control->names().last(), QStringLiteral("close"));
    }

    void creationSaysWhyTheModuleFailed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("mentions");
        const QString modules = QStringLiteral(VENNAMOR_TEST_MODULES_DIR);
        // Gives the path of a test module as the messages name it. Each kind has a folder of its
        // own with a library of the same file name, so pointing the program folder at another one
        // is enough to change the module.
        const auto module = [&](const char* kind) {
            return modules + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral("/libvennamor_lo.so");
        };
        // Taken from the header's constant so that the rows stay right when the interface changes.
        // The `other_version` module is expected to state one more than this.
        const int expected = VENNAMOR_WORD_BACKEND_INTERFACE_VERSION;
        QTest::newRow("no module") << modules + QStringLiteral("/none-here")
                                   << "The office module could not be loaded";
        QTest::newRow("no entry point")
            << modules + QStringLiteral("/without_entry")
            << QStringLiteral("The office module %1 has no entry point vennamor_create_word_backend")
                   .arg(module("without_entry"));
        // Both stand-ins end the process when their entry point is called.
        QTest::newRow("another version")
            << modules + QStringLiteral("/other_version")
            << QStringLiteral("The office module %1 is of another version of the program: its interface "
                              "version is %2, and this program needs version %3")
                   .arg(module("other_version"))
                   .arg(expected + 1)
                   .arg(expected);
        QTest::newRow("no version")
            << modules + QStringLiteral("/without_version")
            << QStringLiteral("The office module %1 is of another version of the program: it has no "
                              "interface version (vennamor_word_backend_version), and this program needs "
                              "version %2")
                   .arg(module("without_version"))
                   .arg(expected);
        // This module passes the checks on loading, version and entry point, so the message is the
        // one it gives itself when asked for an office.
        QTest::newRow("creation fails")
            << modules + QStringLiteral("/failing") << "the test module refuses to start an office";
    }

    void creationSaysWhyTheModuleFailed()
    {
        QFETCH(QString, folder);
        QFETCH(QString, mentions);
        // A module that was loaded stays in use wherever the program folder points later. Without
        // the reset, one left by an earlier test would answer instead of the one in `folder`.
        WordModuleReset freshLoad;
        ProgramFolderFor programFolder(folder);
        const QString error = ErrorOf([] { CreateWordApplication(); });
        QVERIFY2(error.contains(mentions), qPrintable(error));
    }

    void aRefusedModuleIsNotKept()
    {
        // One reset covers both creations. The second one can reach the other folder only if the
        // refused module was dropped by the refusal itself.
        WordModuleReset freshLoad;
        {
            ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/other_version"));
            QVERIFY(ErrorOf([] { CreateWordApplication(); }).contains(QStringLiteral("another version")));
        }
        // The next creation loads again, from where the program folder is now.
        ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/failing"));
        const QString error = ErrorOf([] { CreateWordApplication(); });
        QVERIFY2(error.contains(QStringLiteral("refuses")), qPrintable(error));
    }

    void aModuleResetEndsWithTheModuleKnownBefore()
    {
        WordModuleReset outer;
        {
            ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/failing"));
            // The module is loaded and accepted here; what fails is only its start of an office.
            // It therefore stays known, unlike a module refused for its version.
            QVERIFY(ErrorOf([] { CreateWordApplication(); }).contains(QStringLiteral("refuses")));
        }
        {
            // Forgets the known module for this scope, so the creation has to look in the empty
            // place and fails. When the scope ends, the module known before is put back.
            WordModuleReset inner;
            ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/none-here"));
            QVERIFY(ErrorOf([] { CreateWordApplication(); }).contains(QStringLiteral("could not be loaded")));
        }
        // The module loaded before the inner reset is the one in use again, wherever
        // the program folder points.
        ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/none-here"));
        const QString error = ErrorOf([] { CreateWordApplication(); });
        QVERIFY2(error.contains(QStringLiteral("refuses")), qPrintable(error));
    }

    void factoryCanBeReplacedAndRestored()
    {
        {
            // The double's factory puts itself in place for as long as it lives.
            // `CurrentWordFactory()()` first gets the factory in force and then calls it.
            FakeWordFactory fakes;
            auto app = CurrentWordFactory()();
            QVERIFY(app);
            QCOMPARE(fakes.creations, 1);
            fakes.failCreation = QStringLiteral("no office today");
            QCOMPARE(ErrorOf([] { CurrentWordFactory()(); }), QStringLiteral("no office today"));
            // A creation that fails is counted as well, but makes no backend: two creations, one
            // backend.
            QCOMPARE(fakes.creations, 2);
            QCOMPARE(fakes.backends.size(), size_t(1));
        }
        // Back to the real factory: here it fails on the test module that refuses.
        WordModuleReset freshLoad;
        ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/failing"));
        const QString error = ErrorOf([] { CurrentWordFactory()(); });
        QVERIFY2(error.contains(QStringLiteral("refuses")), qPrintable(error));
    }

    void factoryOverridesNestAndRestore()
    {
        // Makes a factory that throws its own name. Which factory is in force can then be read
        // from the error, without any office being made.
        const auto named = [](const QString& name) -> WordFactory {
            return [name]() -> std::unique_ptr<WordApplication> { throw AppError(name); };
        };
        const auto current = [] { return ErrorOf([] { CurrentWordFactory()(); }); };
        {
            WordFactoryOverride outer(named(QStringLiteral("outer")));
            QCOMPARE(current(), QStringLiteral("outer"));
            {
                WordFactoryOverride inner(named(QStringLiteral("inner")));
                QCOMPARE(current(), QStringLiteral("inner"));
                {
                    // An empty factory stands for the real one while it lives.
                    WordModuleReset freshLoad;
                    ProgramFolderFor programFolder(QStringLiteral(VENNAMOR_TEST_MODULES_DIR "/failing"));
                    // The braces matter: with round brackets the line would declare a function
                    // named `real` and override nothing. The folder of the refusing module makes
                    // the real factory recognizable by its error.
                    WordFactoryOverride real{WordFactory()};
                    QVERIFY2(current().contains(QStringLiteral("refuses")), qPrintable(current()));
                }
                QCOMPARE(current(), QStringLiteral("inner"));
            }
            QCOMPARE(current(), QStringLiteral("outer"));
        }
        // None left: the real factory.
        using Real = std::unique_ptr<WordApplication> (*)();
        const WordFactory now = CurrentWordFactory();
        // `target` gives a pointer only when the function object holds exactly this type, a plain
        // function pointer. This identifies the real factory without calling it, so no office or
        // module is needed here.
        QVERIFY(now.target<Real>());
        QVERIFY(*now.target<Real>() == &CreateWordApplication);
    }

    // Runs ask for the factory on the threads they run on while a test on another
    // thread puts one in place and takes it back: every reader gets one of the two.
    void factoryReadOnOtherThreadsWhileReplaced()
    {
        const auto named = [](const QString& name) -> WordFactory {
            return [name]() -> std::unique_ptr<WordApplication> { throw AppError(name); };
        };
        // Stays in place until the readers have ended, so that between two inner overrides they
        // find this one and never the real factory.
        const WordFactoryOverride outer(named(QStringLiteral("outer")));
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i) {
            // The readers use this function's locals by reference, so they must be joined before
            // it returns. For the same reason nothing between here and the join may leave early,
            // and mismatches are counted instead of checked on the spot.
            readers.emplace_back([&] {
                while (!stop) {
                    const QString seen = ErrorOf([] { CurrentWordFactory()(); });
                    if (seen != QLatin1String("outer") && seen != QLatin1String("inner"))
                        ++wrong;
                    ++reads;
                }
            });
        }
        // Puts the inner factory in place and takes it back on each turn. At least 20000 turns are
        // made, and more if the four readers together have fewer than 1000 reads by then, so a
        // slow start of the threads cannot leave the swaps unobserved.
        for (int i = 0; i < 20000 || reads < 1000; ++i) {
            const WordFactoryOverride inner(named(QStringLiteral("inner")));
        }
        stop = true;
        for (std::thread& t : readers)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }

private:
    // One environment for all the tests of the class. Saves that are meant to succeed go to its
    // temporary folder; the `/t/` paths are saved to only in calls that are expected to fail.
    TestEnvironment mEnv;
};

}  // namespace vennamor

// The clipboard needs a GUI application, so the main function without one would not do here.
QTEST_MAIN(vennamor::TestWordApplication)
#include "test_wordapplication.moc"
