// The clipboard belongs to the whole display: with the real office on a virtual X
// display of the test's own, another program owns the clipboard (silent, refusing,
// serving a picture of its own, or holding the user's text), and a run makes its
// sheet and preview without ever asking it anything or taking the clipboard away.
#include "app/MainWindow.h"
#include "app/MainWindowGeneration.h"
#include "labels/OfficeModule.h"
#include "labels/TestSeams.h"
#include "labels/WordApplication.h"
#include "preview/PreviewWindow.h"
#include "support/Checks.h"
#include "support/FakeDialogs.h"
#include "support/GenerationFixture.h"
#include "support/OfficeProcesses.h"
#include "support/TestEnvironment.h"
#include "widgets/PictureBox.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace vennamor {

namespace {

const QString kOwner = QStringLiteral(VENNAMOR_CLIPBOARD_OWNER);
const QString kUserText = QStringLiteral("the user's copied line: 14 Ashgrove Lane");

// What the clipboard's text is now, as any other client of the display reads it;
// empty when there is none.
QString ClipboardText()
{
    QProcess read;
    read.start(kOwner, {QStringLiteral("read")});
    if (!read.waitForFinished(30000)) {
        read.kill();
        read.waitForFinished();
        return QStringLiteral("<the read did not end>");
    }
    return QString::fromUtf8(read.readAllStandardOutput());
}

}  // namespace

class TestClipboardOffice : public QObject, protected GenerationFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display of its own (the test runs under tests/support/own_display.sh)");
    }
    void init()
    {
        setUp();
        offices = std::make_unique<WordFactoryOverride>(
            [] { return std::make_unique<WordApplication>(CreateWordBackend()); });
    }
    void cleanup()
    {
        auto end = qScopeGuard([this] { tearDown(); });
        if (owner) {
            owner->kill();  // our own child, by its pid
            owner->waitForFinished();
            owner.reset();
        }
        form.reset();
        offices.reset();
        QVERIFY2(OfficeCountBecomes(env->root(), 0), "an office of ours is still running");
    }

    void anotherOwnersClipboard_data()
    {
        QTest::addColumn<QString>("mode");
        // A clipboard manager that takes the clipboard back whenever it changes and
        // then answers nothing (the run froze in the retries), refuses everything
        // (a blank preview and three boxes), or serves a picture of its own (shown
        // in place of the labels); and a program holding what the user copied.
        QTest::newRow("silent") << "silent";
        QTest::newRow("refusing") << "refuse";
        QTest::newRow("serving another picture") << "picture";
        QTest::newRow("holding the user's text") << "text";
    }

    // The run shows the labels with no box, the other owner is never asked anything
    // and keeps the clipboard, and the user's text is still there after the run and
    // after a whole use of the program has ended.
    void anotherOwnersClipboard()
    {
        QFETCH(QString, mode);
        // The other program's picture: a dark page, unlike any sheet of labels.
        QImage other(680, 880, QImage::Format_RGB32);
        other.fill(qRgb(20, 40, 60));
        const QString picture = env->root() + QStringLiteral("/other.png");
        QVERIFY(other.save(picture, "PNG"));

        owner = std::make_unique<QProcess>();
        QStringList args{mode};
        if (mode == "picture")
            args << picture;
        if (mode == "text")
            args << kUserText;
        owner->start(kOwner, args);
        QVERIFY2(owner->waitForStarted(), qPrintable(owner->errorString()));
        QVERIFY2(owner->waitForReadyRead(30000), "the clipboard owner did not get ready");
        QCOMPARE(owner->readLine().trimmed(), QByteArray("ready"));
        if (mode == "text")
            QCOMPARE(ClipboardText(), kUserText);

        fill();
        form->startSheet();
        QCOMPARE(dialogs->texts(), QStringList());
        PreviewWindow* preview = PreviewWindowOf();
        QVERIFY(preview && preview->isVisible());
        // What was handed over, as the preview's set-up keeps it.
        QTRY_VERIFY(!preview->firstActivate());
        const QImage page = preview->fullSizePage()->picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(page.size(), QSize(680, 880));
        const int ink = InkPixels(page);
        QVERIFY2(ink > 2000, "the preview shows a blank page");
        QVERIFY2(
            ink < page.width() * page.height() / 2,
            qPrintable(
                QStringLiteral("the preview is mostly dark (%1 pixels): not a sheet of labels").arg(ink)));

        if (mode == "text")
            QCOMPARE(ClipboardText(), kUserText);
        preview->goBack();
        if (mode == "text") {
            // A whole use of the program in a process of its own, to its exit.
            QProcess copy;
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(QStringLiteral(VENNAMOR_GENERATE_ONCE),
                       QStringList{env->root() + QStringLiteral("/saved.doc")} + kTypedValues);
            QVERIFY(copy.waitForFinished(300000));
            QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0,
                     copy.readAll().constData());
            QCOMPARE(ClipboardText(), kUserText);
        }

        // Never asked, never taken: the owner heard of nothing but the test's own
        // three reads of the text. Its lines were written as things happened, long
        // before; the wait only drains the pipe.
        owner->waitForReadyRead(500);
        QStringList events;
        while (owner->canReadLine())
            events << QString::fromUtf8(owner->readLine().trimmed());
        if (mode == "text")
            QCOMPARE(events.removeAll(QStringLiteral("request UTF8_STRING")), qsizetype(3));
        QCOMPARE(events, QStringList());
        QCOMPARE(owner->state(), QProcess::Running);
    }

private:
    std::unique_ptr<WordFactoryOverride> offices;
    std::unique_ptr<QProcess> owner;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestClipboardOffice)
#include "test_clipboard_office.moc"
