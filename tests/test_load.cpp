// Many runs in a row in one process with the real office: "Start Creating Template",
// the page shown, "< Back", two hundred times. Memory stays flat, no office stays
// behind, and the temporary folder holds only what a run is expected to leave.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "labels/OfficePool.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "widgets/PictureBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

namespace vennamor {

namespace {

// The resident memory of this process, in KiB.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

class TestLoad : public QObject {
    Q_OBJECT

private slots:
    void twoHundredRunsInARow()
    {
        constexpr int kRuns = 200;
        constexpr int kSettledAfter = 10;  // caches, fonts and the preview are made by then
        constexpr qint64 kAllowedGrowthKiB = 8 * 1024;

        TestEnvironment env;
        FakeDialogs dialogs;
        MainWindow form;
        form.show();
        const QString values[5] = {"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"};
        QLineEdit* boxes[] = {form.nameBox(), form.addressBox(), form.cityBox(), form.stateBox(),
                              form.zipBox()};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(values[i]);

        qint64 settled = -1;
        for (int run = 1; run <= kRuns; ++run) {
            const QString where = QStringLiteral("run %1").arg(run);
            form.startSheet();
            QVERIFY2(dialogs.texts().isEmpty(), qPrintable(where + ": " + dialogs.texts().join(" | ")));
            PreviewWindow* preview = PreviewWindowOf();
            QVERIFY2(preview && preview->isVisible(), qPrintable(where));
            QTRY_VERIFY2(!preview->firstActivate(), qPrintable(where));
            QCOMPARE(preview->fullSizePage()->picture().size(), QSize(680, 880));
            // During the preview only the document is there.
            const QString document = preview->wordFile();
            QCOMPARE(FilesIn(env.tempFolder()), QStringList({QFileInfo(document).fileName()}));
            if (run == 1) {
                const QString text = AntiwordText(document);
                QCOMPARE(text.count(QStringLiteral("Fenwick, VT 05401")), 30);
            }
            // The run's own offices have ended; only the spares for the next run are up.
            QVERIFY2(OfficeCountBecomes(env.root(), SpareOfficeCount()),
                     qPrintable(where + ": an office is still running"));

            preview->goBack();
            QVERIFY2(form.isVisible(), qPrintable(where));
            QVERIFY2(FilesIn(env.tempFolder()).isEmpty(),
                     qPrintable(where + ": left " + FilesIn(env.tempFolder()).join(" ")));
            if (run == kSettledAfter)
                settled = ResidentKiB();
        }
        const qint64 last = ResidentKiB();
        qInfo("resident memory after run %d: %lld KiB, after run %d: %lld KiB (%+lld KiB)", kSettledAfter,
              settled, kRuns, last, last - settled);
        // The program's end ends the spares too.
        if (OfficePool* pool = ProgramOfficePool())
            pool->shutdown();
        QVERIFY(OfficeCountBecomes(env.root(), 0));

#ifdef __SANITIZE_ADDRESS__
        QSKIP("Built with AddressSanitizer, whose quarantine of freed memory and shadow memory "
              "grow the resident size with every run: the memory bound is not checked");
#endif
#ifdef __SANITIZE_THREAD__
        QSKIP("Built with ThreadSanitizer, whose shadow memory and the state it keeps for every "
              "thread that has ended grow the resident size with every run: the memory bound is "
              "not checked");
#endif
        QVERIFY(settled > 0);
        QVERIFY2(last - settled <= kAllowedGrowthKiB,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB over %2 runs")
                                .arg(last - settled)
                                .arg(kRuns - kSettledAfter)));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestLoad)
#include "test_load.moc"
