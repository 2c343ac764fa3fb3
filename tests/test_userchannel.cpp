// What the code below the windows has for the user goes through the user channel
// the application gives, and through nothing else: the label sheet's engine, the
// start-up check and the error reports, over the office double.
#include "common/AppTitle.h"
#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/TestSeams.h"
#include "common/UserChannel.h"
#include "labels/GenerationLines.h"
#include "labels/IsInstalled.h"
#include "labels/LabelSheet.h"
#include "support/FakeDialogs.h"
#include "support/FakeWordBackend.h"
#include "support/TestEnvironment.h"
#include "support/ValuesHost.h"

#include <QtTest>

#include <functional>

namespace vennamor {
// How a case sets up the office double, and what a case has said.
using Setup = std::function<void(FakeWordFactory&)>;
using Say = std::function<void()>;
}  // namespace vennamor

Q_DECLARE_METATYPE(vennamor::Setup)
Q_DECLARE_METATYPE(vennamor::Say)

namespace vennamor {

namespace {

// Writes down what it is given, one line each, and shows nothing.
class RecordingChannel : public UserChannel {
public:
    void report(const QString& procedurePath, int line, const QString& description) override
    {
        said << QStringLiteral("report %1:%2: %3").arg(procedurePath).arg(line).arg(description);
    }
    void message(const QString& text) override { said << QStringLiteral("message: ") + text; }
    void endProgram() override { said << QStringLiteral("end"); }

    QStringList said;
};

QString CutNotice()
{
    return QStringLiteral(
        "message: Some words do not fit on the labels, even in the smallest print, and are "
        "left off the sheet: the City, State and Zip Code line. Shorten it before you print.");
}

// What the log gets of the code below the windows while it lives.
class LogCapture {
public:
    LogCapture() : mPrevious(qInstallMessageHandler(&LogCapture::Take)) { Lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(mPrevious); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Take(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (QLatin1String(context.category) == QLatin1String("vennamor.common"))
            Lines() << text;
    }
    QtMessageHandler mPrevious;
};

}  // namespace

class TestUserChannel : public QObject {
    Q_OBJECT

private slots:
    void init() { mTitle = std::make_unique<ApplicationTitleOverride>(); }
    void cleanup() { mTitle.reset(); }

    // Each of the engine's ways to the user, with the program's boxes in place
    // beneath a channel of the test's own: the channel hears all of it, in order,
    // and no box opens behind its back.
    void engineTellsOnlyTheChannel_data()
    {
        QTest::addColumn<bool>("startUpCheck");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("said");
        const auto noOffice = [](FakeWordFactory& w) {
            w.failCreation = QStringLiteral("soffice was not found");
        };
        QTest::newRow("start-up, no office")
            << true << Setup(noOffice) << QStringList{"message: " + QString::fromUtf8(kWordAdvice), "end"};
        QTest::newRow("run, no office")
            << false << Setup(noOffice)
            << QStringList{QStringLiteral("report Test.Run:%1: soffice was not found")
                               .arg(GenerationLines::kStartWord),
                           "message: No MS Word installed."};
        QTest::newRow("run, template not opened")
            << false << Setup([](FakeWordFactory& w) {
                   w.setup = [](FakeWordBackend::Control& c) { c.giveNone.insert("open"); };
               })
            << QStringList{"message: Error creating template. Please email screenshot of this message to " +
                           SupportEmail()};
        QTest::newRow("run, words cut off") << false << Setup([](FakeWordFactory& w) {
            w.setup = [](FakeWordBackend::Control& c) { c.cutLines = {2}; };
        }) << QStringList{CutNotice()};
    }
    void engineTellsOnlyTheChannel()
    {
        QFETCH(bool, startUpCheck);
        QFETCH(Setup, setup);
        QFETCH(QStringList, said);

        TestEnvironment env;
        FakeDialogs dialogs;
        RecordingChannel channel;
        const UserChannelOverride inPlace(channel);
        FakeWordFactory word;
        word.setup = [](FakeWordBackend::Control&) {};
        setup(word);
        int ends = 0;
        const ProgramEndOverride end([&] { ++ends; });

        ValuesHost host({"Ada Quill", "9 Lantern Row", "Fenwick", "VT", "05401"});
        SheetEngine engine;
        if (startUpCheck)
            CheckWordInstalled();
        else
            engine.run(host, {QStringLiteral("Test.Run"), QStringLiteral("Test.Snapshot")});

        QCOMPARE(channel.said, said);
        QCOMPARE(dialogs.texts(), QStringList());
        QCOMPARE(ends, 0);  // the channel ends the program, or not
        QVERIFY(!engine.running());
    }

    // A program without windows gives no channel: what the user would read goes to
    // the log, word for word, and the end is the program's end.
    void withoutWindowsTheLogSays_data()
    {
        QTest::addColumn<Say>("say");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("ends");
        QTest::addColumn<int>("answered");
        QTest::newRow("report") << Say([] { ShowErrorReport("Test.Run", 124, "disk full"); })
                                << QStringList{ErrorReportText("Test.Run", 124, "disk full")} << 0 << 1;
        QTest::newRow("message") << Say([] { CurrentUserChannel().message("Done."); }) << QStringList{"Done."}
                                 << 0 << 0;
        QTest::newRow("end") << Say([] { CurrentUserChannel().endProgram(); }) << QStringList() << 1 << 0;
    }
    void withoutWindowsTheLogSays()
    {
        QFETCH(Say, say);
        QFETCH(QStringList, logged);
        QFETCH(int, ends);
        QFETCH(int, answered);

        int ended = 0;
        const ProgramEndOverride end([&] { ++ended; });
        const quint64 answeredBefore = ErrorReportsAnswered();
        {
            LogCapture log;
            say();
            QCOMPARE(LogCapture::Lines(), logged);
        }
        QCOMPARE(ended, ends);
        // A report that went to the log is over, as a closed box is.
        QCOMPARE(ErrorReportsAnswered() - answeredBefore, quint64(answered));
    }

private:
    std::unique_ptr<ApplicationTitleOverride> mTitle;
};

}  // namespace vennamor

QTEST_MAIN(vennamor::TestUserChannel)
#include "test_userchannel.moc"
