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

#include <algorithm>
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

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 256;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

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
    // can guess or watch for: planted once the document is saved, as the run's office
    // closes what it filled. One run, one office, no box, the page handed over, and
    // what the link names never made.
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
        // The office's calls: open, three replace-alls, the fitting, the render, the
        // save, then the close.
        HookedBackend::Hooks hooks;
        hooks.before = [&](int call) {
            if (call == 7)
                linked = QFile::link(target, planted);
        };
        const WordFactoryOverride offices([&] {
            ++started;
            // Offices of the test's own, each ended before the next step.
            return std::make_unique<WordApplication>(
                std::make_unique<HookedBackend>(CreateWordBackend(), hooks));
        });
        ValuesHost host({"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"});
        SheetEngine engine;

        engine.run(host, {QStringLiteral("Test.Run"), kPath});

        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(started, 1);
        QVERIFY(linked);
        QCOMPARE(host.document, document);
        QVERIFY(host.held.holdsAt());
        QVERIFY2(InkPixels(host.picture) > 2000, "the page is blank");
        QVERIFY(!QFileInfo::exists(target));
    }

    void pageOfTheRunIsThePageOfItsDocument_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<qreal>("screenRatio");
        const QStringList fit{"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"};
        const QStringList tooLong{"Dr. Alexandra Montgomery-Fitzgerald",
                                  "12345 North Martin Luther King Jr Boulevard, Apt 12B", "Fenwick", "VT",
                                  "05401"};
        QTest::newRow("values that fit") << fit << qreal(1.0);
        QTest::newRow("values set smaller") << tooLong << qreal(1.0);
        QTest::newRow("values that fit, a screen at 200 %") << fit << qreal(2.0);
        QTest::newRow("values set smaller, a screen at 200 %") << tooLong << qreal(2.0);
    }

    // The run renders its page in the office that filled the document, before it is
    // saved: that page is the page of the saved sheet opened again, pixel for pixel
    // at 80 pixels per inch, the lines the fitting set smaller too. The snapshot file
    // is the page at 80 pixels per inch, also when the render was made sharper for
    // the screen.
    void pageOfTheRunIsThePageOfItsDocument()
    {
        QFETCH(QStringList, values);
        QFETCH(qreal, screenRatio);
        TestEnvironment env;
        FakeDialogs dialogs;
        const auto offices = OwnOffices();
        // The run's snapshot file, read as the page is handed over (the run removes it).
        struct SnapshotHost : ValuesHost {
            using ValuesHost::ValuesHost;
            void handOver(Routine& routine, const std::function<QImage()>& page,
                          HeldDocument document) override
            {
                snapshot = QImage(SnapshotPath()).convertToFormat(QImage::Format_RGB32);
                ValuesHost::handOver(routine, page, std::move(document));
            }
            QImage snapshot;
        };
        SnapshotHost host(values);
        host.ratio = screenRatio;
        SheetEngine engine;
        engine.run(host, {QStringLiteral("Test.Run"), kPath});
        QCOMPARE(dialogs.texts(), QStringList());
        QVERIFY(!host.picture.isNull());
        QCOMPARE(host.picture.devicePixelRatio(), screenRatio);

        QImage again;
        QVERIFY(SavePageBitmap(host.document, kPath, screenRatio, &again));
        QCOMPARE(dialogs.texts(), QStringList());
        const QImage reopened = QImage(SnapshotPath()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(reopened.size(), QSize(680, 880));
        const QImage page = host.picture.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(host.snapshot.size(), QSize(680, 880));
        if (screenRatio == 1.0) {
            QVERIFY(page == reopened);
            QVERIFY(host.snapshot == reopened);
        } else {
            // The sprig's picture is resampled from the saved file's copy of it, a shade
            // apart at this resolution; a line laid out otherwise would be far apart.
            QVERIFY(LargestDifference(page, again) < 96);
            // Scaled down from the sharp render: the same page but for the glyphs' edges.
            QVERIFY(std::abs(InkPixels(host.snapshot) - InkPixels(reopened)) < InkPixels(reopened) / 5);
        }
        QVERIFY2(InkPixels(page) > 2000, "the page is blank");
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
