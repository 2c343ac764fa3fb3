// The page snapshot: the picture retries, and the whole way from a document
// through the real office to the bitmap file.
#include "common/FileHelpers.h"
#include "common/HeldDocument.h"
#include "common/RandomSource.h"
#include "common/Routine.h"
#include "common/RunFiles.h"
#include "common/TempFolder.h"
#include "common/TestSeams.h"
#include "labels/GenerationLines.h"
#include "labels/LabelSheet.h"
#include "labels/OfficeModule.h"
#include "labels/Snapshot.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/HookedBackend.h"
#include "support/TestEnvironment.h"
#include "support/ValuesHost.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtTest>

#include <cstdlib>

namespace vennamor {

namespace {

// Gives no picture until `failures` requests have failed.
class CountingSource : public PictureSource {
public:
    explicit CountingSource(int failures) : mFailures(failures) {}
    QImage picture(qint32) override
    {
        ++requests;
        if (requests <= mFailures)
            throw std::runtime_error("not yet");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    int requests = 0;

private:
    int mFailures;
};

QByteArray Sha(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The snapshot reports under the path its caller gives.
const QString kPath = QStringLiteral("Test.Snapshot");

QString Line(int line)
{
    return kPath + QLatin1Char(':') + QString::number(line);
}

// Draws nothing but ones: the run's document is always "tavrik11111111.doc".
class OnesRandom : public RandomSource {
public:
    void Randomize() override {}
    double Rnd() override { return 0.0; }
};

// The run's side of the main window: five values, the page and the document kept.

}  // namespace

class TestSnapshot : public QObject {
    Q_OBJECT

private slots:
    void pictureAttempts_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<bool>("gotPicture");
        QTest::newRow("at once") << 0 << 1 << true;
        QTest::newRow("after 999 failures") << 999 << 1000 << true;
        QTest::newRow("never") << 1000000 << 1000 << false;
    }
    void pictureAttempts()
    {
        QFETCH(int, failures);
        QFETCH(int, expectedRequests);
        QFETCH(bool, gotPicture);
        CountingSource source(failures);
        const QImage picture = TakePagePicture(0, source);
        QCOMPARE(source.requests, expectedRequests);
        QCOMPARE(!picture.isNull(), gotPicture);
    }

    void pageOfADocument_data()
    {
        QTest::addColumn<qreal>("screenRatio");
        QTest::newRow("a screen of one pixel to a pixel") << qreal(1.0);
        QTest::newRow("a screen at 200 %") << qreal(2.0);
        QTest::newRow("a screen at 150 %") << qreal(1.5);
    }

    // A finished document: the bitmap is the whole page at 80 pixels per inch, shows
    // the outlines, and the document stays unchanged. For a screen of a higher pixel
    // ratio the same page also comes rendered for it, at the bitmap's logical size.
    void pageOfADocument()
    {
        QFETCH(qreal, screenRatio);
        TestEnvironment env;
        FakeDialogs dialogs;
        const QString doc = TempFilePath(QStringLiteral("sheet.doc"));
        QVERIFY(QFile::copy(SourceDir() + QStringLiteral("/resources/template/labels.dot"), doc));
        const QByteArray before = Sha(doc);

        QFile stale(SnapshotPath());  // an older snapshot is replaced
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        stale.close();
        RecordMadeFile(SnapshotPath());  // made by an earlier run

        QImage sharp;
        QVERIFY(SavePageBitmap(doc, kPath, screenRatio, &sharp));
        QCOMPARE(dialogs.texts(), QStringList());

        QImageReader reader(SnapshotPath());
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage page = reader.read();
        QCOMPARE(page.size(), QSize(680, 880));
        QVERIFY2(InkPixels(page) > 2000, "the page is blank");
        QCOMPARE(Sha(doc), before);
        if (screenRatio == 1.0) {
            QVERIFY(sharp.isNull());
        } else {
            QCOMPARE(sharp.size(), QSize(qRound(680 * screenRatio), qRound(880 * screenRatio)));
            QCOMPARE(sharp.devicePixelRatio(), screenRatio);
            // The same page: scaled down to the bitmap's size it is the bitmap, but for
            // the edges of the glyphs.
            const QImage down = sharp.scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY(std::abs(InkPixels(down) - InkPixels(page)) < InkPixels(page) / 5);
        }
    }

    // The page for the screen is only a sharper look of the same page: when its
    // render fails, the snapshot is made as ever, nothing is reported, and the
    // preview gets no screen page (it shows the bitmap).
    void screenRenderFails()
    {
        TestEnvironment env;
        FakeDialogs dialogs;
        HookedFactory offices;
        offices.make = [](int) { return std::make_unique<FakeWordBackend>(); };
        // The office's calls: open, the bitmap's render, the screen's render, ...
        offices.before = [](int, int call) {
            if (call == 2)
                throw std::runtime_error("the office is out of memory");
        };
        const QString doc = TempFilePath(QStringLiteral("sheet.doc"));
        QVERIFY(QFile::copy(SourceDir() + QStringLiteral("/resources/template/labels.dot"), doc));

        QImage sharp(4, 4, QImage::Format_RGB32);  // nothing of it is left
        QVERIFY(SavePageBitmap(doc, kPath, 2.0, &sharp));
        QCOMPARE(dialogs.texts(), QStringList());
        QVERIFY(sharp.isNull());
        QCOMPARE(QImage(SnapshotPath()).size(), QSize(680, 880));
    }

    void plantedLockOfTheDocument_data()
    {
        QTest::addColumn<QString>("leadsTo");  // what the planted link names
        QTest::newRow("a link to a missing file") << "missing";
        QTest::newRow("a link to another user's lock") << "lock";
        QTest::newRow("a link to a file of the user's") << "file";
    }

    // Another user can plant the office's lock file of the document, a link, in a
    // shared temporary folder: a snapshot that opens the document only to read it
    // makes no lock file, so the link changes nothing and is left as it is, and
    // what it names is neither made nor written.
    void plantedLockOfTheDocument()
    {
        QFETCH(QString, leadsTo);
        TestEnvironment env;
        FakeDialogs dialogs;
        const QString doc = TempFilePath(QStringLiteral("sheet.doc"));
        QVERIFY(QFile::copy(SourceDir() + QStringLiteral("/resources/template/labels.dot"), doc));
        const QString planted = TempFilePath(QStringLiteral(".~lock.sheet.doc#"));
        const QString target = env.root() + QStringLiteral("/elsewhere");
        const QByteArray held =
            leadsTo == QLatin1String("lock")
                ? QByteArrayLiteral(",mallory,otherhost,19.12.2026 06:00,file:///home/mallory;\n")
                : QByteArrayLiteral("the user's notes\n");
        if (leadsTo != QLatin1String("missing"))
            WriteBytes(target, held);
        QVERIFY(QFile::link(target, planted));

        QVERIFY(SavePageBitmap(doc, kPath));

        QCOMPARE(dialogs.texts(), QStringList());
        QVERIFY2(InkPixels(QImage(SnapshotPath())) > 2000, "the page is blank");
        QCOMPARE(QFileInfo(planted).symLinkTarget(), target);
        if (leadsTo == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(ReadBytes(target), held);
    }

    // The same link planted for the document of a whole run, whose name another user
    // can guess or watch for: planted once the document is made, as the snapshot's
    // office starts (the run's office, which saved the document, removes what is at
    // that name when it ends). One run, no box, the page handed over, and what the
    // link names never made.
    void plantedLockOfTheRunsDocument()
    {
        TestEnvironment env;
        FakeDialogs dialogs;
        OnesRandom ones;
        const RandomOverride random(ones);
        const QString document = TempFilePath(QStringLiteral("tavrik11111111.doc"));
        const QString planted = TempFilePath(QStringLiteral(".~lock.tavrik11111111.doc#"));
        const QString target = env.root() + QStringLiteral("/elsewhere");
        int started = 0;
        bool linked = false;
        const WordFactoryOverride offices([&] {
            if (++started == 2)
                linked = QFile::link(target, planted);
            // Offices of the test's own, each ended before the next step.
            return std::make_unique<WordApplication>(CreateWordBackend());
        });
        ValuesHost host({"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"});
        SheetEngine engine;

        engine.run(host, {QStringLiteral("Test.Run"), kPath});

        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(started, 2);
        QVERIFY(linked);
        QCOMPARE(host.document, document);
        QVERIFY(host.held.holdsAt());
        QVERIFY2(InkPixels(host.picture) > 2000, "the page is blank");
        QVERIFY(!QFileInfo::exists(target));
    }

    // A document that is not there: the office starts and is told to quit, the
    // failed open is the one report (copying, saving and closing only follow from
    // it), and no picture is written: a picture on the clipboard never stands in for
    // the page.
    void missingDocument()
    {
        TestEnvironment env;
        FakeDialogs dialogs;
        QImage earlier(10, 10, QImage::Format_RGB32);
        earlier.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(earlier);

        QVERIFY(!SavePageBitmap(TempFilePath(QStringLiteral("gone.doc")), kPath));

        using namespace SnapshotLines;
        QCOMPARE(dialogs.reportedLines(), QStringList({Line(kOpen)}));
        QVERIFY(!QFile::exists(SnapshotPath()));
    }
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestSnapshot)
#include "test_snapshot.moc"
