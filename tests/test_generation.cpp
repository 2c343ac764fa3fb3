// "Start Creating Template" with a word-processor double: every step, both failure
// paths, the temporary files, and the hand-over to the preview.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "app/TestSeams.h"
#include "common/HeldDocument.h"
#include "common/RandomSource.h"
#include "common/RunFiles.h"
#include "common/TestSeams.h"
#include "labels/LabelSheet.h"
#include "labels/Snapshot.h"
#include "labels/TemplateResource.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/GenerationFixture.h"
#include "support/TestEnvironment.h"
#include "widgets/PictureBox.h"

#include <QClipboard>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace vennamor {

namespace {

// Gives the fractions of a fixed list, over and over; reseeding changes nothing.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(QList<double> draws) : mDraws(std::move(draws)) {}
    void Randomize() override { ++reseeds; }
    double Rnd() override { return mDraws[mNext++ % mDraws.size()]; }
    int reseeds = 0;

private:
    QList<double> mDraws;
    int mNext = 0;
    // In place for the object's lifetime.
    RandomOverride mInPlace{*this};
};

}  // namespace

class TestGeneration : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void init()
    {
        setUp();
        word = std::make_unique<FakeWordFactory>();
        word->setup = [](FakeWordBackend::Control& c) { c.openText = PlaceholderSheet(); };
    }
    void cleanup()
    {
        word.reset();
        tearDown();
    }

    // The whole run: three passes in order with the lines read from the boxes, the
    // page rendered by the same office from the filled document before it is saved
    // under a fresh name, the page handed to the preview, and only the document left
    // behind.
    void wholeRun()
    {
        fill();
        form->startSheet();

        QCOMPARE(dialogs->texts(), QStringList());
        QCOMPARE(word->creations, 1);
        const auto& run = *word->backends[0];
        const QString templ = env->tempFolder() + "/template.dot";
        QCOMPARE(run.names(), QStringList({"open", "replaceAll", "replaceAll", "replaceAll", "fitLabelLines",
                                           "renderFirstPage", "saveAs", "close", "quit"}));
        QCOMPARE(run.calls[0], QStringLiteral("open(\"%1\", readOnly=true)").arg(templ));
        QCOMPARE(
            run.calls[1],
            QStringLiteral(
                "replaceAll(1, \"Company Name\", \"Ada Quill\", matchCase=false, matchWholeWord=false)"));
        QCOMPARE(run.calls[2],
                 QStringLiteral(
                     "replaceAll(1, \"Address\", \"9 Lantern Row\", matchCase=false, matchWholeWord=false)"));
        QCOMPARE(run.calls[3], QStringLiteral("replaceAll(1, \"City State Zip Code\", \"Fenwick, VT 05401\", "
                                              "matchCase=false, matchWholeWord=false)"));
        QVERIFY(run.destroyed);

        const QRegularExpression saved(QStringLiteral("^saveAs\\(1, \"(.*/(tavrik[1-9]{8}\\.doc))\"\\)$"));
        QCOMPARE(run.calls[4], QStringLiteral("fitLabelLines(1)"));
        QCOMPARE(run.calls[5], QStringLiteral("renderFirstPage(1)"));
        const auto m = saved.match(run.calls[6]);
        QVERIFY2(m.hasMatch(), qPrintable(run.calls[6]));
        const QString document = m.captured(1);
        QCOMPARE(document, env->tempFolder() + "/" + m.captured(2));

        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!form->isVisible());
        QCOMPARE(preview->wordFile(), document);
        QTRY_COMPARE(preview->fullSizePage()->picture().size(), QSize(680, 880));
        QCOMPARE(preview->pageView().zoom(), 1.0f);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList({m.captured(2)}));
        QVERIFY(!form->busy());
        QCOMPARE(form->mousePointer(), MousePointer::Default);

        QFile doc(document);
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(doc.readAll());
        QCOMPARE(text.count(QStringLiteral("Ada Quill\n9 Lantern Row\nFenwick, VT 05401\n")), 30);
    }

    // Empty boxes give empty lines; the third line keeps its comma and blanks.
    void emptyValues()
    {
        fill({"", "", "", "", ""});
        form->startSheet();
        const auto& run = *word->backends[0];
        QCOMPARE(
            run.calls[3],
            QStringLiteral(
                "replaceAll(1, \"City State Zip Code\", \",  \", matchCase=false, matchWholeWord=false)"));
        QCOMPARE(dialogs->texts(), QStringList());
    }

    // The template copy is written from the resource; a copy left by an earlier run
    // is removed first and never used; either way it is gone after the run.
    void templateCopy()
    {
        const QString templ = env->tempFolder() + "/template.dot";
        QByteArray openedBytes;
        QFile planted(templ);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
        planted.close();
        RecordMadeFile(templ);  // as the earlier run did
        // Look at the copy while the office has it open.
        word->setup = [&](FakeWordBackend::Control&) {
            QFile f(templ);
            if (f.open(QIODevice::ReadOnly))
                openedBytes = f.readAll();
        };
        form->startSheet();
        QCOMPARE(openedBytes, ReadTemplateResource());
        QVERIFY(!QFile::exists(templ));

        // Back, and a run without a planted file writes the resource's bytes.
        PreviewWindowOf()->goBack();
        form->startSheet();
        QCOMPARE(openedBytes, ReadTemplateResource());
        QVERIFY(!QFile::exists(templ));
    }

    // No word processor: the error report for line 110, then the advice; the main
    // window stays, nothing is left behind.
    void noWordProcessor()
    {
        word->failCreation = QStringLiteral("soffice was not found");
        form->startSheet();
        QCOMPARE(dialogs->reportedLines(), QStringList({RunLine(Run::kStartWord)}));
        QVERIFY(dialogs->shown[0].text.startsWith("soffice was not found\r\n"));
        QCOMPARE(dialogs->shown.size(), 2);
        QCOMPARE(dialogs->shown[1].kind, FakeDialogs::Kind::Information);
        QCOMPARE(dialogs->shown[1].caption, QStringLiteral("Vennamor"));
        QCOMPARE(dialogs->shown[1].text, QStringLiteral("No MS Word installed."));
        QCOMPARE(word->creations, 1);
        QVERIFY(form->isVisible());
        QVERIFY(!PreviewWindowOf() || !PreviewWindowOf()->isVisible());
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
        QVERIFY(!form->busy());
        QCOMPARE(form->mousePointer(), MousePointer::Default);
    }

    // The office gives no document: the template message, the office dropped (its
    // process ends with it), nothing left behind.
    void templateNotOpened()
    {
        word->setup = [](FakeWordBackend::Control& c) { c.giveNone.insert("open"); };
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList({TemplateErrorText()}));
        QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Vennamor"));
        QCOMPARE(word->creations, 1);
        QCOMPARE(word->backends[0]->names().first(), QStringLiteral("open"));
        QVERIFY(!word->backends[0]->names().contains("replaceAll"));
        QVERIFY(word->backends[0]->destroyed);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
        QVERIFY(form->isVisible());
        QVERIFY(!form->busy());
    }

    // A temporary folder that does not exist: the copy cannot be written (108), and
    // that one box, naming the folder and why, ends the run before any office starts.
    void templateCopyNotWritten()
    {
        word->setup = nullptr;  // the double opens the real file, like an office
        env->setEnv("TEMP", QFile::encodeName(env->root() + "/no-such-folder"));
        form->startSheet();
        QCOMPARE(Reports(*dialogs),
                 QStringList({RunReport(Run::kCopyTemplate, "Cannot create " + env->root() +
                                                                "/no-such-folder/template.dot: No such file "
                                                                "or directory")}));
        QCOMPARE(word->creations, 0);
        QVERIFY(!form->busy());
        QVERIFY(!QFileInfo::exists(env->root() + "/no-such-folder"));
    }

    void saveFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("report");  // %1 stands for the document's path
        QTest::newRow("the save fails") << "fails"
                                        << "Disk full";
        QTest::newRow("a save called done writes nothing") << "writes nothing"
                                                           << "The word processor wrote nothing to %1";
    }

    // A run whose document is not written reports it and still ends its office and
    // removes its files, the empty file at the document's name too; then it ends: no
    // page is made of the document and no preview shows it, so there is none to save.
    void saveFails()
    {
        QFETCH(QString, how);
        QFETCH(QString, report);
        word->setup = [how](FakeWordBackend::Control& c) {
            c.openText = PlaceholderSheet();
            if (how == "fails")
                c.failWith.insert("saveAs", "Disk full");
            else
                c.giveNone.insert("saveAs");
        };
        fill();
        form->startSheet();
        QCOMPARE(dialogs->reportedLines(), QStringList({RunLine(Run::kSaveAs)}));
        const auto& run = *word->backends[0];
        QCOMPARE(run.names().mid(5), QStringList({"renderFirstPage", "saveAs", "close", "quit"}));
        const QString document = run.calls[6].section('"', 1, 1);
        QVERIFY(document.contains(QRegularExpression("/tavrik[1-9]{8}\\.doc$")));
        QCOMPARE(dialogs->shown[0].text.section(QLatin1Char('\r'), 0, 0), report.replace("%1", document));
        QVERIFY(run.destroyed);
        QCOMPARE(word->creations, 1);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
        QVERIFY(!HasOpenDescriptorOf(document));
        finishFaultyRun(false);

        // The next press makes the sheet.
        dialogs->clear();
        word->setup = [](FakeWordBackend::Control& c) { c.openText = PlaceholderSheet(); };
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
        PreviewWindowOf()->goBack();
    }

    // The office's failure to fit the lines is the run's: reported under its line with
    // the office's words, and the run goes on with the sheet as replaced.
    void fittingFails()
    {
        word->setup = [](FakeWordBackend::Control& c) {
            c.openText = PlaceholderSheet();
            c.failWith.insert("fitLabelLines", "The office failed in fitLabelLines: General Error");
        };
        fill();
        form->startSheet();
        QCOMPARE(
            Reports(*dialogs),
            QStringList({RunReport(Run::kFitLines, "The office failed in fitLabelLines: General Error")}));
        QCOMPARE(word->backends[0]->names().mid(4),
                 QStringList({"fitLabelLines", "renderFirstPage", "saveAs", "close", "quit"}));
        QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
        PreviewWindowOf()->goBack();
    }

    // Lines that lose words even at the smallest size are said once, naming them, after
    // the office is done and before the preview shows the sheet, which is still made.
    void cutLinesAreSaidBeforeThePreview_data()
    {
        QTest::addColumn<QList<int>>("cut");
        QTest::addColumn<QString>("notice");  // empty: none
        const QString says = "Some words do not fit on the labels, even in the smallest print, and are left "
                             "off the sheet: %1. Shorten %2 before you print.";
        QTest::newRow("every word fits") << QList<int>{} << "";
        QTest::newRow("the city line")
            << QList<int>{2} << says.arg("the City, State and Zip Code line", "it");
        QTest::newRow("the name line") << QList<int>{0} << says.arg("the Name line", "it");
        QTest::newRow("two lines") << QList<int>{1, 2}
                                   << says.arg("the Address line and the City, State and Zip Code line",
                                               "them");
        QTest::newRow("all three")
            << QList<int>{0, 1, 2}
            << says.arg("the Name line, the Address line and the City, State and Zip Code line", "them");
    }
    void cutLinesAreSaidBeforeThePreview()
    {
        QFETCH(QList<int>, cut);
        QFETCH(QString, notice);
        word->setup = [cut](FakeWordBackend::Control& c) {
            c.openText = PlaceholderSheet();
            c.cutLines = cut;
        };
        bool previewShown = true;
        int officesLeft = -1;
        dialogs->onShow = [&](const FakeDialogs::Shown&) {
            previewShown = PreviewWindowOf() && PreviewWindowOf()->isVisible();
            officesLeft = int(std::count_if(word->backends.begin(), word->backends.end(),
                                            [](const auto& c) { return !c->destroyed; }));
        };
        fill();
        form->startSheet();
        dialogs->onShow = nullptr;
        QCOMPARE(dialogs->texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        if (!notice.isEmpty()) {
            QCOMPARE(dialogs->shown[0].kind, FakeDialogs::Kind::Information);
            QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Vennamor"));
            QVERIFY(!previewShown);
            QCOMPARE(officesLeft, 0);
        }
        QVERIFY(PreviewWindowOf() && PreviewWindowOf()->isVisible());
        PreviewWindowOf()->goBack();
    }

    // A name that is taken is never reused or overwritten: a whole new one is drawn.
    void takenNameIsDrawnAgain()
    {
        // 0.0 gives digit 1, 0.5 gives 5.
        ScriptedRandom random(
            {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
        const QString taken = env->tempFolder() + "/tavrik11111111.doc";
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        // Held, as the document a live copy of the program shows is: not a leftover.
        HeldDocument held(taken);
        QCOMPARE(held.hold(), WhyNot());

        form->startSheet();
        QCOMPARE(PreviewWindowOf()->wordFile(), env->tempFolder() + "/tavrik55555555.doc");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
        QCOMPARE(random.reseeds, 16);
    }

    // A link planted under the first name is not followed: it counts as taken.
    void linkAtNameIsNotFollowed()
    {
        ScriptedRandom random(
            {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
        const QString target = env->root() + "/elsewhere.doc";
        QVERIFY(QFile::link(target, env->tempFolder() + "/tavrik11111111.doc"));
        form->startSheet();
        QCOMPARE(PreviewWindowOf()->wordFile(), env->tempFolder() + "/tavrik55555555.doc");
        QVERIFY(!QFileInfo::exists(target));
    }

    // With the real generator, names are eight digits 1 to 9 and differ run to run.
    void namesFromTheTimer()
    {
        QSet<QString> names;
        for (int i = 0; i < 5; ++i) {
            form->startSheet();
            QVERIFY(PreviewWindowOf()->wordFile().contains(QRegularExpression("/tavrik[1-9]{8}\\.doc$")));
            names.insert(PreviewWindowOf()->wordFile());
            PreviewWindowOf()->goBack();
        }
        QCOMPARE(names.size(), 5);
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
    }

    // A press while a run is under way does nothing.
    void pressWhileBusy()
    {
        MainWindowSeam::SetBusy(*form, true);
        form->startSheet();
        QCOMPARE(word->creations, 0);
        QVERIFY(form->busy());
        QCOMPARE(FilesIn(env->tempFolder()), QStringList());
    }

    // No page picture from the office: the failed copy is the one report, the
    // hand-over still takes place, and the preview shows a blank page, not the page
    // of the run before (other labels) nor anything that was on the clipboard.
    void noPagePicture()
    {
        form->startSheet();
        const QString firstDocument = PreviewWindowOf()->wordFile();
        QTRY_VERIFY(!PreviewWindowOf()->firstActivate());
        QVERIFY(!PreviewWindowOf()->fullSizePage()->picture().isNull());
        PreviewWindowOf()->goBack();
        dialogs->clear();
        word->setup = [](FakeWordBackend::Control& c) {
            c.openText = PlaceholderSheet();
            c.giveNone.insert("renderFirstPage");
        };
        QImage other(680, 880, QImage::Format_RGB32);
        other.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(other);
        form->startSheet();
        // What was handed over, as the preview's set-up keeps it.
        QTRY_VERIFY(!PreviewWindowOf()->firstActivate());
        const QImage shown =
            PreviewWindowOf()->fullSizePage()->picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(Reports(*dialogs),
                 QStringList({SnapshotReport(Snap::kCopyAsPicture,
                                             "The word processor gave no picture of the page")}));
        QVERIFY(PreviewWindowOf()->isVisible());
        QVERIFY(PreviewWindowOf()->wordFile().contains("tavrik"));
        QVERIFY(PreviewWindowOf()->wordFile() != firstDocument);
        QCOMPARE(shown.size(), QSize(680, 880));
        QVERIFY(shown.pixel(0, 0) == qRgb(255, 255, 255) && shown.pixel(340, 440) == qRgb(255, 255, 255));
    }

private:
    std::unique_ptr<FakeWordFactory> word;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestGeneration)
#include "test_generation.moc"
