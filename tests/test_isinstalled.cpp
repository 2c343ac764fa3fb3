// The start-up check for a word processor, over the double.
#include "common/AppTitle.h"
#include "common/ProgramEnd.h"
#include "common/TestSeams.h"
#include "labels/IsInstalled.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QtTest>

namespace vennamor {

// Runs CheckWordInstalled over a recording double and pins the wording of its advice. Each row of
// check sets how the double fails, if at all. The check then runs with the program's end replaced
// by a counter, and the recorded dialogs, creations and calls are compared afterwards. QtTest
// calls init and cleanup around each test function and each row, so a fresh title override is in
// place whenever a caption is compared.
class TestIsInstalled : public QObject {
    Q_OBJECT

private slots:
    void init() { mTitle = std::make_unique<ApplicationTitleOverride>(); }
    void cleanup() { mTitle.reset(); }

    void adviceText()
    {
        const QString advice = QString::fromUtf8(kWordAdvice);
        // Joined by two CR LF pairs, the paragraphs have one blank line between them and nothing
        // after the last, so a trailing line break in the constant fails the comparison.
        const QStringList paragraphs = {
            QStringLiteral("Error 842001. A normal instance of Word could not be created."),
            QStringLiteral("1. Please make sure Word is installed on this computer."),
            QStringLiteral("2. Please open Word normally and make sure a blank document opens immediately "
                           "without any interrupting window (such as an Word file recovery window)."),
            QStringLiteral("3. Please make sure that when you double-click on a DOC or DOCX file that Word "
                           "opens normally without any interrupting messages."),
            QStringLiteral("4. All versions of Word are supported by this software except for the rare Word "
                           "Starter and Student editions."),
        };
        QCOMPARE(advice, paragraphs.join(QStringLiteral("\r\n\r\n")));
    }

    void check_data()
    {
        QTest::addColumn<QString>("failCreation");
        QTest::addColumn<QString>("failQuit");
        QTest::addColumn<bool>("advised");
        QTest::newRow("startable") << QString() << QString() << false;
        // A word processor that started but would not quit still counts as installed: no advice,
        // no end.
        QTest::newRow("quit fails, ignored") << QString() << QStringLiteral("office stuck") << false;
        QTest::newRow("not startable")
            << QStringLiteral("The office program was not found: /nonexistent") << QString() << true;
    }

    void check()
    {
        QFETCH(QString, failCreation);
        QFETCH(QString, failQuit);
        QFETCH(bool, advised);

        TestEnvironment env;
        FakeDialogs dialogs;
        FakeWordFactory word;
        word.failCreation = failCreation;
        // The quit failure is entered only when the row names one. Otherwise the backend would
        // have an entry with an empty text.
        word.setup = [&](FakeWordBackend::Control& c) {
            if (!failQuit.isEmpty())
                c.failWith[QStringLiteral("quit")] = failQuit;
        };
        int ends = 0;
        {
            // The override lives for this block alone, and the locals it captures outlive it.
            const ProgramEndOverride end([&] {
                ++ends;
                // Nothing may be shown after the advice: the program ends here.
                QCOMPARE(dialogs.shown.size(), 1);
            });
            CheckWordInstalled();
        }

        // A failed creation counts as an attempt too: the advised row has one creation and no
        // backend, so this also shows that nothing was tried twice.
        QCOMPARE(word.creations, 1);
        if (advised) {
            QCOMPARE(ends, 1);
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].kind, FakeDialogs::Kind::Information);
            QCOMPARE(dialogs.shown[0].caption, QStringLiteral("Vennamor"));
            QCOMPARE(dialogs.shown[0].text, QString::fromUtf8(kWordAdvice));
            QVERIFY(word.backends.empty());
        } else {
            QCOMPARE(ends, 0);
            QVERIFY(dialogs.shown.isEmpty());
            QCOMPARE(word.backends.size(), size_t(1));
            // One start and one quit; the office object is gone afterwards.
            QCOMPARE(word.backends[0]->calls, QStringList({QStringLiteral("quit()")}));
            QVERIFY(word.backends[0]->destroyed);
        }
    }

private:
    std::unique_ptr<ApplicationTitleOverride> mTitle;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestIsInstalled)
#include "test_isinstalled.moc"
